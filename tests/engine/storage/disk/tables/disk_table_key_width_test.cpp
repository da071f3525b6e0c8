// Index keys stored at their full width and narrowed: a file of the earlier
// format version (every index entry at the key's full width, written by the
// engine before narrowed keys existed and kept here as a fixture) opens,
// reads and takes changes in its own format; a new file stores its leaf
// keys narrowed and reads the same rows in the same orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/storage/btree/btree_page.h"
#include "engine/storage/disk/file_header.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/support/source_folder.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;
using engine_testing::AddField;
using engine_testing::EngineTestSession;

constexpr std::int32_t kPageSize = 512;
constexpr std::int64_t kFixtureRows = 300;

// ID integer primary key, NAME varchar(20) and SCORE integer (nullable),
// each with an index: enough rows on 512-byte pages for nodes over leaves.
void CreateKeyTable(EngineTestSession& session) {
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "NAME", kAdvVarchar, 20);
  AddField(fields, "SCORE", kAdvInteger);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  disk_testing::AddIdPrimaryKey("keys", indexes, constraints);
  TQBXIndexDef& name = indexes.AddIndexDef();
  name.Name = "INAME";
  name.Columns.push_back(TQBXIndexColumn{"NAME"});
  TQBXIndexDef& score = indexes.AddIndexDef();
  score.Name = "ISCORE";
  score.Columns.push_back(TQBXIndexColumn{"SCORE"});
  EngineTestCursor(session, "keys").CreateTable(fields, indexes, constraints);
}

// Row n: names of every length up to the full 20, scores that are NULL,
// zero, small, negative and wide.
std::string NameOf(std::int64_t n) { return std::string(1 + n % 20, static_cast<char>('a' + n % 26)) + std::to_string(n % 7); }
bool ScoreIsNull(std::int64_t n) { return n % 11 == 0; }
std::int64_t ScoreOf(std::int64_t n) {
  switch (n % 5) {
    case 0: return 0;
    case 1: return n % 13;
    case 2: return -n;
    case 3: return n * 100'003;
    default: return 70'000 + n;
  }
}

void InsertRow(EngineTestCursor& cursor, std::int64_t n) {
  cursor.BeginInsert();
  cursor.SetInt("ID", n);
  cursor.SetText("NAME", NameOf(n).substr(0, 20));
  if (ScoreIsNull(n)) {
    cursor.SetNull("SCORE");
  } else {
    cursor.SetInt("SCORE", ScoreOf(n));
  }
  cursor.PostRecord(true);
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert of " << n;
}

bool GoTo(EngineTestCursor& cursor, std::int64_t id) {
  TQBXVariant value;
  value.SetAsInteger(id);
  return cursor.Locate("ID", {&value}, false, false);
}

// The same changes on any copy of the table: new rows, rows deleted, and
// keys moved by updates (names grown to the full width, scores widened and
// made NULL).
void ChangeRows(EngineTestCursor& cursor) {
  for (std::int64_t n = kFixtureRows + 1; n <= kFixtureRows + 120; ++n) InsertRow(cursor, n);
  for (std::int64_t n = 3; n <= kFixtureRows; n += 3) {
    ASSERT_TRUE(GoTo(cursor, n)) << n;
    cursor.DeleteRecord();
    ASSERT_EQ(cursor.Status, kCursorStatusOk) << "delete of " << n;
  }
  for (std::int64_t n = 1; n <= kFixtureRows; n += 7) {
    if (n % 3 == 0) continue;
    ASSERT_TRUE(GoTo(cursor, n)) << n;
    cursor.Table()->LockRecord(cursor);
    cursor.Edit();
    cursor.SetText("NAME", std::string(20, static_cast<char>('z' - n % 5)));
    if (n % 2 == 0) {
      cursor.SetNull("SCORE");
    } else {
      cursor.SetInt("SCORE", -2'000'000'000 + n);
    }
    cursor.PostRecord(false);
    ASSERT_EQ(cursor.Status, kCursorStatusOk) << "update of " << n;
  }
}

// The IDs in the order of each index, read forward; reading backward must
// give the same order reversed.
using Orders = std::map<std::string, std::vector<std::int64_t>>;
Orders ReadOrders(TQBXDatabaseData& database) {
  auto session = Connect(database);
  auto cursor = OpenTable(*session, "keys");
  Orders orders;
  for (const char* index : {"PK_keys", "INAME", "ISCORE"}) {
    cursor->SetIndexName(index);
    std::vector<std::int64_t> forward = cursor->Column("ID");
    std::vector<std::int64_t> backward;
    cursor->SetEOF();
    while (cursor->GetRecord(kGetPrior) == kGetRecordOk) backward.push_back(cursor->Int("ID"));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward) << index;
    orders[index] = forward;
  }
  return orders;
}

// Every B-tree page of a file image (the pages without the disk page
// header's signature) as (leaf, stored key size, format flag).
using PageShape = std::tuple<bool, std::int32_t, std::int32_t>;
std::vector<PageShape> BTreePageShapes(const std::vector<std::uint8_t>& image) {
  std::vector<PageShape> shapes;
  for (std::size_t at = TQBXFileHeader::kPrefixSize; at + kPageSize <= image.size(); at += kPageSize) {
    if (std::equal(image.begin() + at, image.begin() + at + 4, "QBSP")) continue;
    const std::int32_t key_size = image[at + TQBXBTreePage::kKeySizeOffset] |
                                  image[at + TQBXBTreePage::kKeySizeOffset + 1] << 8;
    shapes.emplace_back(image[at + TQBXBTreePage::kIsLeafOffset] != 0, key_size,
                        image[at + TQBXBTreePage::kFormatFlagOffset]);
  }
  return shapes;
}

double HeaderVersion(const std::vector<std::uint8_t>& image) {
  double version;
  std::memcpy(&version, image.data() + TQBXFileHeader::kVersionOffset, sizeof version);
  return version;
}

std::string FixturePath() {
  return (tvn::test_support::SourceFolder() / "tests/engine/storage/disk/tables/fixtures/keys_full_width.qbd")
      .string();
}

// The earlier format's file beside a new file holding the same rows.
class KeyWidthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(FixturePath(), old_.Path(), std::filesystem::copy_options::overwrite_existing);
    old_.Reopen();
    auto session = Connect(new_.Database());
    CreateKeyTable(*session);
    auto cursor = OpenTable(*session, "keys");
    for (std::int64_t n = 1; n <= kFixtureRows; ++n) InsertRow(*cursor, n);
  }

  void ChangeBoth() {
    for (DiskDatabaseFile* file : {&old_, &new_}) {
      auto session = Connect(file->Database());
      ChangeRows(*OpenTable(*session, "keys"));
    }
    old_.Reopen();
    new_.Reopen();
  }

  DiskDatabaseFile old_{{.slots = 2, .page_size = kPageSize, .extent_page_count = 4}, "old.qbd"};
  DiskDatabaseFile new_{{.slots = 2, .page_size = kPageSize, .extent_page_count = 4}, "new.qbd"};
};

TEST_F(KeyWidthTest, EarlierFormatFileReadsAndChangesInItsOwnFormat) {
  const Orders before = ReadOrders(old_.Database());
  ASSERT_EQ(before.at("PK_keys").size(), static_cast<std::size_t>(kFixtureRows));
  EXPECT_EQ(before, ReadOrders(new_.Database()));

  ChangeBoth();
  const Orders after = ReadOrders(old_.Database());
  EXPECT_EQ(after.at("PK_keys").size(), static_cast<std::size_t>(kFixtureRows + 120 - kFixtureRows / 3));
  EXPECT_EQ(after, ReadOrders(new_.Database()));

  // The old file keeps its version and every entry at the key's full width.
  const std::vector<std::uint8_t> image = test::ReadWholeFile(old_.Path());
  EXPECT_DOUBLE_EQ(HeaderVersion(image), 4.2);
  for (const auto& [leaf, key_size, format] : BTreePageShapes(image)) {
    EXPECT_TRUE(key_size == 5 || key_size == 22) << key_size;
    EXPECT_EQ(format, 1);
  }
}

TEST_F(KeyWidthTest, NewFileNarrowsItsLeafKeysAndKeepsNodesAtFullWidth) {
  ChangeBoth();
  EXPECT_EQ(ReadOrders(old_.Database()), ReadOrders(new_.Database()));
  const std::vector<std::uint8_t> image = test::ReadWholeFile(new_.Path());
  EXPECT_DOUBLE_EQ(HeaderVersion(image), TQBXFileHeader::kVersion);
  std::size_t narrowed = 0;
  for (const auto& [leaf, key_size, format] : BTreePageShapes(image)) {
    EXPECT_EQ(format, TQBXBTreePage::kNarrowKeysFormat);
    if (leaf) {
      EXPECT_LE(key_size, 22);
      if (key_size < 22 && key_size != 5) ++narrowed;
    } else {
      EXPECT_TRUE(key_size == 5 || key_size == 22) << key_size;
    }
  }
  EXPECT_GT(narrowed, 0u);
  EXPECT_LT(BTreePageShapes(image).size(), BTreePageShapes(test::ReadWholeFile(old_.Path())).size());
}

}  // namespace
}  // namespace qbx
