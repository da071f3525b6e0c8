// Local sessions on database files in a scratch folder that is the working
// folder for the test, so relative names stay inside it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/tables/database_data.h"
#include "engine/dataset/cursor/local_cursor_registration.h"
#include "engine/dataset/session/local_session.h"
#include "engine/storage/disk/tables/disk_database_data.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::session_testing {

// The disk databases the process's registry holds.
inline std::size_t DiskEntryCount() {
  std::size_t count = 0;
  for (TQBXDatabaseData* database : DatabaseDataList().Items()) {
    if (dynamic_cast<TQBXDiskDatabaseData*>(database) != nullptr) ++count;
  }
  return count;
}

// Creates table T (ID, Name varchar 20, Data BLOB) with a primary index on
// ID through the cursor and opens it.
inline void CreateTable(local_cursor_testing::TestLocalCursor& cursor) {
  TQBXFieldDefs fields;
  engine_testing::AddField(fields, "ID", kAdvInteger);
  engine_testing::AddField(fields, "Name", kAdvVarchar, 20);
  engine_testing::AddField(fields, "Data", kAdvBlob).BlobBlockSize = 64;
  TQBXIndexDefs indexes;
  TQBXIndexDef& by_id = indexes.AddIndexDef();
  by_id.Name = "ByID";
  by_id.Primary = by_id.Unique = true;
  by_id.Columns.push_back({"ID", false, false});
  TQBXConstraintDefs constraints;
  cursor.CreateTable(fields, indexes, constraints);
  cursor.Open();
}

class LocalSessionTest : public ::testing::Test {
 protected:
  LocalSessionTest() : previous_folder_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    RegisterLocalCursors();
  }
  ~LocalSessionTest() override {
    RegisterLocalCursorFactory(nullptr);
    std::filesystem::current_path(previous_folder_);
  }

  // A session (off) on the file, with small file settings and quick locks.
  static std::unique_ptr<TQBXLocalSession> NewSession(const std::string& file_name,
                                                      const std::string& database_name = "DB") {
    auto session = std::make_unique<TQBXLocalSession>();
    session->DatabaseName = database_name;
    session->DatabaseFileName = file_name;
    disk_testing::QuickLocks(*session);
    session->MaxSessionCount = 8;
    session->PageSize = 4096;
    session->ExtentPageCount = 8;
    return session;
  }
  // Creates the database file through a session of its own.
  static void CreateFile(const std::string& file_name) { NewSession(file_name)->CreateDatabase(); }
  // A connected session on the file.
  static std::unique_ptr<TQBXLocalSession> Connected(const std::string& file_name,
                                                     const std::string& database_name = "DB") {
    auto session = NewSession(file_name, database_name);
    session->SetConnected(true);
    return session;
  }
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

  test::ScratchFolder folder_;
  std::filesystem::path previous_folder_;
};

}  // namespace qbx::session_testing
