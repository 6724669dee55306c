// One library of the signed-in user: a row of table Library in memory, as
// kept in the library model's maps.
//
// The first 33 fields are the table's columns in table order; the last three
// live in memory only. Count is atomic, so that entry writers on several
// threads can change it without losing updates; copying a record reads it
// atomically. A new record has empty texts and zeros everywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tessarin/model/row_states.h"

namespace tessarin {

// An atomic int whose copy reads the source's value atomically, so that a
// record holding one stays a plain, copyable value.
class AtomicCount {
 public:
  AtomicCount(int32_t value = 0) : value_(value) {}
  AtomicCount(const AtomicCount& other) : value_(other.load()) {}
  AtomicCount& operator=(const AtomicCount& other) {
    value_.store(other.load());
    return *this;
  }
  AtomicCount& operator=(int32_t value) {
    value_.store(value);
    return *this;
  }
  int32_t load() const { return value_.load(); }
  void store(int32_t value) { value_.store(value); }
  int32_t fetch_add(int32_t n) { return value_.fetch_add(n); }
  int32_t fetch_sub(int32_t n) { return value_.fetch_sub(n); }
  operator int32_t() const { return load(); }

 private:
  std::atomic<int32_t> value_;
};

}  // namespace tessarin

struct LibraryRecord {
  int32_t LocalID = 0;
  std::string LibraryID;
  std::string LibraryName;
  int32_t SrcLangID = 0;
  int32_t TarLangID = 0;
  std::string Labels;
  std::string Explain;
  int32_t OwnerType = 0;
  std::string OwnerID;
  std::string CreatorID;
  int64_t CreateTime = 0;
  std::string LastModifyUserID;
  int64_t LastModifyTime = 0;
  int32_t Shared = 0;
  int64_t SharedTime = 0;
  int32_t SharedHot = 0;
  int32_t SharedScore = 0;
  int64_t DeleteTime = 0;
  int64_t RecoverTime = 0;
  int64_t CollectTime = 0;
  // 1 term library, 2 sentence library.
  int32_t LibraryType = 0;
  // Class bits: 32 own, 2 collected, 4 shared-in, 8 / 16 / 1 list types 4 to
  // 6, 64 group.
  int32_t LibraryClass = 0;
  int64_t Version = 0;
  // 1 changed locally, 2 synchronised.
  int32_t SyncStatus = 0;
  // 0 normal, 1 new, 2 modified, 4 dropped from the lists, 16 deleted.
  int32_t Status = 0;
  int64_t LastUpdateVersion = 0;
  int32_t FailReason = 0;
  std::string FilePath;
  std::string ManagerUserID;
  tessarin::AtomicCount Count;
  std::string CateName;
  std::string PrivateMemo;
  int64_t IndexTime = 0;

  // The entry count the platform reported.
  int32_t ServerCount = 0;
  // When the library was last queued for synchronisation.
  int64_t LastSyncTime = 0;
  // 1 for a group's primary library, 0 otherwise.
  int32_t GroupLibType = 0;
};

namespace tessarin {

// Class bits that the model tests by name; the states are in row_states.h.
namespace LibraryClassBit {
constexpr int32_t kOwn = 32;
constexpr int32_t kCollected = 2;
constexpr int32_t kSharedIn = 4;
constexpr int32_t kListType4 = 8;
constexpr int32_t kListType5 = 16;
constexpr int32_t kListType6 = 1;
constexpr int32_t kGroup = 64;
}  // namespace LibraryClassBit

// The class bit of a platform list type (1..6); 0 for any other value.
constexpr int32_t ClassBitOfListType(int list_type) {
  switch (list_type) {
    case 1:
      return LibraryClassBit::kOwn;
    case 2:
      return LibraryClassBit::kCollected;
    case 3:
      return LibraryClassBit::kSharedIn;
    case 4:
      return LibraryClassBit::kListType4;
    case 5:
      return LibraryClassBit::kListType5;
    case 6:
      return LibraryClassBit::kListType6;
    default:
      return 0;
  }
}

// Class bits to the list type reported to clients: 32 gives 1, else 8
// gives 4, else 4 gives 3, else 2 gives 2, else 0.
constexpr int ListTypeOfClass(int32_t library_class) {
  if (library_class & LibraryClassBit::kOwn) return 1;
  if (library_class & LibraryClassBit::kListType4) return 4;
  if (library_class & LibraryClassBit::kSharedIn) return 3;
  if (library_class & LibraryClassBit::kCollected) return 2;
  return 0;
}

}  // namespace tessarin
