// Helpers for the tests of disk tables and the disk database: a database
// file in a scratch folder, its database object, and sessions connected with
// lock settings that never make a test wait long.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/storage/disk/tables/disk_database_data.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::disk_testing {

using engine_testing::EngineTestSession;

struct FileSettings {
  std::int32_t slots = 8;
  std::int32_t page_size = 4096;
  std::int32_t extent_page_count = 8;
  TQBXCryptoInfo crypto{};  // the cipher and key the file is created with
};

// The lock settings of every test session: a few tries, 1 ms apart.
inline void QuickLocks(TQBXBaseSession& session) {
  session.RetryCount = 3;
  session.Delay = 1;
  session.RandomSearchRetryCount = 3;
}

// Two processes contend for the Tables and table locks: enough tries to
// outlast the other's operation.
inline void PatientLocks(TQBXBaseSession& session) {
  session.RetryCount = 200;
  session.Delay = 5;
}

// A session of the test's own, connected to database for its lifetime.
inline std::unique_ptr<EngineTestSession> Connect(
    TQBXDatabaseData& database, const std::function<void(TQBXBaseSession&)>& more = nullptr) {
  return std::make_unique<EngineTestSession>(database, [&more](TQBXBaseSession& session) {
    QuickLocks(session);
    if (more) more(session);
  });
}

// A database file created in a scratch folder, and the database object of
// the process for it (closed until a session connects).
class DiskDatabaseFile {
 public:
  explicit DiskDatabaseFile(const FileSettings& settings = {}, const std::string& name = "test.qbd")
      : path_(folder_.path() + "/" + name) {
    Create(settings);
    Reopen();
  }

  // A new database object for the file (as after the process's last
  // session disconnected and the object was freed).
  TQBXDiskDatabaseData& Reopen() {
    database_ = std::make_unique<TQBXDiskDatabaseData>(path_, TQBXCryptoInfo{},
                                                       [](std::int32_t) {});
    return *database_;
  }
  TQBXDiskDatabaseData& Database() { return *database_; }
  const std::string& Path() const { return path_; }
  std::string Folder() const { return folder_.path(); }

 private:
  void Create(const FileSettings& settings) {
    TQBXDiskDatabaseData creator(path_, TQBXCryptoInfo{});
    testing_support::InertSession session;
    QuickLocks(session);
    session.MaxSessionCount = settings.slots;
    session.PageSize = settings.page_size;
    session.ExtentPageCount = settings.extent_page_count;
    session.CryptoInfo = settings.crypto;
    creator.CreateDatabase(session);
  }

  test::ScratchFolder folder_;
  std::string path_;
  std::unique_ptr<TQBXDiskDatabaseData> database_;
};

}  // namespace qbx::disk_testing
