// A table object whose storage does nothing and answers the empty value
// (false, 0, none, no foreign key broken). Test doubles derive from it, give
// it an index engine and override only what their tests use; each calls
// FreeManagers in its own destructor, while its index engine still lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/tables/table_data.h"

namespace qbx::testing_support {

class InertTableData : public TQBXTableData {
 public:
  using TQBXTableData::TQBXTableData;

  std::unique_ptr<TQBXCursor> NewScanCursor(TQBXCursor&) override { return nullptr; }
  TQBXPageManager* GetPageManager() override { return nullptr; }
  void CreateRecordManager(std::int32_t) override {}
  void CreateTable(TQBXCursor*, TQBXFieldDefs&, TQBXIndexDefs&, TQBXConstraintDefs&) override {}
  std::int64_t RecordIDFromPosition(const TQBXRecordID&) override { return 0; }
  TQBXRecordID PositionFromRecordID(std::int64_t) override { return {}; }
  int ComparePositions(const TQBXRecordID&, const TQBXRecordID&) override { return 0; }
  void SetPhysicalRecNo(TQBXCursor&, std::int64_t) override {}
  std::int64_t GetPhysicalRecNo(TQBXCursor&) override { return 0; }
  std::int64_t GetTableRecordCount() override { return 0; }
  bool InsertRecord(TQBXCursor&) override { return false; }
  bool UpdateRecord(TQBXCursor&) override { return false; }
  bool DeleteRecord(TQBXCursor&) override { return false; }
  std::unique_ptr<TQBXStream> OpenBLOBStream(TQBXCursor&, bool, std::int32_t, std::int32_t) override {
    return nullptr;
  }
  void WriteBLOBToRecord(TQBXCursor&, std::int32_t, TQBXStream&) override {}
  bool ForeignKeyViolated(TQBXCursor*, const TQBXConstraintDefForeignKey&) override { return false; }

 protected:
  void RenameInForeignKeys(TQBXCursor*, const std::string&, const std::string&) override {}
};

}  // namespace qbx::testing_support
