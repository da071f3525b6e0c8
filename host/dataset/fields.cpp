/*
 * Keeps a dataset's fields in order and finds them by name or number. The list owns the fields,
 * while two maps hold plain pointers to them: the upper-case map decides whether a name is taken,
 * and the exact-spelling map is tried first to spare the case conversion. List, maps and each
 * field's stored index must change together; Add extends them, while Remove and Rename rebuild
 * them through Reindex.
 */
#include "host/dataset/fields.h"

#include <algorithm>

#include "host/dataset/database_error.h"
#include "host/dataset/dataset.h"
#include "platform/casing.h"

namespace host {

// Takes ownership and returns a plain pointer. Unnamed fields enter neither map, so several can
// coexist; "NAME" is refused when "Name" is there.
TField* TFields::Add(std::unique_ptr<TField> field) {
  std::string key = platform::UpperUtf8(field->FieldName());
  TField* raw = field.get();
  // One lookup both refuses a taken name and indexes the new one.
  if (!key.empty() && !by_upper_name_.try_emplace(key, raw).second) {
    throw DatabaseError(FormatText("Duplicate field name '%s'", {field->FieldName()}), dataset_);
  }
  // If storing the field throws, the name reserved above is released again, or it would stay taken
  // and point to a destroyed field.
  try {
    fields_.push_back(std::move(field));
    if (!key.empty()) by_name_[raw->FieldName()] = raw;
  } catch (...) {
    if (!key.empty()) by_upper_name_.erase(key);
    // The last entry is checked because the exception may have come before the field was appended.
    if (!fields_.empty() && fields_.back().get() == raw) fields_.pop_back();
    throw;
  }
  raw->dataset_ = dataset_;
  raw->index_ = Count() - 1;
  return raw;
}

// Hands ownership back to the caller, or returns null when the field is not in this list.
std::unique_ptr<TField> TFields::Remove(TField* field) {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [field](const auto& owned) { return owned.get() == field; });
  if (it == fields_.end()) return nullptr;
  std::unique_ptr<TField> removed = std::move(*it);
  fields_.erase(it);
  removed->dataset_ = nullptr;
  removed->index_ = -1;
  Reindex();
  return removed;
}

void TFields::Clear() {
  fields_.clear();
  by_upper_name_.clear();
  by_name_.clear();
}

void TFields::Rename(TField* field, const std::string& name) {
  const TField* other = FindField(name);
  // Finding the field itself is no clash, so changing only the case of its name is allowed.
  if (other != nullptr && other != field) {
    throw DatabaseError(FormatText("Duplicate field name '%s'", {name}), dataset_);
  }
  field->field_name_ = name;
  Reindex();
}

TField* TFields::FindField(const std::string& name) const {
  if (auto exact = by_name_.find(name); exact != by_name_.end()) return exact->second;
  auto it = by_upper_name_.find(platform::UpperUtf8(name));
  return it == by_upper_name_.end() ? nullptr : it->second;
}

TField* TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) throw DatabaseError(FormatText("Field '%s' not found", {name}), dataset_);
  return field;
}

TField* TFields::FieldByNumber(int field_no) const {
  for (const auto& field : fields_) {
    // Fields of other kinds are passed over even when their number matches.
    if (field->FieldNo() == field_no && field->FieldKind() == fkData) return field.get();
  }
  return nullptr;
}

void TFields::Reindex() {
  // Both maps are emptied first, so that old names and removed fields do not linger in them.
  by_upper_name_.clear();
  by_name_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    fields_[i]->index_ = static_cast<int>(i);
    IndexName(fields_[i].get(), platform::UpperUtf8(fields_[i]->FieldName()));
  }
}

void TFields::IndexName(TField* field, const std::string& upper_name) {
  if (upper_name.empty()) return;
  by_upper_name_[upper_name] = field;
  by_name_[field->FieldName()] = field;
}

}  // namespace host
