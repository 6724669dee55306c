/*
 * Builds the endpoint table from the built-in defaults and an optional override file.
 * ReadClientEndpoints loads the file's text, ApplyEndpointLines edits a copy of the defaults line
 * by line, and ClientEndpoints caches the outcome for the process. A bad line costs only itself:
 * it is reported and the rest still apply.
 */
#include "client/quillon/biz/client_endpoints.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace quillon {

namespace {

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool HasWebScheme(std::string_view address) {
  auto starts = [&](const char* scheme, size_t n) {
    return address.size() > n && ::strncasecmp(address.data(), scheme, n) == 0;
  };
  return starts("http://", 7) || starts("https://", 8);
}

std::string* Slot(TClientEndpoints& e, std::string_view name) {
  if (name == "api") return &e.api;
  if (name == "user_centre") return &e.user_centre;
  if (name == "web") return &e.web;
  if (name == "usage") return &e.usage;
  if (name == "help") return &e.help;
  return nullptr;
}

}  // namespace

TClientEndpoints ApplyEndpointLines(TClientEndpoints endpoints, std::string_view text,
                                    const std::string& source, std::ostream& warnings) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines are counted too, so a warning gives the line's true position in the file.
    ++number;
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    // Without a '=' the whole line is the name and the address is empty, so "api" alone is
    // reported for its address. When a name occurs twice, the later valid line wins.
    const std::string_view name = Trim(line.substr(0, eq));
    const std::string_view address = eq == std::string_view::npos ? "" : Trim(line.substr(eq + 1));
    std::string* slot = Slot(endpoints, name);
    const char* why = !slot                    ? "no endpoint of that name"
                      : !HasWebScheme(address) ? "the address is not http:// or https://"
                                               : nullptr;
    if (why) {
      warnings << source << ":" << number << ": skipped, " << why << ": " << line << "\n";
      continue;
    }
    *slot = std::string(address);
  }
  return endpoints;
}

TClientEndpoints ReadClientEndpoints(std::ostream& warnings) {
  const char* file = std::getenv(kEndpointsVariable);
  if (!file || !*file) return TClientEndpoints();
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The test is on the input stream: an empty file sets the failure bit of the output stream only,
  // and so passes as a file without overrides.
  if (!in) {
    warnings << kEndpointsVariable << ": " << file << " cannot be read; the built-in endpoints stay\n";
    return TClientEndpoints();
  }
  return ApplyEndpointLines(TClientEndpoints(), text.str(), file, warnings);
}

const TClientEndpoints& ClientEndpoints() {
  // Initialised once, even with several threads calling; a later change of the variable or the
  // file has no effect.
  static const TClientEndpoints endpoints = ReadClientEndpoints(std::cerr);
  return endpoints;
}

}  // namespace quillon
