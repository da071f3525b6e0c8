// Helpers for the disk engine's tests: a scratch database file, raw views of
// its bytes, and lock parameters that never make a test wait.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/rollback_journal.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::test {

// Three tries and no sleep between them.
inline TQBXLockParams QuickLockParams() { return TQBXLockParams{3, 0}; }

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether a journal that would be rolled back lies at journal_path: a
// handle keeps an ended one, its header cleared, between its write units.
inline bool LiveJournalAt(const std::string& journal_path) {
  const auto journal = ReadWholeFile(journal_path);
  return journal.size() >= 4 && std::memcmp(journal.data(), TQBXRollbackJournal::kSignature, 4) == 0;
}

inline std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

inline void PutInt32At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// A new database file, closed again: the bytes CreateDatabaseFile leaves,
// encrypted as crypto says.
inline void CreateDatabase(const std::string& path, std::uint16_t page_size = 4096,
                           std::uint16_t extent_page_count = 8,
                           const TQBXCryptoInfo& crypto = {}) {
  TQBXDiskPageManager manager(QuickLockParams());
  manager.SetCryptoInfo(crypto);
  manager.CreateDatabaseFile(path, page_size, extent_page_count);
  manager.CloseDatabaseFile();
}

// A page manager over an existing database file, opened shared read-write
// with the password or key of crypto.
inline std::unique_ptr<TQBXDiskPageManager> OpenDatabase(const std::string& path,
                                                         bool exclusive = false,
                                                         const TQBXCryptoInfo& crypto = {}) {
  auto manager = std::make_unique<TQBXDiskPageManager>(QuickLockParams());
  manager->SetCryptoInfo(crypto);
  bool read_only = false;
  manager->OpenDatabaseFile(path, read_only, false, exclusive);
  return manager;
}

}  // namespace qbx::test
