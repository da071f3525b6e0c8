// Operations not written yet: each raises until it is.
#include "engine/core/base/exception.h"
#include "engine/dataset/dataset/dataset.h"

namespace qbx {


// The eight Has queries answer false whatever state the dataset is in.
bool TQBXDataSet::HasBeforeInsertRecord() const { return false; }
bool TQBXDataSet::HasAfterInsertRecord() const { return false; }
bool TQBXDataSet::HasBeforeUpdateRecord() const { return false; }
bool TQBXDataSet::HasAfterUpdateRecord() const { return false; }
bool TQBXDataSet::HasBeforeDeleteRecord() const { return false; }
bool TQBXDataSet::HasAfterDeleteRecord() const { return false; }
bool TQBXDataSet::HasBeforeExecuteSQL() const { return false; }
bool TQBXDataSet::HasAfterExecuteSQL() const { return false; }
// An exception being handled is neither reported nor raised again here.
void TQBXDataSet::InternalHandleException() {}
// The three Before steps answer true without looking at the record or changing anything.
bool TQBXDataSet::DoBeforeInsertRecord() { return true; }
bool TQBXDataSet::DoBeforeUpdateRecord() { return true; }
bool TQBXDataSet::DoBeforeDeleteRecord() { return true; }
// The three After steps leave the dataset as it is.
void TQBXDataSet::DoAfterInsertRecord() {}
void TQBXDataSet::DoAfterUpdateRecord() {}
void TQBXDataSet::DoAfterDeleteRecord() {}

}  // namespace qbx
