/*
 * Holds the one settings object that the whole process shares. Its texts sit behind one mutex and
 * its flags are atomics, so each call is consistent by itself, but two getter calls may fall on
 * either side of an Initial made by another thread.
 */
#include "tessarin/common/model_sys_setting.h"

#include "tessarin/common/log_guard.h"

namespace {
// Forces the object into being before main(), whatever touches it first.
CModelSysSetting* const g_made_at_start = CModelSysSetting::Instance();
}  // namespace

CModelSysSetting* CModelSysSetting::Instance() {
  // The language runs this initialiser once even when threads race for it. The object is not
  // deleted, so code running at exit can still use it.
  static CModelSysSetting* const instance = new CModelSysSetting();
  return instance;
}

CModelSysSetting::~CModelSysSetting() = default;

void CModelSysSetting::Initial(const std::string& api_url, const std::string& api_version,
                               const std::string& user_id, const std::string& token) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    api_url_ = api_url;
    api_version_ = api_version;
    user_id_ = user_id;
    token_ = token;
  }
  // Cleared after the texts are stored, so a worker that sees the stop flag drop finds the new
  // texts in place.
  stop_flag_.store(false);
  priority_flag_.store(false);
}

std::string CModelSysSetting::GetApiUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The returned copy is made before the lock is released.
  return api_url_;
}

std::string CModelSysSetting::GetApiVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return api_version_;
}

std::string CModelSysSetting::GetUserID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_id_;
}

std::string CModelSysSetting::GetToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return token_;
}

std::string CModelSysSetting::GetGroupID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return group_id_;
}

void CModelSysSetting::SetUserID(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_id_ = user_id;
}

void CModelSysSetting::SetGroupID(const std::string& group_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  group_id_ = group_id;
}

void CModelSysSetting::SetStopFlag(bool stop) {
  QV_LOG_INFO << "Set Stop Flag " << (stop ? 1 : 0);
  stop_flag_.store(stop);
}
