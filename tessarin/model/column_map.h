// A table's columns mapped to the fields of its record, so that one list of
// columns drives both binding a row and reading one back.
//
// A list holds every column in table order, LocalID first. Reading looks a
// result column up by name, guessing its table position first, since
// "select *" gives table order; columns the query lacks stay as they were.
// NULL texts read as empty, NULL numbers as 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "tessarin/model/cppsqlite3.h"

namespace tessarin::column_map {

template <typename Record>
struct Column {
  enum class Kind { kInt32, kTime32, kInt64, kText, kCustom };
  const char* name;
  Kind kind;
  int32_t Record::*i32 = nullptr;
  int64_t Record::*i64 = nullptr;
  std::string Record::*text = nullptr;
  // For fields of other types (kCustom).
  void (*bind)(CppSQLite3Statement&, int, const Record&) = nullptr;
  void (*read)(const CppSQLite3Query&, int, Record&) = nullptr;
};

template <typename R>
constexpr Column<R> I32(const char* name, int32_t R::*m) {
  return {name, Column<R>::Kind::kInt32, m};
}
// A 64-bit field stored and bound as 64 bits but read back as a 32-bit value.
template <typename R>
constexpr Column<R> Time32(const char* name, int64_t R::*m) {
  return {name, Column<R>::Kind::kTime32, nullptr, m};
}
template <typename R>
constexpr Column<R> I64(const char* name, int64_t R::*m) {
  return {name, Column<R>::Kind::kInt64, nullptr, m};
}
template <typename R>
constexpr Column<R> Text(const char* name, std::string R::*m) {
  return {name, Column<R>::Kind::kText, nullptr, nullptr, m};
}

// Binds every column after LocalID, the first of them at index `first`.
template <typename R>
void BindAfterLocalID(std::span<const Column<R>> columns, CppSQLite3Statement& stmt, const R& r,
                      int first) {
  using Kind = typename Column<R>::Kind;
  for (size_t i = 1; i < columns.size(); ++i) {
    const Column<R>& c = columns[i];
    const int index = first + static_cast<int>(i) - 1;
    switch (c.kind) {
      case Kind::kInt32:
        stmt.BindInt(index, r.*c.i32);
        break;
      case Kind::kTime32:
      case Kind::kInt64:
        stmt.BindInt64(index, r.*c.i64);
        break;
      case Kind::kText:
        stmt.BindText(index, r.*c.text);
        break;
      case Kind::kCustom:
        c.bind(stmt, index, r);
        break;
    }
  }
}

// Fills `r` from the cursor's current row.
template <typename R>
void ReadRow(std::span<const Column<R>> columns, const CppSQLite3Query& q, R& r) {
  using Kind = typename Column<R>::Kind;
  const int n = q.ColumnCount();
  for (int i = 0; i < n; ++i) {
    const char* name = q.ColumnName(i);
    const Column<R>* c = nullptr;
    if (static_cast<size_t>(i) < columns.size() && std::strcmp(name, columns[i].name) == 0) {
      c = &columns[i];
    } else {
      for (const Column<R>& k : columns)
        if (std::strcmp(name, k.name) == 0) c = &k;
    }
    if (!c) continue;
    switch (c->kind) {
      case Kind::kInt32:
        r.*c->i32 = q.GetInt(i, 0);
        break;
      case Kind::kTime32:
        r.*c->i64 = static_cast<int64_t>(q.GetInt(i, 0));
        break;
      case Kind::kInt64:
        r.*c->i64 = q.GetInt64(i, 0);
        break;
      case Kind::kText:
        r.*c->text = q.GetText(i);
        break;
      case Kind::kCustom:
        c->read(q, i, r);
        break;
    }
  }
}

}  // namespace tessarin::column_map
