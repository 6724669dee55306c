#include "upgrade_check.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>

#include "client/framework/http_exchange.h"
#include "client/framework/ini_file.h"
#include "config_version.h"
#include "platform/durable_file.h"
#include "platform/json_parse.h"
#include "platform/process.h"
#include "vantrel_codes.h"
#include "version_compare.h"

namespace vantrel {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
      return false;
  return true;
}

bool IsSha256(const std::string& text) {
  if (text.size() != 64) return false;
  for (unsigned char c : text)
    if (!std::isxdigit(c)) return false;
  return true;
}

// A string member, or nothing.
bool StringMember(const rapidjson::Value& object, const char* name, std::string* out) {
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd() || !it->value.IsString()) return false;
  out->assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

class UpgradeCheck {
 public:
  UpgradeCheck(const std::string& cfg_path, IVantrelCallback* cb, const CheckLimits& limits)
      : cfg_path_(cfg_path), cb_(cb), limits_(limits) {
    const size_t slash = cfg_path.rfind('/');
    folder_ = slash == std::string::npos ? "." : cfg_path.substr(0, slash);
  }

  int Run() {
    int code = ReadSettings();
    if (code == kUpToDate) code = ReadInstalled();
    if (code == kUpToDate) code = FetchPublished();
    if (code == kUpToDate && newer_) code = WriteJob();
    if (code == kUpToDate && newer_) code = StartUpdater();
    return code;
  }

 private:
  int ReadSettings() {
    ts_ini::IniFile ini;
    if (!ini.Load(cfg_path_, nullptr)) return kNoSettings;
    check_url_ = ini.Get("Upgrade", "CheckUrl");
    save_path_ = ini.Get("Upgrade", "SavePath");
    title_ = ini.Get("Upgrade", "Title");
    if (check_url_.empty() || save_path_.empty()) return kNoSettings;
    if (save_path_.front() != '/') save_path_ = folder_ + "/" + save_path_;
    return kUpToDate;
  }

  int ReadInstalled() {
    return ReadSetupVersion(folder_ + "/Config.yaml", &installed_) ? kUpToDate : kNoVersion;
  }

  int FetchPublished() {
    ts_client::HttpRequestSpec spec;
    spec.url = check_url_;
    spec.headers = {"Cache-Control: no-cache"};
    spec.total_timeout_ms = limits_.fetch_timeout_ms;
    spec.max_body = kMaxPublishedBytes;
    const ts_client::HttpReply reply = ts_client::PerformHttp(spec);
    if (reply.failure != ts_client::HttpReply::Failure::kNone || reply.status != 200)
      return kCheckFailed;
    rapidjson::Document doc;
    if (ts_platform::ParseJson(reply.body.data(), reply.body.size(), &doc) !=
            ts_platform::JsonParse::kOk ||
        !doc.IsObject() || !StringMember(doc, "Version", &published_) ||
        !StringMember(doc, "Url", &url_))
      return kCheckFailed;
    if (doc.HasMember("Sha256") && (!StringMember(doc, "Sha256", &sha256_) || !IsSha256(sha256_)))
      return kCheckFailed;
    const std::optional<int> order = CompareVersions(published_, installed_);
    if (!order) return kBadVersion;
    newer_ = *order > 0;
    if (newer_ && !StartsWithNoCase(url_, "http://") && !StartsWithNoCase(url_, "https://"))
      return kBadUrl;
    return kUpToDate;
  }

  int WriteJob() {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> w(text);
    w.StartObject();
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"Version", &published_},
                                     {"Url", &url_},
                                     {"SavePath", &save_path_},
                                     {"Sha256", &sha256_}}) {
      if (value->empty()) continue;  // Sha256 alone may be missing
      w.Key(key);
      w.String(value->c_str(), static_cast<rapidjson::SizeType>(value->size()));
    }
    w.EndObject();
    const std::string job(text.GetString(), text.GetSize());
    return ts_platform::ReplaceFile(folder_ + "/Morbith.json", job, 0644, nullptr) ==
                   ts_platform::ReplaceStatus::kFailed
               ? kWriteFailed
               : kUpToDate;
  }

  int StartUpdater() {
    std::vector<std::string> argv{folder_ + "/Morbith"};
    if (!title_.empty()) argv.push_back(title_);
    pid_t pid;
    if (!ts_platform::SpawnDetached(argv, &pid, nullptr)) return kStartFailed;
    cb_->Terminate();
    return kStarted;
  }

  const std::string cfg_path_;
  IVantrelCallback* const cb_;
  const CheckLimits limits_;
  std::string folder_, check_url_, save_path_, title_;
  std::string installed_, published_, url_, sha256_;
  bool newer_ = false;
};

}  // namespace

int CheckForUpgrade(const std::string& cfg_path, IVantrelCallback* cb, const CheckLimits& limits) {
  if (cfg_path.empty() || !cb) return kBadArguments;
  try {
    return UpgradeCheck(cfg_path, cb, limits).Run();
  } catch (...) {
    // Nothing may leave the library; a failure here has no effect.
    return kCheckFailed;
  }
}

}  // namespace vantrel
