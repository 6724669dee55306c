// TAppConfig: the client's settings, two CVariant maps from two YAML files.
//
//   Config         "Config.yaml" beside the program, shipped with it and
//                  only ever read (setup.version, app.noTriggerSync); the
//                  client also keeps values of the running session in it
//                  (login.user, login.tarmek_stoken, login.tarmek_sid) that
//                  are never written anywhere.
//   AppDataConfig  "AppConfig.yaml" in the data folder, the user's own
//                  (login.user, login.password, login.autoLogon, login.save,
//                  app.libs), rewritten by SaveAppData.
//
// login.password is stored protected for the user (platform/protect.h) as
// Base64. A value that does not unprotect is a plain entry of an earlier
// release: LoginPassword gives it as it is, and SaveAppData stores it
// protected. Nothing else in the maps is protected or unprotected.
//
// The maps belong to the main thread; read them there and hand copies to
// other threads. Load and SaveAppData raise EBizFileError
// (client/quillon/biz/biz_error.h); a failed save leaves the file as it was.
//
//   AppConfig().Load();
//   CVariant login = VarPath(AppConfig().AppDataConfig(), {"login"});
//   VarSetItem(login, "user", name);
//   AppConfig().SetLoginPassword(password);
//   AppConfig().SaveAppData();
#pragma once

#include <string>

#include "client/framework/cvariant.h"

namespace quillon {

class TAppConfig {
 public:
  // The program's folder (platform/paths.h) and the data folder of
  // ProjectManager(), each taken when Load or SaveAppData runs.
  TAppConfig();
  // Fixed folders (tests).
  TAppConfig(std::string program_dir, std::string data_dir);
  TAppConfig(const TAppConfig&) = delete;
  TAppConfig& operator=(const TAppConfig&) = delete;

  // Reads both files; a missing file, or an empty one, gives an empty map.
  // Raises for a file that cannot be read, does not parse, or holds no
  // mapping; neither map changes then.
  void Load();
  // Makes the data folder when missing and replaces AppConfig.yaml, mode
  // 0600, with the map, the password protected. Raises when the file cannot
  // be written or the password cannot be protected; nothing is written then.
  void SaveAppData();

  // The maps. They stay the same maps for the object's life but across
  // Load, which replaces them.
  const CVariant& Config() const { return config_; }
  const CVariant& AppDataConfig() const { return app_data_; }

  // login.password of AppDataConfig, unprotected; a plain entry as it is.
  std::string LoginPassword() const;
  // Sets login.password; it is protected when the file is saved.
  void SetLoginPassword(const std::string& aPassword);

  std::string ConfigFile() const;
  std::string AppDataFile() const;

 private:
  std::string ProgramDir() const;
  std::string DataDir() const;
  // login.password protected, unless it is already.
  void ProtectPassword();

  std::string program_dir_, data_dir_;  // empty: the defaults
  CVariant config_ = CVariant::NewMap();
  CVariant app_data_ = CVariant::NewMap();
};

// The process's one settings holder.
TAppConfig& AppConfig();

}  // namespace quillon
