// Fuzz target: a database file and the rollback journal beside it, as a
// writer that died inside a write unit leaves them. The input is a 4-byte
// little-endian length L, L bytes of database file, then the journal. The
// file is opened read-only (which must refuse or ignore the journal, never
// change the file) and then read-write (which puts a journal that proves
// itself back, or drops it). Besides the sanitizers' findings, a file that
// ends larger than the database and the journal together is a finding: no
// journal can save more than it holds.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/rollback_journal.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "tests/engine/support/commit_generations.h"
#include "tests/engine/support/disk_test_support.h"

using namespace qbx;

namespace {

constexpr std::size_t kLengthBytes = 4;

std::int64_t FileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

void OpenAndClose(const std::string& path, bool read_only) {
  fuzzing::ReadRefusingDamage([&] {
    TQBXDiskPageManager pages(test::QuickLockParams());
    bool open_read_only = read_only;
    pages.OpenDatabaseFile(path, open_read_only, false, false);
    pages.ReadHeader();
    pages.CloseDatabaseFile();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kLengthBytes) return 0;
  std::uint32_t database_length = 0;
  std::memcpy(&database_length, data, kLengthBytes);
  if (database_length > size - kLengthBytes) return 0;
  const std::uint8_t* database = data + kLengthBytes;
  const std::uint8_t* journal = database + database_length;
  const std::size_t journal_length = size - kLengthBytes - database_length;

  fuzzing::ScratchFile file("rollback_journal_fuzz", ".qbs");
  const std::string journal_path = TQBXRollbackJournal::PathFor(file.Path());
  test::WriteWholeFile(file.Path(), std::vector<std::uint8_t>(database, journal));
  test::WriteWholeFile(journal_path, std::vector<std::uint8_t>(journal, journal + journal_length));
  const std::int64_t largest = static_cast<std::int64_t>(database_length + journal_length);
  OpenAndClose(file.Path(), true);
  if (FileSize(file.Path()) != database_length) std::abort();  // a read-only open changed the file
  OpenAndClose(file.Path(), false);
  if (FileSize(file.Path()) > largest) std::abort();
  platform::RemoveFile(journal_path);
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  fuzzing::ScratchFile file("rollback_journal_seed", ".qbs");
  test::CreateDatabase(file.Path(), 512, 4);
  auto pages = test::OpenDatabase(file.Path());
  test::CommitGenerations::Create(*pages);
  // Generations 2 to 4 in units whose journals are caught while they run:
  // pages changed, the file grown, and (generation 3) its tail cut again.
  for (int generation = 2; generation <= 4; ++generation) {
    if (!pages->LockStateForWrite()) std::abort();
    test::CommitGenerations::CommitNext(*pages);
    const std::vector<std::uint8_t> database = test::ReadWholeFile(file.Path());
    const std::vector<std::uint8_t> journal =
        test::ReadWholeFile(TQBXRollbackJournal::PathFor(file.Path()));
    if (!pages->UnlockStateForWrite()) std::abort();
    std::vector<std::uint8_t> seed(kLengthBytes);
    const auto length = static_cast<std::uint32_t>(database.size());
    std::memcpy(seed.data(), &length, kLengthBytes);
    seed.insert(seed.end(), database.begin(), database.end());
    seed.insert(seed.end(), journal.begin(), journal.end());
    seeds.Add("unit_of_generation_" + std::to_string(generation), seed);
  }
  pages->CloseDatabaseFile();
}
