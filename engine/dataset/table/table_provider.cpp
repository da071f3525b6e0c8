// TQBXTable: what a data provider asks of a table: its name, keys, order
// and parameters as a range.
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/table/table.h"
#include "dataset_base/field.h"
#include "dataset_base/params.h"

namespace qbx {

namespace {

// Whether every field of the index is a field of dataset.
bool FieldsExist(const host::TDataSet& dataset, const host::TIndexDef& index) {
  // One missing field is enough to reject the index, since a provider could not address that
  // column.
  for (const std::string& name : host::SplitFieldNames(index.Fields)) {
    if (dataset.FindField(name) == nullptr) return false;
  }
  return true;
}

// The first index with option whose fields all exist; null when none.
const host::TIndexDef* FirstIndexWith(const host::TDataSet& dataset, const host::TIndexDefs& defs,
                                      host::TIndexOptions option) {
  for (int i = 0; i < defs.Count(); ++i) {
    if ((defs[i].Options & option) != 0 && FieldsExist(dataset, defs[i])) return &defs[i];
  }
  return nullptr;
}

}  // namespace

void TQBXTable::PSSetCommandText(const std::string& text) {
  if (!text.empty()) SetTableName(text);
}

std::vector<host::TIndexDef> TQBXTable::PSGetIndexDefs(host::TIndexOptions types) {
  IndexDefs().Update();
  return host::SelectIndexDefs(IndexDefs(), types);
}

// The inherited answer wins if it has one. Otherwise the first unique index in definition order
// serves as the key, and an empty string means that none was found.
std::string TQBXTable::PSGetKeyFields() {
  std::string fields = TQBXDataSet::PSGetKeyFields();
  if (!fields.empty() || !Exists()) return fields;
  IndexDefs().Update();
  const host::TIndexDefs& defs = IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    if ((defs[i].Options & host::ixUnique) == 0) continue;
    // With no field objects there is nothing to compare against, so the index is accepted
    // unchecked.
    if (FieldCount() == 0 || FieldsExist(*this, defs[i])) return defs[i].Fields;
  }
  return std::string();
}

// Tries the table's current index, then a primary one, then a unique one. An IndexName that is not
// found goes straight to the primary index; IndexFieldNames is consulted only when IndexName is
// empty.
std::unique_ptr<host::TIndexDef> TQBXTable::PSGetDefaultOrder() {
  IndexDefs().Update();
  const host::TIndexDefs& defs = IndexDefs();
  const host::TIndexDef* chosen = nullptr;
  if (!IndexName().empty()) {
    const int at = defs.IndexOf(IndexName());
    if (at >= 0) chosen = &defs[at];
  } else if (!IndexFieldNames().empty()) {
    chosen = defs.GetIndexForFields(IndexFieldNames(), false);
  }
  if (chosen == nullptr || !FieldsExist(*this, *chosen)) chosen = FirstIndexWith(*this, defs, host::ixPrimary);
  if (chosen == nullptr) chosen = FirstIndexWith(*this, defs, host::ixUnique);
  if (chosen == nullptr) return nullptr;
  // The caller gets a copy of its own, which a later update of IndexDefs() cannot invalidate.
  return std::make_unique<host::TIndexDef>(*chosen);
}

// Parameters become a range with equal ends: the same values are written to the start and end
// keys. A single unnamed parameter 5 selects the rows whose first index column is 5.
void TQBXTable::PSSetParams(const host::TParams& params) {
  const auto assign = [this, &params] {
    for (int i = 0; i < params.Count(); ++i) {
      const host::TParam& param = params[i];
      if (!param.Name.empty()) {
        FieldByName(param.Name)->SetAsVariant(param.Value());
      } else {
        // The position counts named parameters too: an unnamed one in second place goes to the
        // second index column.
        GetIndexField(i)->SetAsVariant(param.Value());
      }
    }
  };
  if (params.Count() > 0) {
    Open();
    SetRangeStart();
    assign();
    SetRangeEnd();
    assign();
    ApplyRange();
  } else if (Active()) {
    CancelRange();
  }
  TQBXDataSet::PSSetParams(params);
}

}  // namespace qbx
