// Reading an operator's input into memory and finding its rows by key.
#include "engine/sql/operators/input_rows.h"

#include <cstring>
#include <utility>

#include "engine/sql/operators/relational_operator.h"

namespace qbx {

bool TQBXInputRows::KeyLess::operator()(const Key& a, const Key& b) const {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Mapped codes: NULL below every value and equal to NULL.
    const std::uint8_t order = a[i]->Compare(*b[i], false, false, false);
    if (order == kCompareLess) return true;
    if (order == kCompareGreater) return false;
  }
  return a.size() < b.size();
}

std::string TQBXInputRows::IntegerKeyBytes(const Key& key) {
  std::string bytes;
  for (const std::unique_ptr<TQBXVariant>& value : key) {
    if (value->IsNull()) {
      bytes.push_back('\0');
      continue;
    }
    const std::int64_t number = value->GetAsLargeInt();
    bytes.push_back('\1');
    bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
  }
  return bytes;
}

bool TQBXInputRows::ExactKeyBytes(const Key& key, std::string& bytes) {
  bytes.clear();
  for (const std::unique_ptr<TQBXVariant>& value : key) {
    if (value->IsNull()) {
      bytes.push_back('\0');
      continue;
    }
    const BaseFieldType type = value->DataType();
    if (type >= kBaseInt8 && type <= kBaseUInt32) {
      // Integers of any width: equal values compare equal whatever their type.
      const std::int64_t number = value->GetAsLargeInt();
      bytes.push_back('\1');
      bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else if (type == kBaseString || type == kBaseChar) {
      // A text up to its terminator, its length first so that keys of
      // several columns cannot run into each other.
      const char* text = reinterpret_cast<const char*>(value->Data());
      const std::size_t length = value->DataSize() > 0 && text != nullptr
                                     ? strnlen(text, static_cast<std::size_t>(value->DataSize()))
                                     : 0;
      bytes.push_back('\2');
      bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
      bytes.append(text == nullptr ? "" : text, length);
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::int32_t>& TQBXInputRows::OrderedEntry(Key key) {
  std::string bytes;
  if (!ExactKeyBytes(key, bytes)) return index_[std::move(key)];
  auto [exact, fresh] = exact_.try_emplace(std::move(bytes), nullptr);
  // A new spelling may still equal a known key by collation: the ordered
  // index decides, once per spelling. Its entries never move.
  if (fresh) exact->second = &index_[std::move(key)];
  return *exact->second;
}

TQBXInputRows::TQBXInputRows(TQBXAOBase& input,
                                     const std::vector<std::int32_t>& key_columns,
                                     bool integer_keys)
    : integer_keys_(integer_keys) {
  std::int32_t width = 0;
  for (const TQBXFieldLink& link : input.Links) slots_.push_back(link.Hidden ? -1 : width++);
  for (input.First(); !input.Eof(); input.Next()) {
    const auto row = static_cast<std::int32_t>(rows_.size());
    std::vector<std::unique_ptr<TQBXVariant>> values;
    for (std::int32_t column = 0; column < input.LinkCount(); ++column) {
      if (slots_[static_cast<std::size_t>(column)] < 0) continue;
      values.push_back(std::make_unique<TQBXVariant>());
      input.GetFieldValue(*values.back(), column, true, TQBXHiddenAccess::kRefuse);
    }
    Key key;
    for (const std::int32_t column : key_columns) {
      key.push_back(std::make_unique<TQBXVariant>());
      key.back()->Assign(*values[static_cast<std::size_t>(slots_[static_cast<std::size_t>(column)])],
                         true);
    }
    rows_.push_back(std::move(values));
    if (integer_keys_) {
      hashed_[IntegerKeyBytes(key)].push_back(row);
    } else {
      OrderedEntry(std::move(key)).push_back(row);
    }
  }
}

const std::vector<std::int32_t>* TQBXInputRows::Find(const Key& key) const {
  if (integer_keys_) {
    auto found = hashed_.find(IntegerKeyBytes(key));
    return found == hashed_.end() ? nullptr : &found->second;
  }
  std::string bytes;
  if (ExactKeyBytes(key, bytes)) {
    auto exact = exact_.find(bytes);
    if (exact != exact_.end()) return exact->second;
  }
  auto found = index_.find(key);
  return found == index_.end() ? nullptr : &found->second;
}

bool TQBXInputRows::Holds(std::int32_t column) const {
  return column >= 0 && column < static_cast<std::int32_t>(slots_.size()) &&
         slots_[static_cast<std::size_t>(column)] >= 0;
}

const TQBXVariant& TQBXInputRows::Value(std::int32_t row, std::int32_t column) const {
  return *rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(slots_[static_cast<std::size_t>(column)])];
}

}  // namespace qbx
