// Session and database components on database files in a scratch folder
// that is the working folder of the test, and a stand-in for a dataset that
// attaches to its database the way datasets do.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/transaction.h"
#include "engine/dataset/components/attached_dataset.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "dataset_base/component.h"
#include "dataset_base/database_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::components_testing {

// Opens through its session and attaches as a dataset does; closing
// detaches and releases the database through its session. Each
// disconnect the database asks for is logged with whether the database was
// still connected then.
class StandInDataSet : public host::TComponent, public TQBXAttachedDataSet {
 public:
  explicit StandInDataSet(std::string database_name, std::vector<std::string>* log = nullptr)
      : database_name_(std::move(database_name)), log_(log) {}
  ~StandInDataSet() override { Close(); }

  // Raises 11245 when the session finds nothing to open.
  void Open() {
    if (database_ != nullptr) return;
    TQBXSession& session = Sessions().GetSession(session_name_);
    database_ = session.OpenDatabase(database_name_, Owner());
    if (database_ == nullptr) {
      throw EQBXException::CreateFmt(11245, "Cannot open database '%s'", {database_name_});
    }
    database_->AttachDataSet(*this);
  }
  void Close() {
    if (database_ == nullptr) return;
    TQBXDatabase* database = std::exchange(database_, nullptr);
    database->DetachDataSet(*this);
    database->Session().CloseDatabase(*database);
  }
  bool Active() const { return database_ != nullptr; }
  TQBXDatabase* Database() const { return database_; }

  void Disconnect() override {
    if (log_ != nullptr) {
      log_->push_back("Disconnect " + Name() +
                      (database_ != nullptr && database_->Connected() ? " (connected)" : ""));
    }
    Close();
  }
  // A stand-in has no dataset object behind it; nothing here asks for one.
  TQBXDataSet& DataSet() override { throw std::logic_error("a stand-in has no TQBXDataSet"); }
  bool IsTable() const override { return true; }
  const std::string& DataSetSessionName() const override { return session_name_; }
  void SetDataSetSessionName(const std::string& name) override { session_name_ = name; }

 private:
  std::string database_name_;
  std::string session_name_;
  std::vector<std::string>* log_;     // borrowed; may be null
  TQBXDatabase* database_ = nullptr;  // attached database; null while closed
};

// The text of the host database error the action raised; empty when none.
inline std::string HostError(const std::function<void()>& action) {
  try {
    action();
  } catch (const host::DatabaseError& error) {
    return error.what();
  }
  return {};
}

class ComponentsTest : public ::testing::Test {
 protected:
  ComponentsTest() : previous_folder_(std::filesystem::current_path()) {
    StartEngine();
    std::filesystem::current_path(folder_.path());
  }
  ~ComponentsTest() override { std::filesystem::current_path(previous_folder_); }

 public:
  // A closed database component of the default session on the file, with
  // locks that never make a test wait long and small new files.
  static std::unique_ptr<TQBXDatabase> NewDatabase(const std::string& database_name,
                                                   const std::string& file_name) {
    auto database = std::make_unique<TQBXDatabase>();
    database->SetDatabaseName(database_name);
    database->SetDatabaseFileName(file_name);
    database->LockParams().SetRetryCount(3);
    database->LockParams().SetDelay(1);
    database->Options().SetMaxSessionCount(8);
    return database;
  }
  // Creates the database file through a component of its own.
  static void CreateFile(const std::string& file_name) {
    NewDatabase("Creator", file_name)->CreateDatabase();
  }
  static TQBXSession& DefaultSession() { return Sessions().GetSession(""); }

 protected:
  test::ScratchFolder folder_;
  std::filesystem::path previous_folder_;
};

}  // namespace qbx::components_testing
