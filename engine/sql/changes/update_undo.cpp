#include "engine/sql/changes/update_undo.h"

#include <utility>

#include "engine/dataset/table/table.h"
#include "engine/sql/changes/field_assignment.h"

namespace qbx {

TQBXUpdateUndo::TQBXUpdateUndo(TQBXTable& result, std::vector<host::TField*> fields)
    : result_(result), fields_(std::move(fields)) {}

void TQBXUpdateUndo::Remember() {
  OldRow old{result_.GetBookmark(), {}};
  old.values.reserve(fields_.size());
  for (host::TField* field : fields_) {
    auto value = std::make_unique<TQBXVariant>();
    result_.GetFieldValue(*value, field->Index(), TQBXFieldNumbering::kCursorFields,
                          TQBXValueCopy::kCopy);
    old.values.push_back(std::move(value));
  }
  rows_.push_back(std::move(old));
}

void TQBXUpdateUndo::Restore() noexcept {
  try {
    // A changed row may no longer meet the statement's condition: the
    // condition must not hide it from the way back.
    result_.SetFilterExpression(nullptr);
    for (auto old = rows_.rbegin(); old != rows_.rend(); ++old) {
      result_.GotoBookmark(old->row);
      result_.Edit();
      try {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
          AssignValueToField(old->values[i].get(), *fields_[i]);
        }
        result_.Post();
      } catch (...) {
        result_.Cancel();
        throw;
      }
    }
  } catch (...) {
    // The statement's own failure is what its caller hears of; the rows
    // not put back keep their new values.
  }
  rows_.clear();
}

}  // namespace qbx
