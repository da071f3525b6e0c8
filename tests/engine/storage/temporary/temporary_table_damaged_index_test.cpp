// Temporary-table streams whose index pages were damaged after the engine
// wrote them: every damage is refused when the stream is loaded, with the
// page set's read code, and the refused table can be deleted without
// walking the damaged pages; the undamaged stream loads and is walked by
// its index both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/storage/btree/btree_page.h"
#include "tests/engine/support/btree_page_image.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/temporary_table_test_support.h"

namespace qbx::temporary_testing {
namespace {

constexpr std::int32_t kDamagedPages = 11207;  // the page set's read code
constexpr std::int32_t kCutStream = 11195;     // the BLOB file size's read code

using namespace btree_testing;

class DamagedIndexStream : public TemporaryTableTest {
 public:  // the damage tables reach the image through the fixture
  // The stream of a table with index ByName over records 1..5.
  void WriteStream() {
    TQBXIndexDefs indexes;
    AddIndexDef(indexes, "ByName", "Name");
    auto cursor = CreateTable(false, {}, &indexes);
    for (std::int64_t id = 1; id <= 5; ++id) Insert(*cursor, id, "n" + std::to_string(6 - id));
    TQBXTemporaryTableData& table = Table(*cursor);
    page_size_ = table.IndexPageManager()->GetPageSize();
    root_ = table.IndexManager()->IndexDefs().GetIndexDef(0).RootPage;
    TQBXMemoryStream stream;
    table.SaveToStream(stream, false);
    bytes_.assign(stream.Memory(), stream.Memory() + stream.GetSize());
    cursor->CloseTable();
    // The index's pages are in the inner memory page set of the table's pages.
    root_at_ = FindMemoryPageSet(bytes_, static_cast<std::uint16_t>(page_size_)) +
               static_cast<std::size_t>(root_) * page_size_;
  }

  // Loads the stream; the native error, 0 when it loads (its rows by name
  // are then read back in both directions).
  std::int32_t LoadError(std::vector<std::string>* rows = nullptr) {
    TQBXMemoryStream stream;
    stream.WriteBuffer(bytes_.data(), static_cast<std::int32_t>(bytes_.size()));
    stream.SetPosition(0);
    auto loader = NewCursor(name_ + "_COPY");
    TQBXTableData* loaded = TemporaryDatabase().CreateTableData(*loader);
    const std::int32_t code = testing_support::RaisedCode([&] { loaded->LoadFromStream(loader.get(), stream); });
    if (code == 0 && rows != nullptr) {
      auto copy = OpenCursor(loaded->TableName());
      copy->GetIndexDefs();
      copy->SetIndexName("ByName");
      *rows = Rows(*copy);
      const std::vector<std::string> backward = Rows(*copy, false);
      rows->insert(rows->end(), backward.begin(), backward.end());
      copy->CloseTable();  // the last cursor takes the table with it
      return code;
    }
    loaded->DeleteTable(nullptr, {});
    return code;
  }

  template <typename T>
  T Get(std::size_t at) {
    T value;
    std::memcpy(&value, bytes_.data() + root_at_ + at, sizeof value);
    return value;
  }
  template <typename T>
  void Put(std::size_t at, T value) {
    std::memcpy(bytes_.data() + root_at_ + at, &value, sizeof value);
  }
  std::size_t Reference(std::int32_t i) {
    const std::int32_t key_size = Get<std::uint16_t>(kKeySize);
    return TQBXBTreePage::kHeaderSize + i * (key_size + 6) + key_size;
  }

  std::int32_t page_size_ = 0;
  std::int32_t root_ = -1;
  std::size_t root_at_ = 0;  // of the index's root page in bytes_
  std::vector<std::uint8_t> bytes_;
};

TEST_F(DamagedIndexStream, DamagedIndexPagesAreRefusedWhenLoaded) {
  struct Case {
    const char* what;
    std::function<void(DamagedIndexStream&)> damage;
    std::int32_t code;
  };
  const Case cases[] = {
      {"undamaged", [](DamagedIndexStream&) {}, 0},
      {"key size + 256",
       [](DamagedIndexStream& t) { t.Put<std::uint16_t>(kKeySize, t.Get<std::uint16_t>(kKeySize) + 256); },
       kDamagedPages},
      {"leaf flag cleared, entry count 0xFFFF",
       [](DamagedIndexStream& t) {
         t.Put<std::uint8_t>(kLeafFlag, 0);
         t.Put<std::uint16_t>(kEntryCount, 0xFFFF);
       },
       kDamagedPages},
      {"leaf marked as a node", [](DamagedIndexStream& t) { t.Put<std::uint8_t>(kLeafFlag, 0); }, kDamagedPages},
      {"root flag cleared", [](DamagedIndexStream& t) { t.Put<std::uint8_t>(kRootFlag, 0); }, kDamagedPages},
      {"a sibling that loops back", [](DamagedIndexStream& t) { t.Put<std::int32_t>(kPriorPage, t.root_); },
       kDamagedPages},
      {"two entries name the same record",
       [](DamagedIndexStream& t) {
         std::memcpy(t.bytes_.data() + t.root_at_ + t.Reference(3), t.bytes_.data() + t.root_at_ + t.Reference(0), 6);
       },
       kDamagedPages},
      {"leaf flag cleared, entry count 0xFFFF, stream cut short",
       [](DamagedIndexStream& t) {
         t.Put<std::uint8_t>(kLeafFlag, 0);
         t.Put<std::uint16_t>(kEntryCount, 0xFFFF);
         t.bytes_.resize(t.bytes_.size() - 4);  // the load fails after the pages
       },
       kCutStream},
      {"an entry fewer than records", [](DamagedIndexStream& t) { t.Put<std::uint16_t>(kEntryCount, 4); },
       kDamagedPages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    name_ = UniqueTempName("TEMP_TEST_");
    WriteStream();
    c.damage(*this);
    std::vector<std::string> rows;
    EXPECT_EQ(LoadError(&rows), c.code);
    if (c.code == 0) {
      EXPECT_EQ(rows, (std::vector<std::string>{"5:n1", "4:n2", "3:n3", "2:n4", "1:n5", "1:n5", "2:n4",
                                                "3:n3", "4:n2", "5:n1"}));
    }
  }
}

}  // namespace
}  // namespace qbx::temporary_testing
