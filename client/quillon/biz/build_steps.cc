/*
 * Holds what runs before and after a build: the open-file test, the reading of the analysis text,
 * and the completion that passes the message on.
 */
#include "client/quillon/biz/build_steps.h"

#include "client/quillon/biz/biz_utils.h"

namespace quillon {

bool FilesInUse(const std::vector<std::string>& aFolders, std::string& aMessage) {
  std::string names;
  if (!TBizUtils::IsDirHasFileInUsed(aFolders, names)) return false;
  aMessage = kFilesInUseText + names;
  return true;
}

void TakeAnalysis(TBuildKind aKind, const std::string& aText, IArcWarpper<TJSONObject>& aAnalysis,
                  std::string& aMessage) {
  aAnalysis = TArcMake::MakeJSONObject(aText);
  // For text that is no JSON object get() gives null, which CheckBuildResult counts as a finding,
  // so that case leaves a message too.
  if (CheckBuildResult(aKind, aAnalysis.get(), aMessage)) aAnalysis.reset();
}

std::string BuildFailureText(const std::exception& aError) {
  return std::string("有错误发生！\r\n") + aError.what();
}

void FinishBuild(const std::function<void()>& aStore, const std::function<void()>& aSucceed,
                 const TShowErrorProc& aShowError, const std::string& aMessage) {
  // Held back so that a failed store does not skip the callbacks.
  std::exception_ptr failure;
  try {
    aStore();
  } catch (...) {
    failure = std::current_exception();
  }
  if (aSucceed) aSucceed();
  if (!aMessage.empty() && aShowError) aShowError(aMessage);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quillon
