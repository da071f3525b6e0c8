// Reading an operator's input into memory and finding its rows by key.
#include "engine/sql/operators/input_rows.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "engine/core/schema/field_defs.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/value_conversion.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/dataset_row_walk.h"
#include "engine/sql/operators/exact_key_bytes.h"
#include "engine/sql/operators/relational_operator.h"

namespace qbx {

bool TQBXInputRows::KeyLess::operator()(const Key& a, const Key& b) const {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Mapped codes: NULL below every value and equal to NULL.
    const std::uint8_t order = a[i]->Compare(*b[i]);
    if (order == kCompareLess) return true;
    if (order == kCompareGreater) return false;
  }
  return a.size() < b.size();
}

TQBXInputRows::KeyValues TQBXInputRows::ValuesOf(const Key& key) {
  KeyValues values;
  for (const std::unique_ptr<TQBXVariant>& value : key) values.push_back(value.get());
  return values;
}

TQBXInputRows::IntegerValue TQBXInputRows::IntegerValueOf(const TQBXVariant& value) {
  if (value.IsNull()) return {};
  const BaseFieldType type = value.DataType();
  const auto width = VisitIntegerType(type, [](auto zero) { return static_cast<std::int32_t>(sizeof zero); });
  if (IsIntegerBaseType(type) && value.DataSize() >= width) {
    return {false, LoadInteger(value.Data(), type)};
  }
  return {false, value.GetAsLargeInt()};
}

std::string TQBXInputRows::IntegerKeyBytes(std::span<const IntegerValue> key) {
  std::string bytes;
  for (const IntegerValue& value : key) {
    bytes.push_back(value.null ? '\0' : '\1');
    if (!value.null) bytes.append(reinterpret_cast<const char*>(&value.value), sizeof value.value);
  }
  return bytes;
}


bool TQBXInputRows::ExactKeyBytes(const KeyValues& key, std::string& bytes) {
  // The values as held, without an allocation for the keys of a few columns.
  std::array<TQBXHeldValue, 4> few;
  std::vector<TQBXHeldValue> many;
  if (key.size() > few.size()) many.resize(key.size());
  const std::span<TQBXHeldValue> held = many.empty() ? std::span<TQBXHeldValue>(few.data(), key.size())
                                                     : std::span<TQBXHeldValue>(many);
  for (std::size_t i = 0; i < key.size(); ++i) {
    // A present value without data has no held form: it would read as NULL.
    if (!key[i]->IsNull() && key[i]->Data() == nullptr) return false;
    held[i] = held_row::Of(*key[i]);
  }
  return qbx::ExactKeyBytes(held, bytes);
}

std::vector<std::int32_t>& TQBXInputRows::OrderedEntry(const KeyValues& key, const TQBXHeldValue& first) {
  // The held text's length is known without looking for its end.
  TQBXFewSpellings<std::vector<std::int32_t>>::Text text;
  const bool few = spellings_.Asked() && key.size() == 1 &&
                   spellings_.Measure(first, held_row::ReadableBytes(first), text);
  if (few) {
    if (std::vector<std::int32_t>* known = spellings_.Find(text)) return *known;
  }
  std::vector<std::int32_t>& entry = ExactEntry(key);
  // The held row's bytes never move.
  if (few) spellings_.Add(text, text.text, &entry);
  return entry;
}

std::vector<std::int32_t>& TQBXInputRows::ExactEntry(const KeyValues& key) {
  auto copy = [&key] {
    Key owned;
    for (const TQBXVariant* value : key) {
      owned.push_back(std::make_unique<TQBXVariant>());
      owned.back()->Assign(*value, true);
    }
    return owned;
  };
  // One buffer for every row's key: most rows repeat a known spelling.
  std::string& bytes = key_bytes_;
  if (!ExactKeyBytes(key, bytes)) return index_[copy()];
  if (std::vector<std::int32_t>* exact = exact_.Find(bytes)) return *exact;
  // A new spelling may still equal a known key by collation: the ordered
  // index decides, once per spelling. Its entries never move, and the
  // spelling is kept only once its entry exists (a failed copy leaves none).
  std::vector<std::int32_t>& entry = index_[copy()];
  exact_.Add(bytes, &entry);
  return entry;
}

TQBXInputRows::TQBXInputRows(TQBXAOBase& input,
                                     const std::vector<std::int32_t>& key_columns,
                                     bool integer_keys)
    : integer_keys_(integer_keys) {
  std::vector<std::int32_t> held_fields;  // the held columns' table fields, in slot order
  for (const TQBXFieldLink& link : input.Links) {
    slots_.push_back(link.Hidden ? -1 : width_++);
    if (!link.Hidden) held_fields.push_back(link.SourceFieldNo);
  }
  row_values_.resize(static_cast<std::size_t>(width_));
  key_values_.resize(key_columns.size());
  for (const TQBXVariant& value : key_values_) row_key_.push_back(&value);
  if (TQBXDataSet* table = TableReadStraight(input)) {
    TQBXDatasetRowWalk walk(*table);
    // Every later read goes to the held columns.
    walk.ReadOnlyFields(held_fields);
    std::vector<const TQBXFieldDef*> held_defs;  // looked up once, not per row
    for (const std::int32_t field_no : held_fields) held_defs.push_back(&walk.Field(field_no));
    walk.ForEachRow([&] {
      for (std::size_t i = 0; i < held_fields.size(); ++i) {
        const TQBXFieldDef& field = *held_defs[i];
        row_values_[i] = {walk.FieldBytes(held_fields[i], field), field.DataSize, field.BaseType};
      }
      KeepRow(key_columns);
    });
    one_integer_.Seal();
    return;
  }
  // Each value is copied as it is read: a value borrowed from an expression
  // or another operator may not outlive the read of the next column.
  std::deque<TQBXVariant> reads(static_cast<std::size_t>(width_));
  for (input.First(); !input.Eof(); input.Next()) {
    for (std::int32_t column = 0; column < input.LinkCount(); ++column) {
      const std::int32_t slot = slots_[static_cast<std::size_t>(column)];
      if (slot < 0) continue;
      TQBXVariant& value = reads[static_cast<std::size_t>(slot)];
      input.GetFieldValue(value, column, true, TQBXHiddenAccess::kRefuse);
      row_values_[static_cast<std::size_t>(slot)] = {value.IsNull() ? nullptr : value.Data(),
                                                     value.DataSize(), value.DataType()};
    }
    KeepRow(key_columns);
  }
  one_integer_.Seal();
}

TQBXDataSet* TQBXInputRows::TableReadStraight(TQBXAOBase& input) {
  // A table's in-place view or a copy: the operator is its result table.
  if (!input.IsTableOperator || !input.Materialized || !input.ResultTable) return nullptr;
  TQBXTable* table = input.ResultTable.get();
  return TQBXDatasetRowWalk::ReadsVisibleColumns(input.Links, *table) ? table : nullptr;
}

void TQBXInputRows::KeepRow(const std::vector<std::int32_t>& key_columns) {
  std::uint8_t* row = bytes_.Take(held_row::PackedSize(row_values_));
  held_row::Pack(row_values_, row);
  rows_.push_back(row);
  const std::int32_t number = row_count_++;
  for (std::size_t i = 0; i < key_columns.size(); ++i) Read(number, key_columns[i], key_values_[i], false);
  if (integer_keys_) {
    row_integers_.resize(row_key_.size());
    for (std::size_t i = 0; i < row_key_.size(); ++i) row_integers_[i] = IntegerValueOf(*row_key_[i]);
    if (IsOneInteger(row_integers_)) {
      one_integer_.Add(row_integers_[0].value, number);
    } else {
      hashed_[IntegerKeyBytes(row_integers_)].push_back(number);
    }
  } else {
    const TQBXHeldValue first = key_columns.empty() ? TQBXHeldValue{} : Held(number, key_columns[0]);
    OrderedEntry(row_key_, first).push_back(number);
  }
}

std::span<const std::int32_t> TQBXInputRows::FindIntegers(std::span<const IntegerValue> key) const {
  if (IsOneInteger(key)) return one_integer_.Find(key[0].value);
  auto found = hashed_.find(IntegerKeyBytes(key));
  if (found == hashed_.end()) return {};
  return found->second;
}

std::span<const std::int32_t> TQBXInputRows::Find(const Key& key) const {
  if (integer_keys_) {
    std::vector<IntegerValue> integers;
    for (const std::unique_ptr<TQBXVariant>& value : key) integers.push_back(IntegerValueOf(*value));
    return FindIntegers(integers);
  }
  const KeyValues values = ValuesOf(key);
  std::string bytes;
  if (ExactKeyBytes(values, bytes)) {
    if (const std::vector<std::int32_t>* exact = exact_.Find(bytes)) return *exact;
  }
  auto found = index_.find(key);
  if (found == index_.end()) return {};
  return found->second;
}

bool TQBXInputRows::Holds(std::int32_t column) const {
  return column >= 0 && column < static_cast<std::int32_t>(slots_.size()) &&
         slots_[static_cast<std::size_t>(column)] >= 0;
}

void TQBXInputRows::Read(std::int32_t row, std::int32_t column, TQBXVariant& value,
                        bool copy_data) const {
  held_row::Assign(Held(row, column), value, copy_data);
}

}  // namespace qbx
