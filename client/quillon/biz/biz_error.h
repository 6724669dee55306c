// What the settings and the project list raise when one of their files
// cannot be read, parsed or written: the file and the reason, in a text a
// person can read. Nothing on disk has changed when it is raised.
#pragma once

#include <stdexcept>
#include <string>

namespace quillon {

class EBizFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillon
