// Which registry entry a local session reaches: disk files by identity,
// whatever their spelling; "MEMORY" and "TEMP" only by database name.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/memory/memory_database_data.h"
#include "engine/storage/temporary/temporary_database_data.h"
#include "tests/engine/dataset/session/local_session_test_support.h"

namespace qbx::session_testing {
namespace {

// Two spellings of database files; the files named in `files` are made first.
struct SpellingCase {
  // Doubles as the suffix of the test name, so it must be unique within the suite and hold only
  // letters, digits or underscores.
  const char* label;
  // Has to include "a.qbd" in each case, because the test body links to that file and creating the
  // hard link throws when it is missing.
  std::vector<std::string> files;
  std::string first;   // relative to the scratch folder unless absolute
  std::string second;
  // True when both names must reach one registry entry, false when each must get its own.
  bool one_database;
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// SpellingCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.label; }

class RegistrySpellingTest : public LocalSessionTest,
                             public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(RegistrySpellingTest, SpellingsOfOneFileShareOneEntry) {
  const SpellingCase& c = GetParam();
  // "./sub/../a.qbd" is resolved by walking into "sub" and back, so the folder has to exist.
  std::filesystem::create_directory("sub");
  for (const std::string& file : c.files) CreateFile(file);
  // Both links need the files made above. A hard link has no target path to follow back to
  // "a.qbd", so comparing resolved paths would not match it; only the identity of the file does.
  std::filesystem::create_symlink(Path("a.qbd"), "link.qbd");
  std::filesystem::create_hard_link("a.qbd", "hard.qbd");
  const auto name = [this](const std::string& n) { return n.starts_with("@") ? Path(n.substr(1)) : n; };

  auto first = Connected(name(c.first));
  auto second = Connected(name(c.second));
  EXPECT_EQ(first->GetDatabaseData() == second->GetDatabaseData(), c.one_database);
  // Counting entries complements the pointer check: "a.qbd" with "@a.qbd" must give 1, "a.qbd"
  // with "b.qbd" must give 2.
  EXPECT_EQ(DiskEntryCount(), c.one_database ? 1u : 2u);
  if (c.one_database) { EXPECT_NE(first->SessionID, second->SessionID); }
  // Destroying the sessions here, not at the end of the scope, lets the test check that the last
  // one to go takes the entry with it.
  second.reset();
  first.reset();
  EXPECT_EQ(DiskEntryCount(), 0u);
}

// "@x" is the absolute path of x in the scratch folder.
INSTANTIATE_TEST_SUITE_P(
    Spellings, RegistrySpellingTest,
    ::testing::Values(
        SpellingCase{"SameName", {"a.qbd"}, "a.qbd", "a.qbd", true},
        SpellingCase{"RelativeAndAbsolute", {"a.qbd"}, "a.qbd", "@a.qbd", true},
        SpellingCase{"DotSegments", {"a.qbd"}, "./sub/../a.qbd", "@a.qbd", true},
        SpellingCase{"Symlink", {"a.qbd"}, "link.qbd", "a.qbd", true},
        SpellingCase{"HardLink", {"a.qbd"}, "hard.qbd", "@a.qbd", true},
        SpellingCase{"OtherFile", {"a.qbd", "b.qbd"}, "a.qbd", "b.qbd", false},
        SpellingCase{"LetterCaseIsAnotherFile", {"a.qbd", "A.qbd"}, "a.qbd", "A.qbd", false}),
    [](const ::testing::TestParamInfo<SpellingCase>& info) { return info.param.label; });

enum class Reached { kMemory, kTemporary, kDisk };

struct NameCase {
  const char* label;
  std::string database_name;
  std::string file_name;  // made as a database file when the case reaches a disk
  Reached reached;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class RegistryNameTest : public LocalSessionTest,
                         public ::testing::WithParamInterface<NameCase> {};

TEST_P(RegistryNameTest, OnlyTheDatabaseNameChoosesMemoryOrTemp) {
  const NameCase& c = GetParam();
  // "MemoryIgnoresFile" names "x.qbd" but never creates it, so its connection succeeds only if the
  // file name plays no part.
  if (c.reached == Reached::kDisk) CreateFile(c.file_name);
  auto session = Connected(c.file_name, c.database_name);
  TQBXDatabaseData* database = session->GetDatabaseData();
  switch (c.reached) {
    case Reached::kMemory:
      EXPECT_EQ(database, &MemoryDatabase());
      EXPECT_EQ(session->SessionID, 0);
      break;
    case Reached::kTemporary:
      EXPECT_EQ(database, &TemporaryDatabase());
      break;
    case Reached::kDisk:
      // An assertion that stops the test, since the name and count checks below mean nothing for
      // another kind of database.
      ASSERT_NE(dynamic_cast<TQBXDiskDatabaseData*>(database), nullptr);
      // A disk database goes by its file name, not the session's database name: with "DB" and
      // "memory" this must be "memory".
      EXPECT_EQ(database->DatabaseName(), c.file_name);
      EXPECT_EQ(DiskEntryCount(), 1u);
      break;
  }
  session.reset();
  EXPECT_EQ(DiskEntryCount(), 0u);
  // The process-wide databases stay whatever their sessions do.
  EXPECT_TRUE(DatabaseDataList().Contains(&MemoryDatabase()) || c.reached != Reached::kMemory);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RegistryNameTest,
    ::testing::Values(NameCase{"Memory", "MEMORY", "", Reached::kMemory},
                      NameCase{"Temp", "TEMP", "", Reached::kTemporary},
                      NameCase{"MemoryIgnoresFile", "MEMORY", "x.qbd", Reached::kMemory},
                      NameCase{"LowerCaseNameIsNotSpecial", "memory", "db.qbd", Reached::kDisk},
                      NameCase{"FileCalledMemory", "DB", "memory", Reached::kDisk},
                      NameCase{"FileCalledUpperMemory", "DB", "MEMORY", Reached::kDisk},
                      NameCase{"FileCalledTemp", "DB", "temp", Reached::kDisk},
                      NameCase{"FileCalledTempWithTempName", "Temp", "TEMP", Reached::kDisk}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

}  // namespace
}  // namespace qbx::session_testing
