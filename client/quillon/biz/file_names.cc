#include "client/quillon/biz/file_names.h"

#include <sys/stat.h>
#include <QString>

#include <cerrno>
#include <cstring>

#include "client/quillon/biz/biz_error.h"

namespace quillon {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string LowerName(const std::string& name) {
  return QString::fromStdString(name).toLower().toStdString();
}

void MakeFolders(const std::string& folder) {
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw EBizFileError(part + ": " + std::strerror(errno));
    if (end == std::string::npos) break;
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EBizFileError(folder + ": not a folder");
}

}  // namespace quillon
