#include "client/quillon/biz/yaml_map_file.h"

#include "client/framework/cvariant_yaml.h"
#include "client/quillon/biz/biz_error.h"

namespace quillon {

CVariant LoadYamlMap(const std::string& path) {
  CVariant root;
  std::string error;
  switch (ts_client::LoadYamlFile(path, &root, &error)) {
    case ts_client::YamlLoad::kNoFile:
      return CVariant::NewMap();
    case ts_client::YamlLoad::kFailed:
      throw EBizFileError(path + ": " + error);
    case ts_client::YamlLoad::kOk:
      break;
  }
  if (root.IsNull()) return CVariant::NewMap();
  if (!root.IsMap()) throw EBizFileError(path + ": the document is no mapping");
  return root;
}

void SaveYamlMap(const std::string& path, const CVariant& map, mode_t mode) {
  std::string error;
  if (!ts_client::SaveYamlFile(path, map, mode, &error)) throw EBizFileError(path + ": " + error);
}

}  // namespace quillon
