// A row write of the sync that the entry model does not offer.
#pragma once

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// Sets the entry's LocalModifyTime to now, so that the next index pass of
// its library takes it up again. The rows changed; -206 when there is no
// such entry, a storage code on a database failure.
int StampForIndex(CppSQLite3DB* db, int local_id);

}  // namespace tessarin
