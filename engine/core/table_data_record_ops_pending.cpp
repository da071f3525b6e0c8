// Placeholder bodies of the record-operation layer, replaced as it is built.
#include "engine/core/exception.h"
#include "engine/core/table_data.h"

namespace qbx {

namespace {
// Defines record, foreign-key and BLOB operations of TQBXTableData without touching a record.
// Those that change data or constraints, or test a foreign key, go through NotBuilt and throw
// 11301, whereas CancelEdit and the BLOB functions return quietly.
[[noreturn]] void NotBuilt() {
  throw EQBXException::Create(11301, "Error - operation is not supported");
}
}  // namespace

void TQBXTableData::DeleteRecords(TQBXCursor&) { NotBuilt(); }
void TQBXTableData::UpdateRecords(TQBXCursor&, const std::vector<std::string>&,
                                  const std::vector<TQBXVariant>&, bool) {
  NotBuilt();
}
// Returns without throwing, so calling it while another error is being handled does not replace
// that error.
void TQBXTableData::CancelEdit(TQBXCursor&, bool) {}
void TQBXTableData::AddForeignKey(TQBXCursor&, const TQBXConstraintDefForeignKey&) { NotBuilt(); }
void TQBXTableData::DeleteConstraint(TQBXCursor&, const std::string&, bool, bool) { NotBuilt(); }
void TQBXTableData::RenameReferencedTable(TQBXCursor*, const std::string&, const std::string&) {
  NotBuilt();
}
void TQBXTableData::CreateForeignKeyActions(TQBXCursor&) { NotBuilt(); }
// No return value is needed because NotBuilt is [[noreturn]]; the caller gets the exception
// instead of an answer.
bool TQBXTableData::ForeignKeyViolated(TQBXCursor*, const TQBXConstraintDefForeignKey&) {
  NotBuilt();
}
void TQBXTableData::ApplyForeignKeyActions(TQBXCursor&, bool) { NotBuilt(); }
void TQBXTableData::RemovePairedConstraint(TQBXBaseSession&,
                                           const TQBXConstraintDefForeignKeyAction&) {
  NotBuilt();
}
void TQBXTableData::RenameInForeignKeys(TQBXCursor*, const std::string&, const std::string&) {
  NotBuilt();
}
void TQBXTableData::FreeRecordBLOB(std::uint8_t*, std::int32_t) {}
void TQBXTableData::FreeRecordBLOBs(std::uint8_t*) {}
void TQBXTableData::FreeBLOBCopies(TQBXCursor&) {}
void TQBXTableData::MarkRecordBLOBs(bool, TQBXCursor&) {}
// The constant answer agrees with SetBLOBCopyMarker, which records nothing that could be reported
// here.
bool TQBXTableData::HasBLOBCopy(const std::uint8_t*, const TQBXFieldDef&) { return false; }
void TQBXTableData::SetBLOBCopyMarker(bool, std::uint8_t*, const TQBXFieldDef&) {}

}  // namespace qbx
