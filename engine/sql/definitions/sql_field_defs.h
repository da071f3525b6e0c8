// The parsed form of column definitions: what CREATE TABLE and ALTER TABLE
// read from their column lists before a table component is filled from it.
// Each setting carries a "given" flag, so ALTER TABLE ... MODIFY changes only
// what its statement names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"

namespace qbx {

// One column of an index or primary key as a statement names it.
struct TQBXIndexField {
  std::string Name;
  std::uint8_t Descending = 0;
  std::uint8_t CaseInsensitive = 0;
};

// The names of the columns take accepts, joined by separator: the field
// lists an index is described with.
template <typename Take>
std::string JoinIndexFieldNames(const std::vector<TQBXIndexField>& columns, Take take,
                                const char* separator) {
  std::string joined;
  for (const TQBXIndexField& column : columns) {
    if (!take(column)) continue;
    if (!joined.empty()) joined += separator;
    joined += column.Name;
  }
  return joined;
}

inline bool AnyIndexField(const TQBXIndexField&) { return true; }
inline bool IsDescendingField(const TQBXIndexField& field) { return field.Descending != 0; }
inline bool IsCaseInsensitiveField(const TQBXIndexField& field) {
  return field.CaseInsensitive != 0;
}

// One parsed column.
class TSQLFieldDef {
 public:
  TSQLFieldDef() = default;
  TSQLFieldDef(const TSQLFieldDef&) = delete;
  TSQLFieldDef& operator=(const TSQLFieldDef&) = delete;

  std::string Name;  // always given
  AdvancedFieldType AdvancedType = kAdvNone;
  bool AdvancedTypeGiven = false;
  std::int32_t Size = 0;
  bool SizeGiven = false;
  std::uint8_t Required = 0;  // NOT NULL 1, NULL 0
  bool RequiredGiven = false;
  std::int64_t Increment = 0;
  bool IncrementGiven = false;
  std::int64_t InitialValue = 0;
  bool InitialValueGiven = false;
  std::int64_t MinValue = 0;
  bool MinValueGiven = false;
  std::int64_t MaxValue = 0;
  bool MaxValueGiven = false;
  std::uint8_t Cycled = 0;
  bool CycledGiven = false;
  std::int32_t BlobBlockSize = 0;
  bool BlobBlockSizeGiven = false;
  std::uint8_t BlobCompressionAlgorithm = 0;  // 0 none, 1 ZLIB, 2 BZIP, 3 PPM
  bool BlobCompressionAlgorithmGiven = false;
  std::uint8_t BlobCompressionMode = 0;
  bool BlobCompressionModeGiven = false;
  TQBXVariant DefaultValue;  // NULL kept as a NULL default
  bool DefaultValueGiven = false;
  TQBXVariant CheckMinValue;
  bool CheckMinValueGiven = false;
  TQBXVariant CheckMaxValue;
  bool CheckMaxValueGiven = false;
  std::uint8_t PrimaryKey = 0;
  std::uint8_t Unique = 0;
};

// The parsed columns of one statement, in statement order; owns them.
class TSQLFieldDefs {
 public:
  TSQLFieldDefs() = default;
  TSQLFieldDefs(const TSQLFieldDefs&) = delete;
  TSQLFieldDefs& operator=(const TSQLFieldDefs&) = delete;

  // Appends a new, empty definition and returns it.
  TSQLFieldDef& Add() { return *items_.emplace_back(std::make_unique<TSQLFieldDef>()); }
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // REQUIRES: 0 <= n < Count().
  TSQLFieldDef& operator[](std::int32_t n) const { return *items_[static_cast<std::size_t>(n)]; }

 private:
  std::vector<std::unique_ptr<TSQLFieldDef>> items_;  // in statement order
};

}  // namespace qbx
