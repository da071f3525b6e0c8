// The storage engines a test body runs on: each test engine is a database
// of the test's own (a memory database, a disk database file in a scratch
// folder) and connects sessions to it. Parametrized tests take an
// EngineKind and name their instances after it.
#pragma once

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/memory/memory_database_data.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx::engine_testing {

class TestEngine {
 public:
  virtual ~TestEngine() = default;
  virtual TQBXDatabaseData& Database() = 0;
  // Whether the engine's tables are opened as in-memory tables.
  virtual bool InMemory() const = 0;
  virtual std::unique_ptr<EngineTestSession> Connect() = 0;
};

class MemoryTestEngine : public TestEngine {
 public:
  TQBXDatabaseData& Database() override { return database_; }
  bool InMemory() const override { return true; }
  std::unique_ptr<EngineTestSession> Connect() override {
    return std::make_unique<EngineTestSession>(database_);
  }

 private:
  TQBXMemoryDatabaseData database_;
};

class DiskTestEngine : public TestEngine {
 public:
  TQBXDatabaseData& Database() override { return file_.Database(); }
  bool InMemory() const override { return false; }
  std::unique_ptr<EngineTestSession> Connect() override {
    return disk_testing::Connect(file_.Database());
  }

 private:
  disk_testing::DiskDatabaseFile file_;
};

struct EngineKind {
  std::string name;
  std::function<std::unique_ptr<TestEngine>()> make;
};

inline std::vector<EngineKind> AllEngines() {
  return {
      {"Memory", [] { return std::make_unique<MemoryTestEngine>(); }},
      {"Disk", [] { return std::make_unique<DiskTestEngine>(); }},
  };
}

inline void PrintTo(const EngineKind& kind, std::ostream* out) { *out << kind.name; }

inline std::string EngineName(const ::testing::TestParamInfo<EngineKind>& info) {
  return info.param.name;
}

}  // namespace qbx::engine_testing
