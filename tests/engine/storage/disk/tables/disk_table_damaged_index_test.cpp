// A database file whose index pages were changed after the engine wrote
// them: reading the damaged table ends in the damaged-index error (20020),
// never in a read outside a page, a walk without end or rows silently
// missing or repeated; the file's other tables stay usable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/btree/btree_page.h"
#include "engine/storage/btree/btree_page_check.h"
#include "engine/storage/disk/file_header.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;
using engine_testing::EngineTestSession;
using Image = std::vector<std::uint8_t>;

constexpr std::int32_t kPageSize = 512;
// Enough rows for a primary index of a root node over several leaves.
constexpr std::int64_t kPeople = 150;
// A root that is a leaf.
constexpr std::int64_t kFew = 24;
constexpr std::int64_t kOthers = 3;

// B-tree page fields (btree_page.h) the cases change.
constexpr std::size_t kLeafFlagOffset = 1;
constexpr std::size_t kPriorOffset = 2;
constexpr std::size_t kNextOffset = 6;
constexpr std::size_t kKeySizeOffset = 12;
constexpr std::size_t kCountOffset = 14;
// An INTEGER key: a NULL flag and 4 bytes.
constexpr std::size_t kKeySize = 5;
constexpr std::size_t kNodeEntrySize = kKeySize + TQBXBTreePage::kNodeReferenceSize;

std::size_t PageOffset(std::int32_t page_no) {
  return static_cast<std::size_t>(TQBXFileHeader::kPrefixSize) +
         static_cast<std::size_t>(page_no) * kPageSize;
}

void PutUInt16(Image& image, std::size_t at, std::uint16_t value) { std::memcpy(&image[at], &value, 2); }
void PutInt32(Image& image, std::size_t at, std::int32_t value) { std::memcpy(&image[at], &value, 4); }
std::int32_t Int32At(const Image& image, std::size_t at) { return test::Int32At(image, at); }

// Where the cases find the pages they damage.
struct IndexPages {
  std::int32_t people_root = -1;  // a node
  std::int32_t people_leaf0 = -1;
  std::int32_t people_leaf1 = -1;
  std::int32_t few_root = -1;     // a leaf
  std::size_t ChildAt(std::int32_t node, std::int32_t i) const {
    return PageOffset(node) + TQBXBTreePage::kHeaderSize + i * kNodeEntrySize + kKeySize;
  }
};

// What reading a table by its primary index gave: the IDs both ways and
// the position of the last row, or the first error.
struct Reading {
  std::vector<std::int64_t> forward, backward;
  std::int64_t last_position = 0;
  testing_support::RaisedError error;
};

class DamagedIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      auto session = Connect(file_.Database());
      Fill(*session, "people", kPeople);
      Fill(*session, "few", kFew);
      Fill(*session, "others", kOthers);
    }
    file_.Reopen();
    pristine_ = test::ReadWholeFile(file_.Path());
    pages_.people_root = RootOf("people");
    pages_.few_root = RootOf("few");
    pages_.people_leaf0 = Int32At(pristine_, pages_.ChildAt(pages_.people_root, 0));
    pages_.people_leaf1 = Int32At(pristine_, pages_.ChildAt(pages_.people_root, 1));
  }

  static void Fill(EngineTestSession& session, const std::string& table, std::int64_t rows) {
    disk_testing::CreatePeople(session, table);
    auto cursor = OpenTable(session, table);
    for (std::int64_t id = 1; id <= rows; ++id) disk_testing::InsertPerson(*cursor, id, "p" + std::to_string(id));
  }

  std::int32_t RootOf(const std::string& table) {
    auto session = Connect(file_.Database());
    return OpenTable(*session, table)->GetIndexDefs().GetIndexDef(0).RootPage;
  }

  // The file as the engine wrote it, changed, under a new database object.
  void WriteDamaged(const std::function<void(Image&)>& change) {
    Image image = pristine_;
    change(image);
    test::WriteWholeFile(file_.Path(), image);
    file_.Reopen();
  }

  Reading Read(const std::string& table) {
    Reading reading;
    auto session = Connect(file_.Database());
    reading.error = testing_support::Raised([&] {
      auto cursor = OpenTable(*session, table);
      cursor->SetIndexName(cursor->GetIndexDefs().GetIndexDef(0).Name);
      reading.forward = cursor->Column("ID");
      cursor->SetEOF();
      while (cursor->GetRecord(kGetPrior) == kGetRecordOk) reading.backward.push_back(cursor->Int("ID"));
      cursor->SetEOF();
      if (cursor->GetRecord(kGetPrior) == kGetRecordOk) reading.last_position = cursor->GetRecNo();
    });
    return reading;
  }

  DiskDatabaseFile file_{{.slots = 2, .page_size = kPageSize, .extent_page_count = 4}};
  Image pristine_;
  IndexPages pages_;
};

std::vector<std::int64_t> Ids(std::int64_t from, std::int64_t to, std::int64_t step = 1) {
  std::vector<std::int64_t> ids;
  for (std::int64_t id = from; step > 0 ? id <= to : id >= to; id += step) ids.push_back(id);
  return ids;
}

TEST_F(DamagedIndexTest, TheFileAsWrittenReadsWhole) {
  ASSERT_NE(pages_.people_root, pages_.people_leaf0);
  const std::pair<const char*, std::int64_t> tables[] = {{"people", kPeople}, {"few", kFew}, {"others", kOthers}};
  for (const auto& [table, rows] : tables) {
    const Reading reading = Read(table);
    EXPECT_EQ(reading.error.code, 0) << table << ": " << reading.error.message;
    EXPECT_EQ(reading.forward, Ids(1, rows)) << table;
    EXPECT_EQ(reading.backward, Ids(rows, 1, -1)) << table;
    EXPECT_EQ(reading.last_position, rows) << table;
  }
}

TEST_F(DamagedIndexTest, ADamagedIndexPageIsRefusedAndTheOtherTablesStayUsable) {
  const IndexPages& p = pages_;
  const struct {
    const char* what;
    const char* table;
    std::function<void(Image&)> change;
  } cases[] = {
      {"root's entry count beyond the page", "people",
       [&](Image& i) { PutUInt16(i, PageOffset(p.people_root) + kCountOffset, 0xFFFF); }},
      {"root node without entries", "people",
       [&](Image& i) { PutUInt16(i, PageOffset(p.people_root) + kCountOffset, 0); }},
      {"root's key size not the index's", "people",
       [&](Image& i) { PutUInt16(i, PageOffset(p.people_root) + kKeySizeOffset, 9); }},
      {"root's leaf flag neither 0 nor 1", "people",
       [&](Image& i) { i[PageOffset(p.people_root) + kLeafFlagOffset] = 7; }},
      {"a negative child number", "people", [&](Image& i) { PutInt32(i, p.ChildAt(p.people_root, 1), -3); }},
      {"a leaf's entry count beyond the page", "people",
       [&](Image& i) {
         // Leaf keys may be stored narrowed: one entry more than the
         // page holds at its own stored key size.
         const std::size_t leaf = PageOffset(p.people_leaf1);
         const std::size_t entry = (i[leaf + kKeySizeOffset] | i[leaf + kKeySizeOffset + 1] << 8) +
                                   TQBXBTreePage::kLeafReferenceSize;
         PutUInt16(i, leaf + kCountOffset,
                   static_cast<std::uint16_t>((kPageSize - TQBXBTreePage::kHeaderSize) / entry + 1));
       }},
      {"a leaf's next link to itself", "people",
       [&](Image& i) { PutInt32(i, PageOffset(p.people_leaf0) + kNextOffset, p.people_leaf0); }},
      {"a leaf's prior link to itself", "people",
       [&](Image& i) { PutInt32(i, PageOffset(p.people_leaf1) + kPriorOffset, p.people_leaf1); }},
      {"a leaf's next link to the root node", "people",
       [&](Image& i) { PutInt32(i, PageOffset(p.people_leaf0) + kNextOffset, p.people_root); }},
      {"a root leaf without the entries of the table's rows", "few",
       [&](Image& i) { PutUInt16(i, PageOffset(p.few_root) + kCountOffset, 0); }},
      {"a root leaf with one entry fewer than the table's rows", "few",
       [&](Image& i) { PutUInt16(i, PageOffset(p.few_root) + kCountOffset, kFew - 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDamaged(c.change);
    const Reading damaged = Read(c.table);
    EXPECT_EQ(damaged.error.code, kDamagedIndexCode) << damaged.error.message;
    const Reading others = Read("others");
    EXPECT_EQ(others.error.code, 0) << others.error.message;
    EXPECT_EQ(others.forward, Ids(1, kOthers));
  }
}

// A child number past the file's end is refused by the read of the page.
TEST_F(DamagedIndexTest, AChildBeyondTheFileIsRefused) {
  WriteDamaged([&](Image& i) { PutInt32(i, pages_.ChildAt(pages_.people_root, 1), 1 << 20); });
  const Reading damaged = Read("people");
  EXPECT_NE(damaged.error.code, 0) << "rows read: " << damaged.forward.size();
  EXPECT_EQ(Read("others").forward, Ids(1, kOthers));
}

}  // namespace
}  // namespace qbx
