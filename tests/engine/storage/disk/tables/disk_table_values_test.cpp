// Values through a disk table that outlive closing and reopening the file:
// BLOBs of every compression, and rows on both sides of the fixed-row /
// large-row decision.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/rows/row_layout.h"
#include "tests/engine/support/disk_table_test_support.h"

namespace qbx {
namespace {

using disk_testing::AddIdPrimaryKey;
using disk_testing::Connect;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::GoToPerson;
using disk_testing::OpenTable;
using engine_testing::AddField;

// Each test writes its tables inside an inner block, so cursors and session are destroyed before
// the file is reopened, and then reads everything back through a new session. Expected values are
// not kept: they are generated again from the same size and seed, so both halves of a test must
// agree on those two numbers.
constexpr std::int32_t kPageSize = 4096;
// Bytes a page has left after its header; the test sizes are multiples of this, so they cross page
// boundaries whatever the header takes.
constexpr std::int32_t kPageDataSize = kPageSize - kDiskPageHeaderSize;

// Bytes that compress somewhat but not to nothing, distinct per seed.
std::string Pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  // The xorshift steps below would yield zeros forever from a zero state; the nonzero base with
  // the small seeds used here avoids that.
  std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed);
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Every seventh byte is pseudo-random, the rest are letters that change every 13 positions.
    // With seed 1, byte 0 is random, bytes 1 to 6 are 'b', and position 13 starts on 'c'.
    bytes[i] = static_cast<char>(i % 7 == 0 ? state & 0xFF : 'a' + (i / 13 + seed) % 26);
  }
  return bytes;
}

class DiskTableValuesTest : public ::testing::Test {
 protected:
  // Declared before the file and so destroyed after it; test bodies open their sessions while both
  // exist.
  engine_testing::ScopedTestCursorFactory factory_;
  DiskDatabaseFile file_;  // pages of kPageSize bytes
};

class DiskTableBlobTest : public DiskTableValuesTest,
                          public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(DiskTableBlobTest, BlobsOfEverySizeReadBackAfterReopening) {
  // The index in this list is both the row's ID and its seed, so a new size belongs at the end
  // unless the IDs 1 and 6 used below move too.
  const std::uint8_t algorithm = GetParam();
  // Empty, one block, a block's edge, several blocks, larger than a page.
  const std::vector<std::size_t> sizes = {0, 1, 511, 512, 513, 3000, 3 * kPageDataSize + 17};
  {
    auto session = Connect(file_.Database());
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvInteger);
    TQBXFieldDef& data = AddField(fields, "DATA", kAdvBlob);
    data.BlobCompressionAlgorithm = algorithm;
    data.BlobCompressionMode = algorithm == caNone ? 0 : 1;
    data.BlobBlockSize = 512;
    TQBXIndexDefs indexes;
    TQBXConstraintDefs constraints;
    AddIdPrimaryKey("blobs", indexes, constraints);
    EngineTestCursor creator(*session, "blobs");
    creator.CreateTable(fields, indexes, constraints);
    auto cursor = OpenTable(*session, "blobs");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      cursor->BeginInsert();
      cursor->SetInt("ID", static_cast<std::int64_t>(i));
      cursor->WriteBlob("DATA", Pattern(sizes[i], static_cast<int>(i)));
      cursor->PostRecord(true);
      ASSERT_EQ(cursor->Status, kCursorStatusOk) << "insert of " << sizes[i] << " bytes";
    }
    // A value replaced by a longer one, and one by a shorter one.
    for (const auto& [id, size] : {std::pair<int, std::size_t>{1, 5000}, {6, 700}}) {
      ASSERT_TRUE(GoToPerson(*cursor, id));
      cursor->Table()->LockRecord(*cursor);
      cursor->Edit();
      // The seed 100 + id differs from the one at insert, so leftover old bytes would show. Row 1
      // grows from 1 byte to 5000, more than a page; row 6 shrinks from over three pages to 700
      // bytes.
      cursor->WriteBlob("DATA", Pattern(size, 100 + id));
      cursor->PostRecord(false);
      ASSERT_EQ(cursor->Status, kCursorStatusOk);
    }
  }
  auto session = Connect(file_.Reopen());
  auto cursor = OpenTable(*session, "blobs");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(GoToPerson(*cursor, static_cast<std::int64_t>(i)));
    std::string expected = Pattern(sizes[i], static_cast<int>(i));
    // Repeats the two replacements made before reopening: seeds 101 and 106 are 100 + id.
    if (i == 1) expected = Pattern(5000, 101);
    if (i == 6) expected = Pattern(700, 106);
    if (expected.empty()) expected = "<null>";  // an empty value is stored as NULL
    EXPECT_EQ(cursor->ReadBlob("DATA"), expected) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCompression, DiskTableBlobTest,
                         ::testing::Values(caNone, caZLIB, caBZIP, caPPM),
                         [](const ::testing::TestParamInfo<std::uint8_t>& info) {
                           // The name becomes part of the test's name, which must be unique and
                           // hold only letters, digits and underscores.
                           return CompressionAlgorithmName(info.param);
                         });

// Fields ID and a NAME char column of length.
void MakeRowFields(TQBXFieldDefs& fields, std::int32_t length) {
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "NAME", kAdvChar, length);
  fields.CalcFieldOffsets();
}

bool LargeRows(std::int32_t length) {
  TQBXFieldDefs fields;
  MakeRowFields(fields, length);
  // Asks the engine's own layout decision, so the tests follow the boundary if it moves.
  return DecideRowLayout(fields.StoredRecordSize(), kPageDataSize).LargeRows;
}

// The NAME length whose stored row is the largest a fixed-row page takes.
std::int32_t LastFixedRowLength() {
  std::int32_t length = 1;
  // Tests one length ahead and stops at the first that turns large: if 10 is fixed and 11 large,
  // it returns 10. Length 1 itself is not tested here.
  while (!LargeRows(length + 1)) {
    ++length;
  }
  return length;
}

TEST_F(DiskTableValuesTest, RowsOnBothSidesOfTheLargeRowDecisionKeepTheirValues) {
  const std::int32_t last_fixed = LastFixedRowLength();
  const std::vector<std::int32_t> lengths = {last_fixed - 1, last_fixed, last_fixed + 1,
                                             last_fixed + 2, 2 * kPageDataSize,
                                             3 * kPageDataSize + 5};
  // Confirms that the lengths really straddle the boundary before tables are built on them.
  ASSERT_FALSE(LargeRows(last_fixed));
  ASSERT_TRUE(LargeRows(last_fixed + 1));
  const auto name_of = [](std::int32_t length, int id) {
    std::string name = Pattern(static_cast<std::size_t>(length), id);
    // Folds each byte to a lowercase letter, so 97 becomes 't' (97 % 26 = 19). The unsigned cast
    // keeps the remainder from going negative where char is signed.
    for (char& c : name) c = static_cast<char>('a' + static_cast<std::uint8_t>(c) % 26);
    return name;
  };
  {
    auto session = Connect(file_.Database());
    for (const std::int32_t length : lengths) {
      // The length names the table, so the lengths must differ from one another.
      const std::string table = "rows" + std::to_string(length);
      TQBXFieldDefs fields;
      MakeRowFields(fields, length);
      TQBXIndexDefs indexes;
      TQBXConstraintDefs constraints;
      AddIdPrimaryKey(table, indexes, constraints);
      EngineTestCursor creator(*session, table);
      creator.CreateTable(fields, indexes, constraints);
      auto cursor = OpenTable(*session, table);
      for (int id = 1; id <= 5; ++id) {
        cursor->BeginInsert();
        cursor->SetInt("ID", id);
        cursor->SetText("NAME", name_of(length, id));
        cursor->PostRecord(true);
        ASSERT_EQ(cursor->Status, kCursorStatusOk) << table << " row " << id;
      }
      ASSERT_TRUE(GoToPerson(*cursor, 2));
      cursor->DeleteRecord();
      ASSERT_TRUE(GoToPerson(*cursor, 4));
      cursor->Table()->LockRecord(*cursor);
      cursor->Edit();
      // Seed 40 is used by no inserted row, so a lost update cannot pass for the new value.
      cursor->SetText("NAME", name_of(length, 40));
      cursor->PostRecord(false);
      ASSERT_EQ(cursor->Status, kCursorStatusOk) << table;
    }
  }
  auto session = Connect(file_.Reopen());
  for (const std::int32_t length : lengths) {
    const std::string table = "rows" + std::to_string(length);
    auto cursor = OpenTable(*session, table);
    std::vector<std::string> rows;
    cursor->SetBOF();
    while (cursor->GetRecord(kGetNext) == kGetRecordOk) {
      const int id = static_cast<int>(cursor->Int("ID"));
      EXPECT_EQ(cursor->Text("NAME"), name_of(length, id == 4 ? 40 : id)) << table << " row " << id;
      rows.push_back(std::to_string(id));
    }
    // Catches rows missing from the walk, which the comparisons inside the loop would not notice,
    // and a deleted row 2 that came back.
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "3", "4", "5"})) << table;
    EXPECT_EQ(cursor->GetRecordCount(), 4) << table;
  }
}

}  // namespace
}  // namespace qbx
