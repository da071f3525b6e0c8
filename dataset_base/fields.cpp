/*
 * Keeps a dataset's fields in order and resolves names to them. fields_ owns the objects,
 * upper_names_ holds their upper-cased names at the same positions, and two hashes point to the
 * same objects once the list is longer than kSearchedInOrder. Add, Remove and Rename change the
 * vectors first and then bring the hashes and index_ up to date, since lookups answer from those.
 * A lookup tries the neighbours of the last hit, then the exact spelling, then the upper-cased
 * name.
 */
#include "dataset_base/fields.h"

#include <algorithm>

#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"
#include "platform/casing.h"

namespace host {

namespace {

// Field names are short: compared in place rather than through a library
// call, which costs more than the compare itself for a few bytes.
bool SameSpelling(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Kept out of line: the lookup it fails stays a few instructions.
[[noreturn, gnu::noinline]] void RaiseFieldNotFound(const std::string& name, TDataSet* dataset) {
  throw DatabaseError(FormatText("Field '%s' not found", {name}), dataset);
}

}  // namespace

TField* TFields::Add(std::unique_ptr<TField> field) {
  std::string key = platform::UpperUtf8(field->FieldName());
  // An empty name skips the duplicate check, so several unnamed fields can stand in one list.
  if (!key.empty() && IndexOfUpperName(key) >= 0) {
    throw DatabaseError(FormatText("Duplicate field name '%s'", {field->FieldName()}), dataset_);
  }
  TField* raw = field.get();
  upper_names_.push_back(std::move(key));
  try {
    fields_.push_back(std::move(field));
  } catch (...) {
    // fields_ failed to grow: the name has to go too, or the two vectors would no longer match
    // position for position.
    upper_names_.pop_back();
    throw;
  }
  raw->dataset_ = dataset_;
  raw->index_ = Count() - 1;
  // The 17th field turns hashing on while the 16 before it are in no hash yet, so the whole list
  // is indexed; from the 18th on, only the new field is.
  if (fields_.size() == kSearchedInOrder + 1) {
    Reindex();  // the list outgrew searching in order
  } else if (Hashed()) {
    IndexName(raw, upper_names_.back());
  }
  return raw;
}

void TFields::Reserve(int count) {
  fields_.reserve(static_cast<std::size_t>(count));
  upper_names_.reserve(static_cast<std::size_t>(count));
}

std::unique_ptr<TField> TFields::Remove(TField* field) {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [field](const auto& owned) { return owned.get() == field; });
  if (it == fields_.end()) return nullptr;
  std::unique_ptr<TField> removed = std::move(*it);
  upper_names_.erase(upper_names_.begin() + (it - fields_.begin()));
  fields_.erase(it);
  removed->dataset_ = nullptr;
  removed->index_ = -1;
  // The fields behind the gap have moved down one, so their index_ is stale. A drop from 17 fields
  // to 16 also leaves the hashes empty.
  Reindex();
  return removed;
}

void TFields::Clear() {
  fields_.clear();
  upper_names_.clear();
  by_upper_name_.clear();
  by_name_.clear();
}

void TFields::Rename(TField* field, const std::string& name) {
  const TField* other = FindField(name);
  // Finding the field itself is no clash, which lets a rename change only the case, such as Id to
  // ID.
  if (other != nullptr && other != field) {
    throw DatabaseError(FormatText("Duplicate field name '%s'", {name}), dataset_);
  }
  field->field_name_ = name;
  upper_names_[static_cast<std::size_t>(field->index_)] = platform::UpperUtf8(name);
  // Rebuilt whole so that the old spelling leaves both hashes.
  Reindex();
}

int TFields::IndexOfUpperName(const std::string& upper_name) const {
  if (Hashed()) {
    auto it = by_upper_name_.find(upper_name);
    return it == by_upper_name_.end() ? -1 : it->second->index_;
  }
  for (std::size_t i = 0; i < upper_names_.size(); ++i) {
    if (upper_names_[i] == upper_name) return static_cast<int>(i);
  }
  return -1;
}

TField* TFields::FindSpelled(const std::string& name) const {
  const std::size_t count = fields_.size();
  // Fails for SIZE_MAX and for a position left over from a longer list, so the neighbours read
  // below exist. With 3 fields and the last hit at 2, after is 0 and before is 1.
  if (last_found_ < count) {
    const std::size_t after = last_found_ + 1 == count ? 0 : last_found_ + 1;
    if (SameSpelling(fields_[after]->FieldName(), name)) return fields_[after].get();
    const std::size_t before = last_found_ == 0 ? count - 1 : last_found_ - 1;
    if (SameSpelling(fields_[before]->FieldName(), name)) return fields_[before].get();
  }
  if (Hashed()) {
    auto exact = by_name_.find(name);
    return exact == by_name_.end() ? nullptr : exact->second;
  }
  for (const auto& field : fields_) {
    if (SameSpelling(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField* TFields::FindField(const std::string& name) const {
  if (name.empty()) return nullptr;  // an unnamed field is never found
  TField* field = FindSpelled(name);
  if (field == nullptr) {
    const int index = IndexOfUpperName(platform::UpperUtf8(name));
    if (index < 0) return nullptr;
    field = fields_[static_cast<std::size_t>(index)].get();
  }
  last_found_ = static_cast<std::size_t>(field->index_);
  return field;
}

TField* TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) RaiseFieldNotFound(name, dataset_);
  return field;
}

TField* TFields::FieldByNumber(int field_no) const {
  for (const auto& field : fields_) {
    if (field->FieldNo() == field_no && field->FieldKind() == fkData) return field.get();
  }
  return nullptr;
}

void TFields::Reindex() {
  by_upper_name_.clear();
  by_name_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    fields_[i]->index_ = static_cast<int>(i);
    if (Hashed()) IndexName(fields_[i].get(), upper_names_[i]);
  }
}

void TFields::IndexName(TField* field, const std::string& upper_name) {
  if (upper_name.empty()) return;
  by_upper_name_[upper_name] = field;
  by_name_[field->FieldName()] = field;
}

}  // namespace host
