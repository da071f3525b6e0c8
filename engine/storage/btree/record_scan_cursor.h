// TQBXRecordScanCursor: the cursor an index build reads a table through. It
// walks one record manager in storage order (GetRecord) in the session of
// the cursor that asked for the build; it is never attached to the table,
// so the table's cursor list and shared buffer stay as they are. The lock
// and read brackets do nothing (the build runs inside the table lock);
// every other cursor operation raises 11301.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"

namespace qbx {

class TQBXBaseRecordManager;

class TQBXRecordScanCursor : public TQBXCursor {
 public:
  // Stands at BOF with buffer sizes computed from a copy of fields; records
  // and session are borrowed (session may be null).
  TQBXRecordScanCursor(const TQBXFieldDefs& fields, TQBXBaseRecordManager& records,
                       TQBXBaseSession* session);

  // Reads into RecordBuffer (which the caller supplies) and moves.
  std::uint8_t GetRecord(std::uint8_t direction) override;

  void CreateTable(TQBXFieldDefs&, TQBXIndexDefs&, TQBXConstraintDefs&) override;
  void DeleteTable(bool) override;
  void EmptyTable() override;
  void RenameTable(const std::string&) override;
  bool RepairTable(std::string&, TQBXBaseSession*) override;
  void AddForeignKey(const TQBXConstraintDefForeignKey&) override;
  void DeleteConstraint(const std::string&, const TQBXDeleteConstraintOptions&) override;
  void LoadTableFromStream(TQBXStream&) override;
  void SaveTableToStream(TQBXStream&, bool, std::int32_t, std::int32_t) override;
  std::string GetSQLScript(const TQBXSQLScriptOptions& options) override;
  void InitFieldDefs() override;
  void OpenTable(TQBXFieldDefs*, TQBXIndexDefs*, TQBXConstraintDefs*) override;
  void CloseTable() override;
  void AddIndex(const TQBXIndexDef&) override;
  void DeleteIndex(const std::string&) override;
  void DeleteAllIndexes() override;
  std::string FindIndexForFields(const std::vector<std::string>&, const std::vector<std::string>&,
                                 const std::vector<std::string>&) override;
  bool BookmarkValid() override;
  std::int64_t GetRecordCount() override;
  void SetRecNo(std::int64_t) override;
  std::int64_t GetRecNo() override;
  void BeginInsert() override;
  void BeginEdit() override;
  void CancelEdit(bool) override;
  void PostRecord(bool) override;
  void DeleteRecord() override;
  std::int32_t DeleteRecords() override;
  std::int32_t UpdateRecords(const std::vector<std::string>&, std::uint8_t,
                             const TQBXBulkUpdateValues&) override;
  void ClearRecordBitmap() override;
  void SetProjection(const std::vector<std::string>&, const std::vector<std::string>&) override;
  void SetFilter(const std::string&, bool, bool) override;
  void ClearFilter() override;
  bool Locate(const std::string&, const std::vector<const TQBXVariant*>&, bool, bool) override;
  bool GotoKey(SearchCondition) override;
  void CancelRange() override;
  void SetRange(const std::uint8_t*, const std::uint8_t*, bool, bool, std::int32_t,
                std::int32_t) override;
  void SetFilterExpression(std::shared_ptr<TQBXExpression>) override;
  TQBXStream* OpenBlob(bool, std::int32_t, std::int32_t) override;
  void CloseBlob(std::int32_t) override;
  void FreeBlobs(bool) override;
  std::int64_t GetLastAutoIncValue(std::int32_t) override;
  void SetAutoIncValue(std::int32_t, std::int64_t) override;
  void BeginRead() override;
  void EndRead() override;
  void LockTableShared(std::int32_t) override;
  void UnlockTableShared(std::int32_t) override;
  void LockTableIRW(std::int32_t) override;
  void UnlockTableIRW(std::int32_t) override;
  void LockTableRW(std::int32_t) override;
  void UnlockTableRW(std::int32_t) override;
  bool TryLockTableShared() override;
  bool TryUnlockTableShared() override;
  bool TryLockTableIRW() override;
  bool TryUnlockTableIRW() override;
  bool TryLockTableRW() override;
  bool TryUnlockTableRW() override;

 private:
  TQBXBaseRecordManager& records_;  // borrowed: the table's store
};

}  // namespace qbx
