// The index definitions of a dataset: name, ';'-separated key fields, the
// fields kept descending or case-insensitive, and the index options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset_base/data_types.h"
#include "dataset_base/persistent.h"

namespace host {

class TDataSet;

class TIndexDef {
 public:
  std::string Name;
  std::string Fields;         // ';'-separated
  std::string DescFields;     // ';'-separated
  std::string CaseInsFields;  // ';'-separated
  TIndexOptions Options = 0;
};

class TIndexDefs : public TPersistent {
 public:
  explicit TIndexDefs(TDataSet* dataset) : dataset_(dataset) {}

  // Copies the definitions of another list.
  void Assign(const TPersistent& source) override;

  int Count() const { return static_cast<int>(defs_.size()); }
  TIndexDef& operator[](int index) const { return *defs_[index]; }
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
  TIndexDef& AddIndexDef();
  void Clear();
  // Position of the definition of that name (case-insensitive), or -1.
  int IndexOf(const std::string& name) const;
  // Raises DatabaseError "Index '%s' not found".
  TIndexDef& Find(const std::string& name) const;
  // The first index whose leading fields are fields (case-insensitive;
  // with case_insensitive, only an index with ixCaseInsensitive), or null.
  TIndexDef* GetIndexForFields(const std::string& fields, bool case_insensitive) const;
  // Raises DatabaseError "No index for fields '%s'" when there is none.
  TIndexDef& FindIndexForFields(const std::string& fields) const;

  // Whether the list shows the dataset's current indexes.
  bool Updated = false;
  // Asks the dataset for its indexes unless Updated.
  void Update();

 private:
  TDataSet* dataset_;  // borrowed: the owner
  std::vector<std::unique_ptr<TIndexDef>> defs_;
};

// The names of a ';'-separated field list, blanks around them trimmed.
std::vector<std::string> SplitFieldNames(const std::string& fields);

}  // namespace host
