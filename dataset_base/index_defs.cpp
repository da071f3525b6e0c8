/*
 * Holds a dataset's index definitions and picks one by name or by key fields. Update has the
 * dataset refresh them, and does nothing more while Updated stays set; the searches don't call it,
 * so a caller wanting current indexes calls it first. Field lists are matched by upper-casing both
 * sides and splitting them with SplitFieldNames.
 */
#include "dataset_base/index_defs.h"

#include "dataset_base/database_error.h"
#include "dataset_base/dataset.h"
#include "platform/casing.h"

namespace host {

std::vector<std::string> SplitFieldNames(const std::string& fields) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // start may equal the size, which reads the empty piece after a final ';' and then ends the
  // loop. Empty and blank pieces are dropped: "A; B;;" gives A and B.
  while (start <= fields.size()) {
    std::size_t end = fields.find(';', start);
    if (end == std::string::npos) end = fields.size();
    std::string name = fields.substr(start, end - start);
    const std::size_t first = name.find_first_not_of(' ');
    const std::size_t last = name.find_last_not_of(' ');
    if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    start = end + 1;
  }
  return names;
}

void TIndexDefs::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TIndexDefs*>(&source);
  // Copying a list onto itself stops here, since the clear below would empty the source.
  if (other == nullptr || other == this) return;
  defs_.clear();
  for (const auto& def : other->defs_) defs_.push_back(std::make_unique<TIndexDef>(*def));
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
  TIndexDef& def = AddIndexDef();
  def.Name = name;
  def.Fields = fields;
  def.Options = options;
  return def;
}

TIndexDef& TIndexDefs::AddIndexDef() {
  defs_.push_back(std::make_unique<TIndexDef>());
  return *defs_.back();
}

void TIndexDefs::Clear() { defs_.clear(); }

int TIndexDefs::IndexOf(const std::string& name) const {
  const std::string wanted = platform::UpperUtf8(name);
  for (int i = 0; i < Count(); ++i) {
    if (platform::UpperUtf8(defs_[i]->Name) == wanted) return i;
  }
  return -1;
}

TIndexDef& TIndexDefs::Find(const std::string& name) const {
  const int index = IndexOf(name);
  if (index < 0) throw DatabaseError(FormatText("Index '%s' not found", {name}), dataset_);
  return *defs_[index];
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool case_insensitive) const {
  const std::vector<std::string> wanted = SplitFieldNames(platform::UpperUtf8(fields));
  if (wanted.empty()) return nullptr;
  for (const auto& def : defs_) {
    if (case_insensitive && (def->Options & ixCaseInsensitive) == 0) continue;
    const std::vector<std::string> columns = SplitFieldNames(platform::UpperUtf8(def->Fields));
    // The wanted fields must lead the index in the same order: an index on ID;NAME serves "id" and
    // "id;name" but not "name". The size test guards std::equal, which reads as many columns as
    // there are wanted names.
    if (columns.size() >= wanted.size() &&
        std::equal(wanted.begin(), wanted.end(), columns.begin())) {
      return def.get();
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) {
    throw DatabaseError(FormatText("No index for fields '%s'", {fields}), dataset_);
  }
  return *def;
}

void TIndexDefs::Update() {
  if (Updated || dataset_ == nullptr) return;
  dataset_->UpdateIndexDefs();
  // Set last, so that an exception from the dataset leaves the next call free to try again.
  Updated = true;
}

}  // namespace host
