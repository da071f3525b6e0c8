// Memory-table images whose index pages were damaged after the engine wrote
// them: every damage is refused when the image is loaded, with the page
// set's read code, and neither the failed load nor the objects it leaves
// behind touch the damaged pages again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/storage/btree/btree_page.h"
#include "tests/engine/support/btree_page_image.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::memory_testing {
namespace {

using ::testing::ElementsAre;

constexpr std::int32_t kDamagedPages = 10375;  // the page set's read code
constexpr std::int32_t kCutRecords = 10201;    // the records' read code

using namespace btree_testing;

// An image of table T and where its index pages lie in it.
class DamagedIndexImage : public MemoryTableTest {
 public:  // the damage tables reach the image through the fixture
  // T with indexes ByID, ByName, ByScore and count records; ByID's root is
  // a node from about 400 records on.
  void WriteImage(std::int64_t count) {
    name_ = "T" + std::to_string(++written_);  // each case writes a table of its own
    roots_.clear();
    TQBXIndexDefs indexes;
    MakeThreeIndexes(indexes);
    TableLayout layout;
    layout.indexes = &indexes;
    auto cursor = CreateTable(name_, layout);
    InsertNumbered(*cursor, count);
    TQBXMemoryTableData& table = Table(*cursor);
    page_size_ = table.IndexPageManager()->GetPageSize();
    for (const char* name : {"ByID", "ByName", "ByScore"}) {
      const TQBXIndexDefs& defs = table.IndexManager()->IndexDefs();
      roots_.push_back(defs.GetIndexDef(defs.IndexOfName(name)).RootPage);
    }
    cursor->CloseTable();
    TQBXMemoryStream stream;
    dynamic_cast<TQBXMemoryTableData&>(*database_.FindTableByName(name_)).SaveToStream(stream, caNone, 0, 1);
    image_.assign(stream.Memory(), stream.Memory() + stream.GetSize());
    pages_at_ = FindMemoryPageSet(image_, static_cast<std::uint16_t>(page_size_));
  }

  // Loads the image into a database of its own; the native error, 0 when it loads.
  int LoadError(std::vector<std::string>* ids_by_id = nullptr) {
    TQBXMemoryDatabaseData other;
    EngineTestSession reader(other);
    TQBXMemoryStream stream;
    stream.WriteBuffer(image_.data(), static_cast<std::int32_t>(image_.size()));
    stream.SetPosition(0);
    const int code = testing_support::RaisedCode([&] {
      EngineTestCursor loader(reader, "Loading");
      reader.Database().GetTableData(loader)->LoadFromStream(&loader, stream);
    });
    if (code == 0 && ids_by_id != nullptr) {
      EngineTestCursor cursor(reader, name_);
      cursor.Open();
      for (std::int64_t id : IDsBy(cursor, "ByID")) ids_by_id->push_back(std::to_string(id));
      Insert(cursor, 100000, "after", 1);  // the loaded indexes take new keys
    }
    return code;
  }

  std::uint8_t* Page(std::int32_t page_no) { return image_.data() + pages_at_ + page_no * page_size_; }
  template <typename T>
  T Get(std::int32_t page_no, std::size_t at) {
    T value;
    std::memcpy(&value, Page(page_no) + at, sizeof value);
    return value;
  }
  template <typename T>
  void Put(std::int32_t page_no, std::size_t at, T value) {
    std::memcpy(Page(page_no) + at, &value, sizeof value);
  }
  // Offset of entry i in a page (entries follow the 18-byte header).
  std::size_t Entry(std::int32_t page_no, std::int32_t i) {
    const std::int32_t reference = Get<std::uint8_t>(page_no, kLeafFlag) != 0 ? 6 : 4;
    return TQBXBTreePage::kHeaderSize + i * (Get<std::uint16_t>(page_no, kKeySize) + reference);
  }
  std::size_t Reference(std::int32_t page_no, std::int32_t i) {
    return Entry(page_no, i) + Get<std::uint16_t>(page_no, kKeySize);
  }

  std::string name_;
  std::int32_t written_ = 0;
  std::int32_t page_size_ = 0;
  std::vector<std::int32_t> roots_;  // ByID, ByName, ByScore
  std::vector<std::uint8_t> image_;
  std::size_t pages_at_ = 0;  // of page 0 in image_
};

TEST_F(DamagedIndexImage, DamagedLeavesAreRefusedWhenLoaded) {
  struct Case {
    const char* what;
    std::function<void(DamagedIndexImage&)> damage;
    int code;
  };
  const Case cases[] = {
      {"undamaged", [](DamagedIndexImage&) {}, 0},
      {"key size 5 -> 261",
       [](DamagedIndexImage& t) {
         t.Put<std::uint16_t>(t.roots_[0], kKeySize, t.Get<std::uint16_t>(t.roots_[0], kKeySize) + 256);
       },
       kDamagedPages},
      {"leaf flag cleared, entry count 0xFFFF",
       [](DamagedIndexImage& t) {
         t.Put<std::uint8_t>(t.roots_[1], kLeafFlag, 0);
         t.Put<std::uint16_t>(t.roots_[1], kEntryCount, 0xFFFF);
       },
       kDamagedPages},
      {"leaf marked as a node", [](DamagedIndexImage& t) { t.Put<std::uint8_t>(t.roots_[2], kLeafFlag, 0); },
       kDamagedPages},
      {"leaf flag 2", [](DamagedIndexImage& t) { t.Put<std::uint8_t>(t.roots_[2], kLeafFlag, 2); },
       kDamagedPages},
      {"root flag cleared", [](DamagedIndexImage& t) { t.Put<std::uint8_t>(t.roots_[0], kRootFlag, 0); },
       kDamagedPages},
      {"entry count above the page",
       [](DamagedIndexImage& t) { t.Put<std::uint16_t>(t.roots_[1], kEntryCount, 4000); }, kDamagedPages},
      {"one entry fewer than records",
       [](DamagedIndexImage& t) { t.Put<std::uint16_t>(t.roots_[1], kEntryCount, 4); }, kDamagedPages},
      {"two entries name the same record",
       [](DamagedIndexImage& t) {
         std::memcpy(t.Page(t.roots_[0]) + t.Reference(t.roots_[0], 1),
                     t.Page(t.roots_[0]) + t.Reference(t.roots_[0], 0), 6);
       },
       kDamagedPages},
      {"a root with a sibling", [](DamagedIndexImage& t) { t.Put<std::int32_t>(t.roots_[0], kNextPage, t.roots_[1]); },
       kDamagedPages},
      {"sibling page number -7", [](DamagedIndexImage& t) { t.Put<std::int32_t>(t.roots_[0], kPriorPage, -7); },
       kDamagedPages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteImage(5);
    c.damage(*this);
    std::vector<std::string> ids;
    EXPECT_EQ(LoadError(&ids), c.code);
    if (c.code == 0) { EXPECT_THAT(ids, ElementsAre("1", "2", "3", "4", "5")); }
  }
}

TEST_F(DamagedIndexImage, DamagedNodesAreRefusedWhenLoaded) {
  struct Case {
    const char* what;
    std::function<void(DamagedIndexImage&, std::int32_t root)> damage;
    int code;
  };
  const Case cases[] = {
      {"undamaged", [](DamagedIndexImage&, std::int32_t) {}, 0},
      {"a child is the root itself",
       [](DamagedIndexImage& t, std::int32_t root) { t.Put<std::int32_t>(root, t.Reference(root, 1), root); },
       kDamagedPages},
      {"two entries share a child",
       [](DamagedIndexImage& t, std::int32_t root) {
         t.Put<std::int32_t>(root, t.Reference(root, 1), t.Get<std::int32_t>(root, t.Reference(root, 0)));
       },
       kDamagedPages},
      {"a child is another index's root",
       [](DamagedIndexImage& t, std::int32_t root) { t.Put<std::int32_t>(root, t.Reference(root, 0), t.roots_[1]); },
       kDamagedPages},
      {"a child beyond the page set",
       [](DamagedIndexImage& t, std::int32_t root) { t.Put<std::int32_t>(root, t.Reference(root, 1), 99999); },
       kDamagedPages},
      {"a negative child", [](DamagedIndexImage& t, std::int32_t root) { t.Put<std::int32_t>(root, t.Reference(root, 1), -5); },
       kDamagedPages},
      {"a node without entries", [](DamagedIndexImage& t, std::int32_t root) { t.Put<std::uint16_t>(root, kEntryCount, 0); },
       kDamagedPages},
      {"a node marked as a leaf", [](DamagedIndexImage& t, std::int32_t root) { t.Put<std::uint8_t>(root, kLeafFlag, 1); },
       kDamagedPages},
      {"the first leaf's links cut",
       [](DamagedIndexImage& t, std::int32_t root) {
         t.Put<std::int32_t>(t.Get<std::int32_t>(root, t.Reference(root, 0)), kNextPage, -1);
       },
       kDamagedPages},
      {"a node marked as a leaf in an image cut short",
       [](DamagedIndexImage& t, std::int32_t root) {
         t.Put<std::uint8_t>(root, kLeafFlag, 1);
         t.image_.resize(t.image_.size() - 10);  // the load fails at the records
       },
       kCutRecords},
      {"a leaf's key size",
       [](DamagedIndexImage& t, std::int32_t root) {
         t.Put<std::uint16_t>(t.Get<std::int32_t>(root, t.Reference(root, 1)), kKeySize, 261);
       },
       kDamagedPages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteImage(600);
    ASSERT_EQ(Get<std::uint8_t>(roots_[0], kLeafFlag), 0) << "ByID's root is a node";
    c.damage(*this, roots_[0]);
    EXPECT_EQ(LoadError(), c.code);
  }
}

TEST_F(DamagedIndexImage, AWalkMeetingAnEntryOfNoRecordStopsInsteadOfGoingRound) {
  // An item number in a leaf reference passes the load (every reference is
  // still different) but names no record of the memory store, whose slots
  // have none: the store answers with the slot's record under its own
  // position, and a walk that went on from there would meet it again.
  WriteImage(5);
  const std::size_t item_number = Reference(roots_[0], 1) + 4;
  Put<std::uint16_t>(roots_[0], item_number, 7);
  TQBXMemoryDatabaseData other;
  EngineTestSession reader(other);
  TQBXMemoryStream stream;
  stream.WriteBuffer(image_.data(), static_cast<std::int32_t>(image_.size()));
  stream.SetPosition(0);
  EngineTestCursor loader(reader, "Loading");
  reader.Database().GetTableData(loader)->LoadFromStream(&loader, stream);
  EngineTestCursor cursor(reader, name_);
  cursor.Open();
  EXPECT_EQ(testing_support::RaisedCode([&] { IDsBy(cursor, "ByID"); }), 20020);
}

}  // namespace
}  // namespace qbx::memory_testing
