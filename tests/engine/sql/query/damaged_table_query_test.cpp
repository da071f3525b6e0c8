// Queries on a database file in which one table's index was damaged after
// the engine wrote it: each statement on that table fails with the
// engine's error (never a crash, and never an answer with rows silently
// missing), the file's other table answers as before, and the database
// closes cleanly after the failed opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/sql/query/query.h"
#include "engine/storage/disk/file_header.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx {
namespace {

using Rows = std::vector<std::string>;

constexpr std::int32_t kRows = 24;
// The page size a database component creates its file with.
constexpr std::size_t kPageSize = 4096;
// Root-leaf header fields (btree_page.h) that tell the damaged index's page.
constexpr std::size_t kRootFlagOffset = 0;
constexpr std::size_t kLeafFlagOffset = 1;
constexpr std::size_t kKeySizeOffset = 12;
constexpr std::size_t kCountOffset = 14;
constexpr std::uint16_t kIntegerKeySize = 5;

std::uint16_t UInt16At(const std::vector<std::uint8_t>& image, std::size_t at) {
  std::uint16_t value;
  std::memcpy(&value, &image[at], 2);
  return value;
}

// Where the header of the only root leaf with count entries of an INTEGER
// key (stored in at most its 5 bytes: leaf keys may be narrowed) starts; 0
// when there is none.
std::size_t FindRootLeaf(const std::vector<std::uint8_t>& image, std::uint16_t count) {
  std::size_t found = 0;
  for (std::size_t at = TQBXFileHeader::kPrefixSize; at + kPageSize <= image.size(); at += kPageSize) {
    if (image[at + kRootFlagOffset] == 1 && image[at + kLeafFlagOffset] == 1 &&
        UInt16At(image, at + kKeySizeOffset) <= kIntegerKeySize && UInt16At(image, at + kCountOffset) == count) {
      if (found != 0) return 0;
      found = at;
    }
  }
  return found;
}

// Disk page header fields (disk_page_header.h) that tell a table's row page.
constexpr std::size_t kPageTypeOffset = 8;
constexpr std::size_t kOwnerOffset = 22;
constexpr std::uint16_t kRowsPageType = 12;

// Where the row page of the table created first (the lowest table ID)
// starts; 0 when there is none.
std::size_t FindFirstTablesRowPage(const std::vector<std::uint8_t>& image) {
  std::size_t found = 0;
  std::int32_t owner = 0;
  for (std::size_t at = TQBXFileHeader::kPrefixSize; at + kPageSize <= image.size(); at += kPageSize) {
    if (std::memcmp(&image[at], "QBSP", 4) != 0 || UInt16At(image, at + kPageTypeOffset) != kRowsPageType) continue;
    const std::int32_t page_owner = test::Int32At(image, at + kOwnerOffset);
    if (found == 0 || page_owner < owner) {
      found = at;
      owner = page_owner;
    }
  }
  return found;
}

class DamagedTableQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    {
      TQBXDatabase database;
      Connect(database);
      database.CreateDatabase();
      database.Open();
      TQBXQuery query;
      Prepare(query);
      Exec(query, "CREATE TABLE u (id INTEGER PRIMARY KEY, name VARCHAR(20))");
      for (int id = 1; id <= kRows; ++id) {
        Exec(query, "INSERT INTO u VALUES (" + std::to_string(id) + ", 'p" + std::to_string(id) + "')");
      }
      Exec(query, "CREATE TABLE v (id INTEGER PRIMARY KEY, name VARCHAR(20))");
      Exec(query, "INSERT INTO v VALUES (7, 'seven')");
      database.Close();
    }
    pristine_ = test::ReadWholeFile(Path());
    root_ = FindRootLeaf(pristine_, kRows);
    ASSERT_NE(root_, 0u) << "no single root leaf of " << kRows << " entries";
    rows_ = FindFirstTablesRowPage(pristine_);
    ASSERT_NE(rows_, 0u) << "no row page";
  }

  std::string Path() const { return folder_.path() + "/damaged.qbd"; }
  void Connect(TQBXDatabase& database) const {
    database.SetDatabaseName("DB");
    database.SetDatabaseFileName(Path());
  }
  static void Prepare(TQBXQuery& query) {
    query.ParamCheck = false;
    query.SetDatabaseName("DB");
  }
  static void Exec(TQBXQuery& query, const std::string& sql) {
    query.SetSQLText(sql);
    query.ExecSQL();
  }
  // The result's rows as "a|b", or "!<code>" when the statement failed.
  static Rows Run(TQBXQuery& query, const std::string& sql) {
    Rows rows;
    try {
      query.SetSQLText(sql);
      query.Open();
      host::TFields& fields = query.Fields();
      for (query.First(); !query.Eof(); query.Next()) {
        std::string row;
        for (int i = 0; i < fields.Count(); ++i) row += (i > 0 ? "|" : "") + fields[i]->AsString();
        rows.push_back(row);
      }
      query.Close();
    } catch (const EQBXException& error) {
      try {
        query.Close();
      } catch (...) {
        // The statement's own error is the answer.
      }
      return {"!" + std::to_string(error.NativeError())};
    }
    return rows;
  }

  test::ScratchFolder folder_;
  std::vector<std::uint8_t> pristine_;
  std::size_t root_ = 0;  // file offset of u's primary-index root
  std::size_t rows_ = 0;  // file offset of u's row page
};

TEST_F(DamagedTableQueryTest, StatementsOnTheDamagedTableFailAndTheOtherTableAnswers) {
  // The SQL layer reports a table it cannot open or read as such (10303);
  // the damage's own error is the cause.
  const Rows refused{"!10303"};
  const struct {
    const char* what;
    std::size_t at;  // in the file
    std::uint16_t value;
  } damages[] = {
      {"index entry count beyond the page", root_ + kCountOffset, 0xFFFF},
      {"index entry count 0 under 24 rows", root_ + kCountOffset, 0},
      {"index key size not the index's", root_ + kKeySizeOffset, 200},
      {"index leaf flag neither 0 nor 1", root_ + kLeafFlagOffset, 0x0102},
      // The table opens; its first row read fails.
      {"row page of another type", rows_ + kPageTypeOffset, 99},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<std::uint8_t> image = pristine_;
    std::memcpy(&image[damage.at], &damage.value, 2);
    test::WriteWholeFile(Path(), image);
    TQBXDatabase database;
    Connect(database);
    database.Open();
    {
      TQBXQuery query;
      Prepare(query);
      EXPECT_EQ(Run(query, "SELECT * FROM u"), refused);
      EXPECT_EQ(Run(query, "SELECT name FROM u WHERE id > 0"), refused);
      EXPECT_EQ(Run(query, "SELECT name FROM v WHERE id = 7"), Rows{"seven"});
      EXPECT_EQ(Run(query, "SELECT COUNT(*) FROM v"), Rows{"1"});
    }
    // Under the sanitizers: the datasets of the failed opens are gone and
    // must not be on the database's list any more.
    database.Close();
  }
}

}  // namespace
}  // namespace qbx
