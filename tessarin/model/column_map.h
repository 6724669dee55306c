// A table's columns mapped to the fields of its record, so that one list of
// columns drives the table's definition, the SQL that names its columns,
// binding a row, reading one back and copying fields between records.
//
// A list holds every column in table order, LocalID first. LocalID is the
// key: the helpers that bind, name or copy columns take those after it.
// Reading looks a result column up by name, guessing its table position
// first, since "select *" gives table order; columns the query lacks stay
// as they were. NULL texts read as empty, NULL numbers as 0.
//
// A column may carry tags, bits that its table gives a meaning (the library
// table tags the fields that a modify writes); a helper given `tags` takes
// only the columns sharing a bit with them, kAll takes every column.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "tessarin/model/cppsqlite3.h"

namespace tessarin::column_map {

constexpr unsigned kAll = ~0u;

template <typename Record>
struct Column {
  enum class Kind { kInt32, kTime32, kInt64, kText, kCustom };
  const char* name;
  Kind kind;
  // The column's type, constraints and default in the table definition.
  const char* sql;
  unsigned tags = 0;
  int32_t Record::*i32 = nullptr;
  int64_t Record::*i64 = nullptr;
  std::string Record::*text = nullptr;
  // For fields of other types (kCustom).
  void (*bind)(CppSQLite3Statement&, int, const Record&) = nullptr;
  void (*read)(const CppSQLite3Query&, int, Record&) = nullptr;
  void (*copy)(const Record&, Record&) = nullptr;

  bool Takes(unsigned selected) const { return selected == kAll || (tags & selected) != 0; }
};

template <typename R>
constexpr Column<R> I32(const char* name, int32_t R::*m, const char* sql, unsigned tags = 0) {
  Column<R> c{name, Column<R>::Kind::kInt32, sql, tags};
  c.i32 = m;
  return c;
}
// A 64-bit field stored and bound as 64 bits but read back as a 32-bit value.
template <typename R>
constexpr Column<R> Time32(const char* name, int64_t R::*m, const char* sql, unsigned tags = 0) {
  Column<R> c{name, Column<R>::Kind::kTime32, sql, tags};
  c.i64 = m;
  return c;
}
template <typename R>
constexpr Column<R> I64(const char* name, int64_t R::*m, const char* sql, unsigned tags = 0) {
  Column<R> c{name, Column<R>::Kind::kInt64, sql, tags};
  c.i64 = m;
  return c;
}
template <typename R>
constexpr Column<R> Text(const char* name, std::string R::*m, const char* sql, unsigned tags = 0) {
  Column<R> c{name, Column<R>::Kind::kText, sql, tags};
  c.text = m;
  return c;
}

// "CREATE TABLE IF NOT EXISTS <table> (<name> <sql>, ...)" over every column.
template <typename R>
std::string CreateTableSql(const char* table, std::span<const Column<R>> columns) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += std::string(columns[i].name) + " " + columns[i].sql;
  }
  return sql + ")";
}

// The names of the columns after LocalID that `tags` takes, each followed by
// `suffix` (" = ?" for an update), joined by ", ".
template <typename R>
std::string NameList(std::span<const Column<R>> columns, unsigned tags = kAll,
                     const char* suffix = "") {
  std::string list;
  for (size_t i = 1; i < columns.size(); ++i) {
    if (!columns[i].Takes(tags)) continue;
    if (!list.empty()) list += ", ";
    list += std::string(columns[i].name) + suffix;
  }
  return list;
}

// As many "?" as NameList names, joined by ", ".
template <typename R>
std::string Placeholders(std::span<const Column<R>> columns, unsigned tags = kAll) {
  std::string list;
  for (size_t i = 1; i < columns.size(); ++i) {
    if (columns[i].Takes(tags)) list += list.empty() ? "?" : ", ?";
  }
  return list;
}

// "insert into <table> (...) values (?, ...)" of the columns after LocalID.
template <typename R>
std::string InsertSql(const char* table, std::span<const Column<R>> columns) {
  return std::string("insert into ") + table + " (" + NameList(columns) + ") values (" +
         Placeholders(columns) + ")";
}

// "update <table> set <column> = ?, ... where LocalID = ?" of the columns
// after LocalID that `tags` takes; the LocalID is bound last.
template <typename R>
std::string UpdateSql(const char* table, std::span<const Column<R>> columns, unsigned tags = kAll) {
  return std::string("update ") + table + " set " + NameList(columns, tags, " = ?") +
         " where LocalID = ?";
}

// Binds the columns after LocalID that `tags` takes, the first of them at
// index `first`; returns the index after the last one bound.
template <typename R>
int BindAfterLocalID(std::span<const Column<R>> columns, CppSQLite3Statement& stmt, const R& r,
                     int first, unsigned tags = kAll) {
  using Kind = typename Column<R>::Kind;
  int index = first;
  for (size_t i = 1; i < columns.size(); ++i) {
    const Column<R>& c = columns[i];
    if (!c.Takes(tags)) continue;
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
    ++index;
  }
  return index;
}

// Copies the fields of the columns after LocalID that `tags` takes.
template <typename R>
void CopyAfterLocalID(std::span<const Column<R>> columns, const R& from, R& to, unsigned tags) {
  using Kind = typename Column<R>::Kind;
  for (size_t i = 1; i < columns.size(); ++i) {
    const Column<R>& c = columns[i];
    if (!c.Takes(tags)) continue;
    switch (c.kind) {
      case Kind::kInt32:
        to.*c.i32 = from.*c.i32;
        break;
      case Kind::kTime32:
      case Kind::kInt64:
        to.*c.i64 = from.*c.i64;
        break;
      case Kind::kText:
        to.*c.text = from.*c.text;
        break;
      case Kind::kCustom:
        c.copy(from, to);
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
