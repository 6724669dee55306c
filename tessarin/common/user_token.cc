/*
 * Stores and reads the agent's sign-in, a user id and a token, in one small file under the work
 * folder. A write encodes both fields with CCodedConversion, joins them with a tab and replaces
 * the whole file; a read cuts each line at its tabs and decodes the pieces. Both directions pass
 * through UTF-16, the form the converter takes and returns.
 */
#include "tessarin/common/user_token.h"

#include <sys/stat.h>

#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "platform/textfile.h"
#include "tessarin/common/coded_conversion.h"
#include "tessarin/common/log_guard.h"

namespace tessarin {

namespace {

// Lines were read through a buffer of this many bytes.
constexpr size_t kMaxLine = 1022;

// Empty pieces are dropped, so a line "a", two tabs, "b" gives two fields, and an empty line gives
// none, which the reader reports as a wrong format.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) tab = line.size();
    if (tab > start) pieces.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return pieces;
}

std::string DecodeField(const std::string& field) {
  return Utf16ToUtf8(CCodedConversion().Decode(Utf8ToUtf16(field)));
}

std::string EncodeField(const std::string& text) {
  return Utf16ToUtf8(CCodedConversion().Encode(Utf8ToUtf16(text)));
}

}  // namespace

std::string UserTokenPath(const std::string& work_dir) { return work_dir + "/conf/user.token"; }

int WriteUserTokenFile(const std::string& work_dir, const std::string& user_id,
                       const std::string& token) {
  const std::string conf = work_dir + "/conf";
  struct stat st;
  if (::stat(conf.c_str(), &st) != 0) ::mkdir(conf.c_str(), 0700);
  const std::string path = UserTokenPath(work_dir);
  std::string line;
  bool protected_ok = true;
  if (!user_id.empty() && !token.empty()) {
    const std::string id_field = EncodeField(user_id);
    const std::string token_field = EncodeField(token);
    // Both inputs are non-empty here, so an empty field means that the encoding failed.
    if (id_field.empty() || token_field.empty()) {
      QV_LOG_ERROR << "protect " << path << " failed, the file is left empty!";
      protected_ok = false;
    } else {
      line = id_field + "\t" + token_field + "\n";
    }
  }
  // Runs with an empty line too, so an earlier sign-in is wiped when there is nothing to store or
  // the encoding failed.
  if (!ts_platform::WriteTextFile(path, line, 0600)) {
    QV_LOG_ERROR << "login open file:" << path << "failed!";
    return TOKEN_FILE_ERROR;
  }
  return protected_ok ? 0 : TOKEN_FILE_ERROR;
}

void ReadUserTokenFile(const std::string& work_dir, std::string* user_id, std::string* token) {
  const std::string path = UserTokenPath(work_dir);
  std::vector<std::string> lines;
  if (!ts_platform::ReadTextLines(path, &lines)) return;
  for (std::string& line : lines) {
    // A longer line is cut, not split, so its tail never becomes a line of its own.
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    const std::vector<std::string> pieces = Fields(line);
    if (pieces.size() != 2) {
      QV_LOG_ERROR << "The format of " << path << " is wrong, correct format is:userid\ttoken";
      return;
    }
    *token = DecodeField(pieces[1]);
    *user_id = DecodeField(pieces[0]);
  }
}

}  // namespace tessarin
