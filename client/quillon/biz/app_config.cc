/*
 * Loads the shipped settings and the user's settings into two maps, and writes only the user's map
 * back. A password set by SetLoginPassword stays plain in the map until SaveAppData. No flag
 * records whether it is protected: reading and saving both find out by trying to unprotect it.
 */
#include "client/quillon/biz/app_config.h"

#include <QByteArray>

#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/biz/yaml_map_file.h"
#include "platform/paths.h"
#include "platform/protect.h"

namespace quillon {

namespace {

// The plain text of a stored password; false for a plain entry.
bool Unprotect(const std::string& stored, std::string* plain) {
  const QByteArray text = QByteArray::fromStdString(stored);
  // Strict decoding sorts out plain entries: a character outside Base64 ends it here, and a plain
  // text that happens to decode must still get past UnprotectData.
  const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return false;
  const QByteArray& blob = *result;
  return ts_platform::UnprotectData(
      std::string_view(blob.constData(), static_cast<size_t>(blob.size())), plain);
}

}  // namespace

TAppConfig::TAppConfig() = default;

TAppConfig::TAppConfig(std::string program_dir, std::string data_dir)
    : program_dir_(std::move(program_dir)), data_dir_(std::move(data_dir)) {}

std::string TAppConfig::ProgramDir() const {
  return program_dir_.empty() ? ts_platform::ExecutableDir() : program_dir_;
}

std::string TAppConfig::DataDir() const {
  return data_dir_.empty() ? ProjectManager().GetDataDir() : data_dir_;
}

std::string TAppConfig::ConfigFile() const { return ProgramDir() + "/Config.yaml"; }
std::string TAppConfig::AppDataFile() const { return DataDir() + "/AppConfig.yaml"; }

void TAppConfig::Load() {
  // Both files are read into locals first, so an exception from the second leaves both members as
  // they were.
  CVariant config = LoadYamlMap(ConfigFile());
  CVariant app_data = LoadYamlMap(AppDataFile());
  config_ = std::move(config);
  app_data_ = std::move(app_data);
}

std::string TAppConfig::LoginPassword() const {
  const std::string stored = VarAsText(VarItem(app_data_, {"login", "password"}));
  std::string plain;
  return Unprotect(stored, &plain) ? plain : stored;
}

void TAppConfig::SetLoginPassword(const std::string& aPassword) {
  VarSetItem(VarPath(app_data_, {"login"}), "password", aPassword);
}

void TAppConfig::ProtectPassword() {
  const CVariant login = VarItem(app_data_, "login");
  const CVariant stored = VarItem(login, "password");
  if (stored.IsNull() || stored.IsList() || stored.IsMap()) return;
  const std::string text = VarAsText(stored);
  std::string plain;
  // Without this test each save would protect the protected value again. An entry that is not
  // text, such as a number, cannot be protected already and goes on as its text.
  if (stored.kind() == CVariant::Kind::kText && Unprotect(text, &plain)) return;
  std::string blob, error;
  if (!ts_platform::ProtectData(text, &blob, &error))
    throw EBizFileError(AppDataFile() + ": the password cannot be protected: " + error);
  const QByteArray base64 = QByteArray(blob.data(), static_cast<qsizetype>(blob.size())).toBase64();
  VarSetItem(login, "password", base64.toStdString());
}

void TAppConfig::SaveAppData() {
  // Comes first because it can throw, before the folder is made or the file replaced. The map
  // keeps the protected form afterwards.
  ProtectPassword();
  MakeFolders(DataDir());
  SaveYamlMap(AppDataFile(), app_data_, 0600);
}

TAppConfig& AppConfig() {
  static TAppConfig config;
  return config;
}

}  // namespace quillon
