// Fatal errors of the trie: out of memory and misuse that the dictionary
// never reaches. They print "cedar: <file> [<line>]: <message>" to standard
// error and end the process with exit code 1.
#pragma once

namespace cedar {

[[noreturn]] void Fatal(const char* file, int line, const char* message);

}  // namespace cedar

#define CEDAR_FATAL(msg) ::cedar::Fatal(__FILE__, __LINE__, msg)
