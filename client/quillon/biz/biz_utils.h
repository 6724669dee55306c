// TBizUtils: whether another program holds a file open, as the builds ask
// before they write into a project's folders.
//
// The test of a file: a write lease (fcntl F_SETLEASE), which the kernel
// refuses while any other open file description of the file exists, taken
// and dropped at once; and the office lock file ".~lock.<name>#" beside it,
// since office programs here keep that file rather than the document open.
// Where leases are not to be had (a file system without them, a file of
// another owner), the lock file alone decides.
#pragma once

#include <string>
#include <vector>

namespace quillon {

class TBizUtils {
 public:
  TBizUtils() = delete;

  // False when there is no such regular file; true when another program
  // holds it open, an office lock file stands beside it, or it cannot be
  // opened for reading at all.
  static bool IsFileInUsed(const std::string& aFileName);

  // Tests every regular file directly in each folder that exists (not in
  // sub-folders), by name order; for each file in use appends CR LF and its
  // name without the folder to `aFileNames`. True when any was in use.
  static bool IsDirHasFileInUsed(const std::vector<std::string>& aDirs, std::string& aFileNames);
};

}  // namespace quillon
