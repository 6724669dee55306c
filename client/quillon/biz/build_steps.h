// The steps both builds share: the test for drafts held open, the taking
// of the analysis, the text of a build the library could not run, and the
// order of the completion.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "client/framework/arc.h"
#include "client/quillon/biz/build_analysis.h"

namespace quillon {

using TShowErrorProc = std::function<void(const std::string&)>;

inline constexpr char kFilesInUseText[] = "以下文件被占用，请关闭！\r\n";

// True, with `aMessage` kFilesInUseText and the names (each after CR LF),
// when another program holds a file of the folders open.
bool FilesInUse(const std::vector<std::string>& aFolders, std::string& aMessage);

// complateFunc's work: `aAnalysis` is the text parsed when it is a JSON
// object (null otherwise), `aMessage` what CheckBuildResult finds in it;
// with a finding, the analysis is dropped.
void TakeAnalysis(TBuildKind aKind, const std::string& aText, IArcWarpper<TJSONObject>& aAnalysis,
                  std::string& aMessage);

// The text of a build that failed outright (a status of the library, or
// anything else thrown): "有错误发生！", CR LF and the reason.
std::string BuildFailureText(const std::exception& aError);

// The completion's order: `aStore`, then `aSucceed`, then `aShowError`
// with `aMessage` when it is not empty; what `aStore` threw goes on to the
// caller after the other two ran.
void FinishBuild(const std::function<void()>& aStore, const std::function<void()>& aSucceed,
                 const TShowErrorProc& aShowError, const std::string& aMessage);

}  // namespace quillon
