// A session whose every operation does nothing and answers the empty value
// (false, 0, none). Test doubles derive from it and override only what their
// tests use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/cursor/session.h"

namespace qbx::testing_support {

class InertSession : public TQBXBaseSession {
 public:
  bool GetConnected() override { return false; }
  void SetConnected(bool) override {}
  void FlushBuffers() override {}
  double GetFormatVersion() override { return 0; }
  std::int64_t GetPageCount() override { return 0; }
  std::int64_t GetFreePageCount() override { return 0; }
  bool IsEncrypted() override { return false; }
  bool HasPassword() override { return false; }
  bool CheckPassword() override { return true; }
  bool DatabaseFileExists() override { return false; }
  void GetTableNames(std::vector<std::string>&) override {}
  bool TableExists(const std::string&) override { return false; }
  void AppendDatabaseToFile(const std::string&, const std::string&) override {}
  void RemoveDatabaseFromFile() override {}
  bool IsDatabaseFile() override { return false; }
  bool InTransaction() override { return false; }
  void StartTransaction() override {}
  void Commit(bool) override {}
  void Rollback() override {}
};

}  // namespace qbx::testing_support
