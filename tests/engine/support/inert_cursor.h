// A cursor whose every operation does nothing and answers the empty value
// (false, 0, none), but for SetRange, which keeps the range as every cursor
// does. Test doubles derive from it and override only what their tests use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"

namespace qbx::testing_support {

// Stubs out the cursor interface so that a test double can be created without a table, storage or
// locks behind it. Methods with a result return a value-initialised one, and the others have empty
// bodies, so no call changes the cursor's state or depends on an earlier call. Arguments are
// ignored, including output parameters and pointers, which may therefore be null. UnlockedCursor
// builds on this and changes just the answers of the Try lock methods, for code that must get past
// locking before it reaches the behaviour under test.
class InertCursor : public TQBXCursor {
 public:
  void CreateTable(TQBXFieldDefs&, TQBXIndexDefs&, TQBXConstraintDefs&) override {}
  void DeleteTable(bool) override {}
  void EmptyTable() override {}
  void RenameTable(const std::string&) override {}
  // The string passed by reference is left as the caller had it, so false comes with no text of
  // explanation.
  bool RepairTable(std::string&, TQBXBaseSession*) override { return {}; }
  void AddForeignKey(const TQBXConstraintDefForeignKey&) override {}
  void DeleteConstraint(const std::string&, const TQBXDeleteConstraintOptions&) override {}
  void LoadTableFromStream(TQBXStream&) override {}
  void SaveTableToStream(TQBXStream&, bool, std::int32_t, std::int32_t) override {}
  std::string GetSQLScript(const TQBXSQLScriptOptions& /*options*/) override { return {}; }
  void InitFieldDefs() override {}
  void OpenTable(TQBXFieldDefs*, TQBXIndexDefs*, TQBXConstraintDefs*) override {}
  void CloseTable() override {}
  void AddIndex(const TQBXIndexDef&) override {}
  void DeleteIndex(const std::string&) override {}
  void DeleteAllIndexes() override {}
  std::string FindIndexForFields(const std::vector<std::string>&, const std::vector<std::string>&,
                                 const std::vector<std::string>&) override {
    // An empty name, whatever fields are asked for.
    return {};
  }
  bool BookmarkValid() override { return {}; }
  std::int64_t GetRecordCount() override { return {}; }
  // The result is the code whose value is 0, and the position, the BOF and EOF flags and the
  // record buffer stay untouched. A double whose records are read must override this, as
  // TableCursor does.
  std::uint8_t GetRecord(std::uint8_t) override { return {}; }
  void SetRecNo(std::int64_t) override {}
  std::int64_t GetRecNo() override { return {}; }
  void BeginInsert() override {}
  void BeginEdit() override {}
  void CancelEdit(bool) override {}
  void PostRecord(bool) override {}
  void DeleteRecord() override {}
  std::int32_t DeleteRecords() override { return {}; }
  std::int32_t UpdateRecords(const std::vector<std::string>&, std::uint8_t,
                             const TQBXBulkUpdateValues&) override {
    // Reports zero records changed; the update values are not evaluated.
    return {};
  }
  void ClearRecordBitmap() override {}
  void SetProjection(const std::vector<std::string>&, const std::vector<std::string>&) override {}
  void SetFilter(const std::string&, bool, bool) override {}
  void ClearFilter() override {}
  bool Locate(const std::string&, const std::vector<const TQBXVariant*>&, bool, bool) override {
    // Reports no match and leaves the cursor where it was.
    return {};
  }
  bool GotoKey(SearchCondition) override { return {}; }
  void CancelRange() override {}
  // The shared pointer is taken by value and dropped on return, so the cursor does not keep the
  // expression alive.
  void SetFilterExpression(std::shared_ptr<TQBXExpression>) override {}
  // Yields a null stream, so a caller must not use the result without a check.
  TQBXStream* OpenBlob(bool, std::int32_t n, std::int32_t) override { return {}; }
  void CloseBlob(std::int32_t) override {}
  void FreeBlobs(bool) override {}
  // Stays 0 even after SetAutoIncValue, which discards its value: setting 5 and reading back gives
  // 0.
  std::int64_t GetLastAutoIncValue(std::int32_t) override { return {}; }
  void SetAutoIncValue(std::int32_t, std::int64_t) override {}
  void BeginRead() override {}
  void EndRead() override {}
  // The void lock methods return at once without recording anything, so they exclude no other
  // cursor.
  void LockTableShared(std::int32_t) override {}
  void UnlockTableShared(std::int32_t) override {}
  void LockTableIRW(std::int32_t) override {}
  void UnlockTableIRW(std::int32_t) override {}
  void LockTableRW(std::int32_t) override {}
  void UnlockTableRW(std::int32_t) override {}
  // False tells the caller that the lock was refused. Code that needs a granted lock to go on
  // should be tested with UnlockedCursor instead.
  bool TryLockTableShared() override { return {}; }
  bool TryUnlockTableShared() override { return {}; }
  bool TryLockTableIRW() override { return {}; }
  bool TryUnlockTableIRW() override { return {}; }
  bool TryLockTableRW() override { return {}; }
  bool TryUnlockTableRW() override { return {}; }
};

// An inert cursor whose every table lock is granted at once.
class UnlockedCursor : public InertCursor {
 public:
  // The answers are constants and no lock is counted: two cursors can both be granted the RW lock
  // on one table, and an unlock succeeds without a lock before it. Tests of contention or of
  // balanced locking need another double.
  bool TryLockTableShared() override { return true; }
  bool TryUnlockTableShared() override { return true; }
  bool TryLockTableIRW() override { return true; }
  bool TryUnlockTableIRW() override { return true; }
  bool TryLockTableRW() override { return true; }
  bool TryUnlockTableRW() override { return true; }
};

}  // namespace qbx::testing_support
