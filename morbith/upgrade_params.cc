#include "morbith/upgrade_params.h"

#include <string_view>

#include "client/framework/arc.h"
#include "client/framework/bounded_read.h"
#include "morbith/json_obj.h"
#include "platform/paths.h"

namespace morbith {

namespace {

bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

}  // namespace

std::string JobFilePath() { return ts_platform::ExecutableDir() + "/Morbith.json"; }

}  // namespace morbith

bool LoadUpgradeParams(const std::string& aPath, TUpgradeParams* aParams) {
  *aParams = TUpgradeParams();
  std::string bytes;
  if (ts_ini::ReadBoundedFile(aPath, morbith::kMaxJobFileBytes, &bytes, nullptr) !=
      ts_ini::ReadResult::kOk)
    return false;
  const IArcWarpper<TJSONObject> job = TArcMake::MakeJSONObject(ts_ini::TextByByteOrderMark(bytes));
  if (!job) return false;
  const TJsonObj json;
  TUpgradeParams params;
  params.Version = json.OptString(job.get(), "Version");
  params.SetUpUrl = json.OptString(job.get(), "Url");
  params.SavePath = json.OptString(job.get(), "SavePath");
  params.Sha256 = json.OptString(job.get(), "Sha256");
  if (morbith::Blank(params.SetUpUrl) || morbith::Blank(params.SavePath)) return false;
  *aParams = std::move(params);
  return true;
}
