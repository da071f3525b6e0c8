// The old values of the rows an UPDATE has changed, so that a statement that
// fails part-way can put them back: an UPDATE changes all its rows or none,
// also on tables whose engine keeps each row's change at once.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/values/variant.h"
#include "dataset_base/data_types.h"
#include "dataset_base/field.h"

namespace qbx {

class TQBXTable;

class TQBXUpdateUndo {
 public:
  // fields: the columns the statement sets, of result's current record.
  TQBXUpdateUndo(TQBXTable& result, std::vector<host::TField*> fields);
  TQBXUpdateUndo(const TQBXUpdateUndo&) = delete;
  TQBXUpdateUndo& operator=(const TQBXUpdateUndo&) = delete;

  // Keeps the values the current record holds before it changes.
  void Remember();
  // Puts the kept values back, the last changed row first, so that every
  // step restores a state the table held, which its constraints accepted.
  // REQUIRES: no record is being edited. Raises nothing: the failure that
  // made the undo needed is the one the caller reports.
  void Restore() noexcept;

 private:
  struct OldRow {
    host::TBookmark row;
    std::vector<std::unique_ptr<TQBXVariant>> values;  // one per field
  };

  TQBXTable& result_;                 // borrowed
  std::vector<host::TField*> fields_;  // borrowed from result_
  std::vector<OldRow> rows_;           // in the order they changed
};

}  // namespace qbx
