// The foreign keys a dataset keeps for its table, in the form programs fill
// before the table is created.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

class TQBXForeignKeyDef {
 public:
  TQBXForeignKeyDef() = default;
  TQBXForeignKeyDef(const TQBXForeignKeyDef&) = delete;
  TQBXForeignKeyDef& operator=(const TQBXForeignKeyDef&) = delete;

  // Copies all six fields.
  void Assign(const TQBXForeignKeyDef& source);

  std::string Name;                 // constraint name
  std::uint8_t MatchType = 0;       // 1 FULL, 2 PARTIAL
  std::uint8_t OnDeleteRule = 0;    // 1 CASCADE, 2 SET NULL, 3 SET DEFAULT, 4 NO ACTION
  std::uint8_t OnUpdateRule = 0;    // the same codes
  std::string ReferencedTableName;  // the table whose primary key is referred to
  std::string FieldNames;           // referencing columns, ';' (or ',') separated
};

// An ordered list that owns its definitions.
class TQBXForeignKeyDefs {
 public:
  TQBXForeignKeyDefs() = default;
  TQBXForeignKeyDefs(const TQBXForeignKeyDefs&) = delete;
  TQBXForeignKeyDefs& operator=(const TQBXForeignKeyDefs&) = delete;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  // Null for n outside 0..count-1.
  TQBXForeignKeyDef* GetItem(std::int32_t n) const;
  // Appends an empty definition and returns it.
  TQBXForeignKeyDef& Add();
  // Position of the first definition of that name (upper-cased with the
  // root locale on both sides), or -1.
  std::int32_t IndexOf(std::string_view name) const;
  // The definition at IndexOf(name), or null.
  TQBXForeignKeyDef* Find(std::string_view name) const { return GetItem(IndexOf(name)); }
  void Clear() { items_.clear(); }
  // Clears, then appends a copy of every definition of source.
  void Assign(const TQBXForeignKeyDefs& source);

 private:
  std::vector<std::unique_ptr<TQBXForeignKeyDef>> items_;  // in list order
};

}  // namespace qbx
