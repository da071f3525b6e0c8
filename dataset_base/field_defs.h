// The field definitions of a dataset: what columns its records have, from
// which the dataset makes its default fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset_base/data_types.h"
#include "dataset_base/persistent.h"

namespace host {

class TDataSet;
class TField;

class TFieldDef {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;  // 1-based column number

  // A new field of the class that shows DataType (TStringField for ftString
  // and so on). Raises DatabaseError for a type no field class shows.
  std::unique_ptr<TField> CreateField() const;
};

class TFieldDefs : public TPersistent {
 public:
  explicit TFieldDefs(TDataSet* dataset) : dataset_(dataset) {}

  // Copies the definitions of another list.
  void Assign(const TPersistent& source) override;

  int Count() const { return static_cast<int>(defs_.size()); }
  TFieldDef& operator[](int index) const { return *defs_[index]; }
  // Appends a definition numbered after the last one.
  TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  TFieldDef& AddFieldDef();
  void Clear();
  // Position of the definition of that name (case-insensitive), or -1.
  int IndexOf(const std::string& name) const;
  // Raises DatabaseError "Field '%s' not found".
  TFieldDef& Find(const std::string& name) const;

  // Whether the list shows the dataset's current columns.
  bool Updated = false;
  // Asks the dataset for its definitions unless Updated.
  void Update();

 private:
  TDataSet* dataset_;  // borrowed: the owner
  std::vector<std::unique_ptr<TFieldDef>> defs_;
};

}  // namespace host
