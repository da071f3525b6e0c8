// What a bulk update writes into the fields it sets: one value per field,
// either the same for every row or worked out from each row as it stood
// before the change (SET Score = Score + 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {

class TQBXBulkUpdateValues {
 public:
  // One value per field set; a null pointer sets NULL.
  using Values = std::vector<const TQBXVariant*>;
  // Answers the values of the row the record buffer holds; they stay valid
  // until the next call.
  using RowValues = std::function<const Values&(const std::uint8_t* record)>;

  // The same values for every row.
  TQBXBulkUpdateValues(Values values) : values_(std::move(values)) {}  // NOLINT: a list converts
  TQBXBulkUpdateValues(std::initializer_list<const TQBXVariant*> values) : values_(values) {}

  // count values worked out from each row by per_row, which reads the
  // fields (table field numbers) in fields_read, or any field without it.
  TQBXBulkUpdateValues(std::size_t count, RowValues per_row,
                       std::optional<std::vector<std::int32_t>> fields_read)
      : values_(count, nullptr),
        per_row_(std::move(per_row)),
        fields_read_(std::move(fields_read)) {}

  std::size_t Count() const { return values_.size(); }
  bool DependOnRows() const { return static_cast<bool>(per_row_); }
  // The fields the values read from a row; empty when they read none, no
  // value when that is not known.
  const std::optional<std::vector<std::int32_t>>& FieldsRead() const { return fields_read_; }
  // The values for the row record holds.
  const Values& ForRow(const std::uint8_t* record) const {
    return per_row_ ? per_row_(record) : values_;
  }

 private:
  Values values_;
  RowValues per_row_;
  std::optional<std::vector<std::int32_t>> fields_read_ = std::vector<std::int32_t>{};
};

}  // namespace qbx
