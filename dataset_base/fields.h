// The fields of a dataset, in order, found by name: a few are searched in
// order, more through hashes of their names; either way a name spelled as
// the field's own is found without casing it first. Code reading a row
// mostly asks for its fields in their order, or in the reverse one (a call
// that reads them all as its arguments, evaluated last first), row after
// row: the fields after and before the one found last, wrapping round the
// list, are tried before any search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataset_base/field.h"

namespace host {

class TDataSet;

class TFields {
 public:
  explicit TFields(TDataSet* dataset) : dataset_(dataset) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return static_cast<int>(fields_.size()); }
  TField* operator[](int index) const { return fields_[index].get(); }

  // Appends field and gives it to the dataset. Raises DatabaseError
  // "Duplicate field name '%s'" when the name is taken.
  TField* Add(std::unique_ptr<TField> field);
  // Room for count fields in all, so that adding them moves nothing.
  void Reserve(int count);
  // Takes field out of the list; the caller owns it.
  std::unique_ptr<TField> Remove(TField* field);
  void Clear();
  // Renames field. Raises DatabaseError when another field has the name.
  void Rename(TField* field, const std::string& name);

  // The field of that name (case-insensitive), or null.
  TField* FindField(const std::string& name) const;
  // Raises DatabaseError "Field '%s' not found" naming the dataset.
  TField* FieldByName(const std::string& name) const;
  // The data field with that field number, or null.
  TField* FieldByNumber(int field_no) const;

 private:
  // Lists up to this long are searched in order: building the hashes would
  // cost more than every search the list gets while a dataset is open.
  static constexpr std::size_t kSearchedInOrder = 16;

  // The field named name as spelled, or null.
  TField* FindSpelled(const std::string& name) const;
  // The position of the field whose upper-cased name is upper_name, or -1.
  int IndexOfUpperName(const std::string& upper_name) const;
  void Reindex();
  // Makes field findable through the hashes by its name.
  void IndexName(TField* field, const std::string& upper_name);
  bool Hashed() const { return fields_.size() > kSearchedInOrder; }

  TDataSet* dataset_;                                        // borrowed: the owner
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<std::string> upper_names_;                     // of fields_, in the same order
  // Kept only while the list is longer than kSearchedInOrder.
  std::unordered_map<std::string, TField*> by_upper_name_;   // upper-cased name -> field
  // The name as spelled -> field: casing a name takes the Unicode tables,
  // and most lookups spell the name as the field does. Names that are the
  // same upper-cased are refused, so this finds what by_upper_name_ would.
  std::unordered_map<std::string, TField*> by_name_;
  // Where the field found last by name stood; past the end: none.
  mutable std::size_t last_found_ = SIZE_MAX;
};

}  // namespace host
