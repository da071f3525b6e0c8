// The disk record manager on 4096-byte pages (D = 4056): the fixed-row /
// large-row decision at its boundary, rows placed, read, walked, updated and
// deleted against a model, strings and BLOBs as data items (every BLOB
// compression), the items freed when values are replaced, set NULL or
// deleted, repair reads, and damaged rows and pages refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/core/values/value_conversion.h"
#include "engine/storage/disk/little_endian.h"
#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/disk_rows_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::rows_testing {
namespace {

using testing_support::ExpectRaises;
using testing_support::RaisedCode;

constexpr std::int32_t kData = 4056;

// One table's row store on a fake page store.
class RowStore {
 public:
  explicit RowStore(TQBXFieldDefs& fields) : holder_(fields) {
    map_file_ = CreatePageMapFile(pages_);
    records_ = NewRecordManager(holder_.Table(), pages_, map_file_);
    records_->PageMaps().LoadMap(kSession);
  }
  TQBXDiskRecordManager& Records() { return *records_; }
  testing::FakePageManager& Pages() { return pages_; }
  RowsTable& Table() { return holder_.Table(); }
  const TQBXFieldDefs& Fields() { return holder_.Fields(); }

  // Packing may change the record (a BLOB copy becomes a reference).
  TQBXRecordID Insert(std::vector<std::uint8_t>& record) {
    TQBXRecordID id;
    EXPECT_TRUE(records_->InsertRecord(kSession, record.data(), id));
    return id;
  }
  void Commit() {
    records_->PageMaps().SaveMap(kSession);
    pages_.CommitSessionPages(kSession);
  }
  // The record at id (direction 0), or the error the read raised.
  std::vector<std::uint8_t> Get(const TQBXRecordID& id) {
    std::vector<std::uint8_t> record = NullRecord(Fields());
    TQBXGetRecordRequest request;
    request.SessionID = kSession;
    request.Direction = 0;
    request.SetPosition(id);
    request.RecordBuffer = record.data();
    records_->GetRecord(request);
    EXPECT_EQ(request.Result, 0);
    return record;
  }
  // Record IDs in storage order, walking forward from BOF or back from EOF.
  std::vector<TQBXRecordID> Walk(bool forward) {
    std::vector<std::uint8_t> record = NullRecord(Fields());
    TQBXGetRecordRequest request;
    request.SessionID = kSession;
    request.Direction = forward ? 1 : 2;
    request.RecordBuffer = record.data();
    (forward ? request.AtBOF : request.AtEOF) = 1;
    std::vector<TQBXRecordID> ids;
    for (int guard = 0; guard < 100000; ++guard) {
      records_->GetRecord(request);
      if (request.Result != 0) {
        EXPECT_EQ(request.Result, forward ? 2 : 1);
        break;
      }
      ids.push_back(request.Position());
    }
    if (!forward) std::reverse(ids.begin(), ids.end());
    return ids;
  }
  // The stored row at id, as the file holds it.
  std::vector<std::uint8_t> StoredRow(const TQBXRecordID& id) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(records_->DiskRecordBufferSize()));
    records_->ReadRow(kSession, id, row.data());
    return row;
  }

 private:
  RowsTableHolder holder_;
  testing::FakePageManager pages_{4096, 40};
  std::int32_t map_file_ = -1;
  std::unique_ptr<TQBXDiskRecordManager> records_;
};

// Inserts rows ID n for n below count, with City "City<n>" when the table
// has that field, NULL for every n that null_every divides.
std::vector<TQBXRecordID> InsertCityRows(RowStore& store, int count, int null_every) {
  const TQBXFieldDefs& fields = store.Fields();
  std::vector<TQBXRecordID> ids;
  for (int n = 0; n < count; ++n) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    SetInt32(fields, record, 0, n);
    if (fields.GetCount() > 1 && n % null_every != 0) {
      SetText(fields, record, 1, "City" + std::to_string(n));
    }
    ids.push_back(store.Insert(record));
  }
  return ids;
}

// The fields in order: name, type and size (0 for the type's own).
struct FieldShape {
  const char* name;
  AdvancedFieldType type;
  std::int32_t size;
};
void AddFields(TQBXFieldDefs& defs, std::initializer_list<FieldShape> fields) {
  for (const FieldShape& field : fields) engine_testing::AddField(defs, field.name, field.type, field.size);
}

// Field ID, then, with strings, a City of up to 12 characters.
void AddIdAndCity(TQBXFieldDefs& defs, bool strings) {
  engine_testing::AddField(defs, "ID", kAdvInteger);
  if (strings) engine_testing::AddField(defs, "City", kAdvVarchar, 12);
}

// Runs body on a store of ID, City (with strings only) and Score rows, with
// strings and without; score: the Score field's number.
void ForStoresWithAndWithoutStrings(
    const std::function<void(RowStore& store, bool strings, std::int32_t score)>& body) {
  for (const bool strings : {true, false}) {
    SCOPED_TRACE(strings ? "with strings" : "fixed fields only");
    TQBXFieldDefs defs;
    AddIdAndCity(defs, strings);
    engine_testing::AddField(defs, "Score", kAdvInteger);
    RowStore store(defs);
    body(store, strings, strings ? 2 : 1);
  }
}

// A request that walks the session's records forward from the start into buffer.
TQBXGetRecordRequest ForwardFromStart(std::vector<std::uint8_t>& buffer) {
  TQBXGetRecordRequest request;
  request.SessionID = kSession;
  request.Direction = 1;
  request.AtBOF = 1;
  request.RecordBuffer = buffer.data();
  return request;
}

// Storage order: page, then slot.
struct InStorageOrder {
  bool operator()(const TQBXRecordID& a, const TQBXRecordID& b) const {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.PageItemNo < b.PageItemNo;
  }
};

// What a read at a position gives: the error it raised, else the record.
struct ReadOutcome {
  testing_support::RaisedError raised;
  std::vector<std::uint8_t> record;
  bool operator==(const ReadOutcome&) const = default;
};
ReadOutcome ReadAt(RowStore& store, const TQBXRecordID& id) {
  ReadOutcome outcome{{}, NullRecord(store.Fields())};
  TQBXGetRecordRequest at;
  at.SessionID = kSession;
  at.SetPosition(id);
  at.RecordBuffer = outcome.record.data();
  outcome.raised = testing_support::Raised([&] { store.Records().GetRecord(at); });
  if (outcome.raised.code != 0) outcome.record.clear();
  return outcome;
}

TEST(DiskRowLayoutTest, RowSizeDecidesTheLayout) {
  struct Case {
    std::int32_t row_size;
    std::int32_t data_size;
    bool large;
    std::int32_t per_page;
  };
  for (const Case c : {Case{2027, kData, false, 2}, Case{2028, kData, true, 1},
                       Case{4057, kData, true, 1}, Case{100, kData, false, 40},
                       Case{1, kData, false, 3605}, Case{2, 5, false, 2}, Case{1, 4, false, 3},
                       Case{kMaxStoredRowSize, kData, true, 1}}) {
    SCOPED_TRACE(c.row_size);
    const TQBXRowLayout layout = DecideRowLayout(c.row_size, c.data_size);
    EXPECT_EQ(layout.LargeRows, c.large);
    EXPECT_EQ(layout.RecordsPerPage, c.per_page);
    if (!c.large) { EXPECT_LE(layout.SlotOffset(layout.RecordsPerPage), c.data_size); }
  }
  ExpectRaises(10522, [] { DecideRowLayout(0, kData); });
  ExpectRaises(10522, [] { DecideRowLayout(10, 0); });
  // A larger row is no table's: its chain would take pages without bound.
  ExpectRaises(10522, [] { DecideRowLayout(kMaxStoredRowSize + 1, kData); });
  ExpectRaises(10522, [] { DecideRowLayout(std::numeric_limits<std::int32_t>::max(), 88); });
}

TEST(DiskRecordManagerTest, RowsAtTheLayoutBoundaryAreStoredAndReadBack) {
  struct Case {
    std::int32_t row_size;       // S: the NULL bitmap byte and a bytes field
    std::size_t pages_per_row;   // pages of one row's chain; 0 for fixed rows
    std::int32_t rows_per_page;
  };
  for (const Case c : {Case{2027, 0, 2}, Case{2028, 1, 1}, Case{4057, 2, 1}, Case{100, 0, 40}}) {
    SCOPED_TRACE(c.row_size);
    TQBXFieldDefs defs;
    engine_testing::AddField(defs, "Bytes", kAdvBytes, c.row_size - 1);
    RowStore store(defs);
    ASSERT_EQ(store.Records().DiskRecordBufferSize(), c.row_size);
    EXPECT_EQ(store.Records().RecordsPerPage(), c.rows_per_page);
    std::map<TQBXRecordID, std::vector<std::uint8_t>, InStorageOrder> model;
    for (int i = 0; i < 5; ++i) {
      std::vector<std::uint8_t> record = NullRecord(store.Fields());
      SetBytes(store.Fields(), record, 0, Pattern(static_cast<std::size_t>(c.row_size - 1),
                                                  static_cast<std::uint8_t>(i)));
      const TQBXRecordID id = store.Insert(record);
      model[id] = record;
    }
    store.Commit();
    EXPECT_EQ(store.Records().GetRecordCount(), 5);
    std::set<std::int32_t> row_pages;
    for (const auto& [id, record] : model) {
      row_pages.insert(id.PageNo);
      const std::vector<std::uint8_t> read = store.Get(id);
      EXPECT_TRUE(std::equal(record.begin(), record.begin() + c.row_size, read.begin()));
    }
    EXPECT_EQ(row_pages.size(), c.pages_per_row ? 5u : (5u + c.rows_per_page - 1) / c.rows_per_page);
    if (c.pages_per_row == 2) {
      // The second page of a 4057-byte row holds its last byte.
      const auto& [id, record] = *model.begin();
      const std::int32_t second =
          TQBXDiskPageHeader::GetNextPage(store.Pages().StoredPage(id.PageNo).data());
      EXPECT_EQ(store.Pages().StoredPage(second)[40], record[c.row_size - 1]);
      EXPECT_EQ(store.Records().PageMaps().GetPageEntry(kSession, second).Kind,
                kTablePageRowContinuation);
    }
    std::vector<TQBXRecordID> ids;
    for (const auto& entry : model) ids.push_back(entry.first);
    EXPECT_EQ(store.Walk(true), ids);
    EXPECT_EQ(store.Walk(false), ids);
  }
}

// A store of one integer field holding one committed row.
struct OneRowStore {
  OneRowStore() {
    engine_testing::AddField(defs, "ID", kAdvInteger);
    store = std::make_unique<RowStore>(defs);
    record = NullRecord(store->Fields());
    SetInt32(store->Fields(), record, 0, 3);
    id = store->Insert(record);
    store->Commit();
  }
  TQBXFieldDefs defs;
  std::unique_ptr<RowStore> store;
  std::vector<std::uint8_t> record;
  TQBXRecordID id;
};

TEST(DiskRecordManagerTest, DeletingTheOnlyRowOfAPageFreesIt) {
  OneRowStore one;
  RowStore& store = *one.store;
  const TQBXRecordID id = one.id;
  std::vector<std::uint8_t>& record = one.record;
  EXPECT_TRUE(store.Records().DeleteRecord(kSession, id));
  store.Commit();
  EXPECT_TRUE(store.Pages().IsFree(id.PageNo));
  EXPECT_EQ(store.Records().GetRecordCount(), 0);
  EXPECT_FALSE(store.Records().RecordExists(kSession, id));
  EXPECT_TRUE(store.Walk(true).empty());
  // The page comes back as a fresh row page: every other slot free.
  const TQBXRecordID again = store.Insert(record);
  store.Commit();
  EXPECT_EQ(again.PageItemNo, 0);
  const std::uint8_t* bitmap = store.Pages().StoredPage(again.PageNo).data() + 40;
  EXPECT_EQ(bitmap[0], 0xFE);
  EXPECT_EQ(bitmap[1], 0xFF);
}

TEST(DiskRecordManagerTest, InsertsUpdatesAndDeletesFollowAModel) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "ID", kAdvInteger);
  engine_testing::AddField(defs, "Name", kAdvVarchar, 40);
  engine_testing::AddField(defs, "Pad", kAdvBytes, 300);  // 13 rows per page
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  std::map<TQBXRecordID, std::int32_t, InStorageOrder> model;
  auto record_of = [&](std::int32_t key) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    SetInt32(fields, record, 0, key);
    if (key % 3 != 0) SetText(fields, record, 1, "name " + std::to_string(key));
    return record;
  };
  for (std::int32_t key = 0; key < 120; ++key) {
    std::vector<std::uint8_t> record = record_of(key);
    model[store.Insert(record)] = key;
  }
  store.Commit();
  std::int32_t n = 0;
  for (auto it = model.begin(); it != model.end(); ++n) {
    if (n % 4 == 1) {
      EXPECT_TRUE(store.Records().DeleteRecord(kSession, it->first));
      it = model.erase(it);
    } else if (n % 4 == 2) {
      it->second += 1000;
      EXPECT_TRUE(store.Records().UpdateRecord(kSession, it->first, record_of(it->second).data()));
      ++it;
    } else {
      ++it;
    }
  }
  store.Commit();
  for (std::int32_t key = 200; key < 230; ++key) {
    std::vector<std::uint8_t> record = record_of(key);
    model[store.Insert(record)] = key;
  }
  store.Commit();
  EXPECT_EQ(store.Records().GetRecordCount(), static_cast<std::int64_t>(model.size()));
  std::vector<TQBXRecordID> ids;
  std::int64_t number = 1;
  for (const auto& [id, key] : model) {
    ids.push_back(id);
    const std::vector<std::uint8_t> record = store.Get(id);
    EXPECT_EQ(GetInt32(fields, record, 0), key);
    EXPECT_EQ(GetText(fields, record, 1), key % 3 ? "name " + std::to_string(key) : "<null>");
    EXPECT_TRUE(store.Records().RecordExists(kSession, id));
    EXPECT_LE(store.Records().GetRecNoByPosition(id), number++);
  }
  EXPECT_EQ(store.Walk(true), ids);
  EXPECT_EQ(store.Walk(false), ids);
  EXPECT_EQ(store.Records().GetRecNoByPosition({1 << 24, 0}), 0);
  // Emptying gives every page back but the page-map file.
  store.Records().EmptyRecords(kSession);
  store.Commit();
  EXPECT_EQ(store.Records().GetRecordCount(), 0);
  EXPECT_TRUE(store.Walk(true).empty());
  EXPECT_EQ(store.Pages().PagesInUse(), 4u);
}

TEST(DiskRecordManagerTest, GetRecordAnswersBofEofAndNoRecord) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "ID", kAdvInteger);
  RowStore store(defs);
  std::vector<std::uint8_t> buffer = NullRecord(store.Fields());
  TQBXGetRecordRequest request;
  request.SessionID = kSession;
  request.RecordBuffer = buffer.data();
  struct Case {
    std::uint8_t bof, eof, direction, result;
  };
  // On an empty table.
  for (const Case c : {Case{1, 0, 1, 2}, Case{1, 0, 2, 1}, Case{1, 0, 0, 3}, Case{0, 1, 2, 1},
                       Case{0, 1, 1, 2}, Case{0, 1, 0, 3}}) {
    request.AtBOF = c.bof;
    request.AtEOF = c.eof;
    request.Direction = c.direction;
    store.Records().GetRecord(request);
    EXPECT_EQ(request.Result, c.result) << int(c.bof) << int(c.eof) << int(c.direction);
  }
  std::vector<std::uint8_t> record = NullRecord(store.Fields());
  SetInt32(store.Fields(), record, 0, 5);
  const TQBXRecordID id = store.Insert(record);
  request.AtBOF = 1;
  request.AtEOF = 0;
  request.Direction = 1;
  store.Records().GetRecord(request);
  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(request.AtBOF, 0);
  EXPECT_EQ(GetInt32(store.Fields(), buffer, 0), 5);
  // Deleted under the position: direction 0 raises, moving on finds EOF.
  store.Records().DeleteRecord(kSession, id);
  request.Direction = 0;
  ExpectRaises(10518, [&] { store.Records().GetRecord(request); });
  request.Direction = 1;
  store.Records().GetRecord(request);
  EXPECT_EQ(request.Result, 2);
}

TEST(DiskRecordManagerTest, StringsAreItemsWithTheirTerminator) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "Ansi", kAdvVarchar, 10);
  engine_testing::AddField(defs, "Wide", kAdvWideVarchar, 10);
  engine_testing::AddField(defs, "Packed", kAdvVarchar, 3000).BlobCompressionAlgorithm = caZLIB;
  defs.GetFieldDef(2).BlobCompressionMode = 6;
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  std::vector<std::uint8_t> record = NullRecord(fields);
  SetText(fields, record, 0, "abc");
  SetWideText(fields, record, 1, u"abc");
  const std::string long_text(2900, 'q');
  SetText(fields, record, 2, long_text);
  const TQBXRecordID id = store.Insert(record);
  store.Commit();
  const std::vector<std::uint8_t> row = store.StoredRow(id);
  struct Case {
    std::int32_t field;
    std::int64_t length;
  };
  for (const Case c : {Case{0, 4}, Case{1, 8}, Case{2, 2901}}) {
    std::int64_t size = 0;
    TQBXDataItemHeader header;
    store.Records().ReadDataItem(
        kSession, LoadRecordID(row.data() + fields.GetFieldDef(c.field).RecordOffset), size, header);
    EXPECT_EQ(header.BlockCount, -1);
    EXPECT_EQ(header.UncompressedSize, c.length) << c.field;
    EXPECT_EQ(header.StoredSize, size);
    if (c.field < 2) { EXPECT_EQ(size, c.length); }
  }
  const std::vector<std::uint8_t> read = store.Get(id);
  EXPECT_EQ(GetText(fields, read, 0), "abc");
  EXPECT_EQ(GetWideText(fields, read, 1), u"abc");
  EXPECT_EQ(GetText(fields, read, 2), long_text);
}

// A record read copies neither its row page nor its string's item page as
// the pages' stored images: the copy waits for a change, which takes the
// bytes the store still holds.
TEST(DiskRecordManagerTest, AReadKeepsNoStoredImageUntilAChangeTakesThePage) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "ID", kAdvInteger);
  engine_testing::AddField(defs, "Name", kAdvVarchar, 12);
  RowStore store(defs);
  store.Pages().SetKeepsStoredImages(true);
  const TQBXFieldDefs& fields = store.Fields();
  std::vector<std::uint8_t> record = NullRecord(fields);
  SetInt32(fields, record, 0, 1);
  SetText(fields, record, 1, "first");
  const TQBXRecordID id = store.Insert(record);
  store.Commit();
  const std::vector<std::uint8_t> row = store.StoredRow(id);
  const std::int32_t row_page = id.PageNo;  // copied out of the packed ID
  const std::int32_t item_page = LoadRecordID(row.data() + fields.GetFieldDef(1).RecordOffset).PageNo;
  ASSERT_NE(row_page, item_page);
  store.Pages().DiscardUnusedPages();

  EXPECT_EQ(GetText(fields, store.Get(id), 1), "first");
  constexpr std::int32_t kLooker = kSession + 1;
  for (const std::int32_t page_no : {row_page, item_page}) {
    TQBXPage* page = store.Pages().GetStoredPage(kLooker, page_no, nullptr, TQBXPageUse::kReadOnly);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetStoredImage(), nullptr) << "page " << page_no;
    EXPECT_TRUE(page->DefersStoredImage()) << "page " << page_no;
    store.Pages().PutPage(page);
  }

  const std::vector<std::uint8_t> stored_before = store.Pages().StoredPage(row_page);
  SetInt32(fields, record, 0, 2);
  EXPECT_TRUE(store.Records().UpdateRecord(kSession, id, record.data()));
  TQBXPage* changed = store.Pages().GetPage(kSession, row_page);
  ASSERT_NE(changed->GetStoredImage(), nullptr);
  EXPECT_EQ(std::memcmp(changed->GetStoredImage(), stored_before.data(), stored_before.size()), 0);
  store.Pages().PutPage(changed);
  store.Commit();
  EXPECT_EQ(GetInt32(fields, store.Get(id), 0), 2);
}

// A read works the field places out once; definitions the table replaces
// are followed, and a field they place outside the manager's rows raises
// only when the row holds a value for it.
TEST(DiskRecordManagerTest, ReadsFollowTheDefinitionsTheTableHasNow) {
  TQBXFieldDefs first;
  engine_testing::AddField(first, "Name", kAdvVarchar, 12);
  engine_testing::AddField(first, "ID", kAdvInteger);
  RowStore store(first);
  std::vector<std::uint8_t> record = NullRecord(store.Fields());
  SetText(store.Fields(), record, 0, "abc");
  SetInt32(store.Fields(), record, 1, 5);
  const TQBXRecordID first_row = store.Insert(record);
  std::vector<std::uint8_t> read = store.Get(first_row);
  EXPECT_EQ(GetText(store.Fields(), read, 0), "abc");
  EXPECT_EQ(GetInt32(store.Fields(), read, 1), 5);

  // The same sizes, the other order: each field now lies where the other was.
  TQBXFieldDefs second;
  engine_testing::AddField(second, "ID", kAdvInteger);
  engine_testing::AddField(second, "Name", kAdvVarchar, 12);
  store.Table().SetFieldDefs(second);
  ASSERT_EQ(store.Fields().StoredRecordSize(), store.Records().DiskRecordBufferSize());
  record = NullRecord(store.Fields());
  SetInt32(store.Fields(), record, 0, 7);
  SetText(store.Fields(), record, 1, "xyz");
  read = store.Get(store.Insert(record));
  EXPECT_EQ(GetInt32(store.Fields(), read, 0), 7);
  EXPECT_EQ(GetText(store.Fields(), read, 1), "xyz");

  // The first layout with a wider ID, which passes the end of the rows this
  // manager was made for: the first row's Name still reads.
  TQBXFieldDefs third;
  engine_testing::AddField(third, "Name", kAdvVarchar, 12);
  engine_testing::AddField(third, "ID", kAdvLargeInt);
  store.Table().SetFieldDefs(third);
  std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(store.Fields().RecordDataSize()) + 8);
  store.Records().ReadRow(kSession, first_row, store.Records().RowBuffer());
  ExpectRaises(10520, [&] { store.Records().UnpackRecord(kSession, unpacked.data()); });
  SetNullBit(true, 1, store.Records().RowBuffer());
  store.Records().UnpackRecord(kSession, unpacked.data());
  EXPECT_EQ(GetText(store.Fields(), unpacked, 0), "abc");
}

TEST(DiskRecordManagerTest, EveryMixOfNullFieldsReadsBackIntoAUsedBuffer) {
  // Fixed fields and strings interleaved: a read copies each present field
  // to its own place, whatever the fields before it hold.
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "A", kAdvInteger);
  engine_testing::AddField(defs, "B", kAdvVarchar, 12);
  engine_testing::AddField(defs, "C", kAdvBytes, 3);
  engine_testing::AddField(defs, "D", kAdvVarchar, 20);
  engine_testing::AddField(defs, "E", kAdvInteger);
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  const std::int32_t count = fields.GetCount();
  std::vector<std::pair<TQBXRecordID, std::vector<std::uint8_t>>> written;
  for (std::int32_t present = 0; present < (1 << count); ++present) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    const auto has = [present](std::int32_t n) { return (present >> n & 1) != 0; };
    if (has(0)) SetInt32(fields, record, 0, 1000 + present);
    if (has(1)) SetText(fields, record, 1, "b" + std::to_string(present));
    if (has(2)) SetBytes(fields, record, 2, Pattern(3, static_cast<std::uint8_t>(present)));
    if (has(3)) SetText(fields, record, 3, "dd" + std::to_string(present * 7));
    if (has(4)) SetInt32(fields, record, 4, -present);
    written.emplace_back(store.Insert(record), record);
  }
  store.Commit();
  std::vector<std::uint8_t> read(written.front().second.size(), 0xEE);
  for (const auto& [id, record] : written) {
    TQBXGetRecordRequest request;
    request.SessionID = kSession;
    request.Direction = 0;
    request.SetPosition(id);
    request.RecordBuffer = read.data();
    store.Records().GetRecord(request);
    ASSERT_EQ(request.Result, 0);
    for (std::int32_t n = 0; n < count; ++n) {
      SCOPED_TRACE("field " + std::to_string(n) + " of row " + std::to_string(id.PageItemNo));
      ASSERT_EQ(IsNullBit(n, read.data()), IsNullBit(n, record.data()));
      if (IsNullBit(n, record.data())) continue;
      const TQBXFieldDef& field = fields.GetFieldDef(n);
      const auto at = static_cast<std::size_t>(field.DataOffset);
      EXPECT_TRUE(std::equal(record.begin() + at, record.begin() + at + field.DataSize,
                             read.begin() + at));
    }
  }
}

TEST(DiskRecordManagerTest, AStringFillingItsFieldIsStoredCutToItsTerminator) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "Name", kAdvVarchar, 5);
  RowStore store(defs);
  std::vector<std::uint8_t> record = NullRecord(store.Fields());
  SetText(store.Fields(), record, 0, "x");
  std::memset(record.data() + store.Fields().GetFieldDef(0).DataOffset, 'z', 6);  // no terminator
  const TQBXRecordID id = store.Insert(record);
  EXPECT_EQ(GetText(store.Fields(), store.Get(id), 0), "zzzzz");
}

// A read limited to some fields leaves the other strings out, marked NULL
// (never the bytes of an earlier row), and only for the buffer it names.
TEST(DiskRecordManagerTest, AReadLimitedToSomeFieldsLeavesTheOtherStringsNull) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "ID", kAdvInteger);
  engine_testing::AddField(defs, "Name", kAdvVarchar, 12);
  engine_testing::AddField(defs, "City", kAdvVarchar, 12);
  RowStore store(defs);
  std::vector<std::uint8_t> record = NullRecord(store.Fields());
  SetInt32(store.Fields(), record, 0, 7);
  SetText(store.Fields(), record, 1, "Ann");
  SetText(store.Fields(), record, 2, "Brisk");
  const TQBXRecordID id = store.Insert(record);
  store.Commit();
  // The limited buffer first holds another row's strings.
  std::vector<std::uint8_t> limited = NullRecord(store.Fields());
  SetText(store.Fields(), limited, 1, "stale");
  const std::vector<std::uint8_t> only_city = {0, 0, 1};
  store.Records().SetFieldsToRead(limited.data(), &only_city);
  TQBXGetRecordRequest request;
  request.SessionID = kSession;
  request.SetPosition(id);
  request.RecordBuffer = limited.data();
  store.Records().GetRecord(request);
  EXPECT_EQ(GetInt32(store.Fields(), limited, 0), 7) << "fixed fields are always read";
  EXPECT_EQ(GetText(store.Fields(), limited, 1), "<null>");
  EXPECT_EQ(GetText(store.Fields(), limited, 2), "Brisk");
  const std::vector<std::uint8_t> whole = store.Get(id);  // another buffer
  EXPECT_EQ(GetText(store.Fields(), whole, 1), "Ann");
  store.Records().SetFieldsToRead(nullptr, nullptr);
  store.Records().GetRecord(request);
  EXPECT_EQ(GetText(store.Fields(), limited, 1), "Ann");

  // Told to leave out every field not marked, the fixed ones come back NULL too.
  SetInt32(store.Fields(), limited, 0, 99);
  store.Records().SetFieldsToRead(limited.data(), &only_city, TQBXUnmarkedFields::kAllLeftOut);
  store.Records().GetRecord(request);
  EXPECT_TRUE(IsNullBit(0, limited.data()));
  EXPECT_EQ(GetText(store.Fields(), limited, 1), "<null>");
  EXPECT_EQ(GetText(store.Fields(), limited, 2), "Brisk");
  EXPECT_EQ(GetInt32(store.Fields(), store.Get(id), 0), 7) << "another buffer is read whole";
  store.Records().SetFieldsToRead(nullptr, nullptr);
}

// A scan that keeps its pages taken reads what one taking them anew reads,
// and hands every page back: when it ends, before a change of its own (which
// must reach the commit), and when a read fails.
TEST(DiskRecordManagerTest, AScanKeepsItsPagesOnlyUntilItEndsOrChangesTheTable) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "ID", kAdvInteger);
  engine_testing::AddField(defs, "City", kAdvVarchar, 12);
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  const std::vector<TQBXRecordID> ids = InsertCityRows(store, 1000, 7);
  store.Commit();
  const std::int32_t first_page = ids.front().PageNo;  // copied out of the packed ID
  const std::int32_t last_page = ids.back().PageNo;
  ASSERT_NE(first_page, last_page) << "the rows must fill several pages";
  // Walks the session's records in storage order; visit sees each read.
  const auto walk = [&](std::int32_t session,
                        const std::function<void(const std::vector<std::uint8_t>&)>& visit) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    TQBXGetRecordRequest request;
    request.SessionID = session;
    request.Direction = 1;
    request.AtBOF = 1;
    request.RecordBuffer = record.data();
    std::vector<std::string> read;
    for (store.Records().GetRecord(request); request.Result == 0;
         store.Records().GetRecord(request)) {
      read.push_back(std::to_string(GetInt32(fields, record, 0)) + ":" +
                     GetText(fields, record, 1));
      if (visit) visit(record);
    }
    return read;
  };
  const std::vector<std::string> expected = walk(kSession, nullptr);
  ASSERT_EQ(expected.size(), ids.size());
  constexpr std::int32_t kOther = kSession + 1;
  {
    TQBXScanPagesScope keep(&store.Records(), kSession);
    EXPECT_EQ(walk(kSession, nullptr), expected);
  }
  EXPECT_EQ(walk(kOther, nullptr), expected) << "a page left taken refuses another session";

  // A change in the middle of a scan, to a row on the page it keeps.
  {
    TQBXScanPagesScope keep(&store.Records(), kSession);
    bool changed = false;
    walk(kSession, [&](const std::vector<std::uint8_t>& record) {
      if (changed || GetInt32(fields, record, 0) != 2) return;
      std::vector<std::uint8_t> update = NullRecord(fields);
      SetInt32(fields, update, 0, 3);
      SetText(fields, update, 1, "Changed");
      EXPECT_TRUE(store.Records().UpdateRecord(kSession, ids[3], update.data()));
      store.Commit();
      changed = true;
    });
    ASSERT_TRUE(changed);
  }
  EXPECT_EQ(store.Pages().SessionPageCount(kSession), 0u) << "the change missed its commit";
  EXPECT_EQ(GetText(fields, store.Get(ids[3]), 1), "Changed");
  std::vector<std::string> read = walk(kOther, nullptr);
  ASSERT_EQ(read.size(), expected.size());
  EXPECT_EQ(read[3], "3:Changed");

  // A string item that cannot be read fails the scan; its pages go back all the same.
  const std::vector<std::uint8_t> row = store.StoredRow(ids[500]);
  const TQBXRecordID item = LoadRecordID(row.data() + fields.GetFieldDef(1).RecordOffset);
  store.Pages().PokeStore(item.PageNo, TQBXDiskPageHeader::kOwnerOffset, kTableID + 1);
  {
    TQBXScanPagesScope keep(&store.Records(), kSession);
    ExpectRaises(10519, [&] { walk(kSession, nullptr); });
  }
  ExpectRaises(10519, [&] { walk(kOther, nullptr); });
  EXPECT_EQ(GetInt32(fields, store.Get(ids[497]), 0), 497) << "a row without a string";
}

// A visit hands over every record the walk reads, in its order and with its
// values, whether pages are kept or not, past freed slots and pages, with or
// without strings; it stops at the record visit says to, and a read made
// during a visit that moves the kept page on loses no record.
TEST(DiskRecordManagerTest, AVisitReadsWhatTheWalkReadsAndStopsWhereAsked) {
  for (const bool strings : {true, false}) {
    SCOPED_TRACE(strings ? "with strings" : "fixed fields only");
    TQBXFieldDefs defs;
    AddIdAndCity(defs, strings);
    RowStore store(defs);
    const TQBXFieldDefs& fields = store.Fields();
    const std::vector<TQBXRecordID> ids = InsertCityRows(store, 2500, 5);
    // Freed slots: the first row, scattered ones, and every row of the
    // second page in storage order.
    std::set<std::int32_t> pages;
    for (const TQBXRecordID& id : ids) {
      const std::int32_t page = id.PageNo;  // copied out of the packed ID
      pages.insert(page);
    }
    ASSERT_GE(pages.size(), 3u) << "the rows must fill several pages";
    const std::int32_t second_page = *std::next(pages.begin());
    for (std::size_t n = 0; n < ids.size(); ++n) {
      if (n == 0 || n % 11 == 3 || ids[n].PageNo == second_page) {
        EXPECT_TRUE(store.Records().DeleteRecord(kSession, ids[n]));
      }
    }
    store.Commit();
    const auto text_of = [&](const std::vector<std::uint8_t>& record) {
      return std::to_string(GetInt32(fields, record, 0)) + ":" +
             (strings ? GetText(fields, record, 1) : std::string());
    };
    std::vector<std::string> expected;
    for (const TQBXRecordID& id : store.Walk(true)) expected.push_back(text_of(store.Get(id)));
    const std::vector<TQBXRecordID> positions = store.Walk(true);
    ASSERT_GT(expected.size(), 500u);

    // Visits from the start; stop_at: the visit that answers false (-1: none);
    // nested: each visit first reads the first record with a walk of its own.
    const auto visit_all = [&](int stop_at, bool nested, TQBXGetRecordRequest& request) {
      std::vector<std::uint8_t> record = NullRecord(fields);
      request = ForwardFromStart(record);
      std::vector<std::string> read;
      std::vector<TQBXRecordID> at;
      store.Records().VisitRecordsForward(request, [&] {
        if (nested) {
          std::vector<std::uint8_t> other = NullRecord(fields);
          TQBXGetRecordRequest first = ForwardFromStart(other);
          store.Records().GetRecord(first);
          EXPECT_EQ(first.Result, 0);
        }
        read.push_back(text_of(record));
        at.push_back(request.Position());
        return static_cast<int>(read.size()) - 1 != stop_at;
      });
      EXPECT_EQ(at, std::vector<TQBXRecordID>(positions.begin(),
                                              positions.begin() + static_cast<long>(at.size())));
      return read;
    };
    for (const bool keep_pages : {false, true}) {
      for (const bool nested : {false, true}) {
        SCOPED_TRACE(std::string(keep_pages ? "pages kept" : "pages not kept") +
                     (nested ? ", nested reads" : ""));
        TQBXScanPagesScope keep(keep_pages ? &store.Records() : nullptr, kSession);
        TQBXGetRecordRequest request;
        EXPECT_EQ(visit_all(-1, nested, request), expected);
        EXPECT_EQ(request.Result, 2) << "the records end";
        const int stop_at = static_cast<int>(expected.size()) / 2;
        const std::vector<std::string> part = visit_all(stop_at, nested, request);
        EXPECT_EQ(part.size(), static_cast<std::size_t>(stop_at) + 1);
        EXPECT_EQ(request.Result, 0);
        EXPECT_TRUE(request.Position() == positions[static_cast<std::size_t>(stop_at)]);
      }
    }
    EXPECT_EQ(store.Pages().SessionPageCount(kSession), 0u);
  }
}

// What a test put to a stored row is told of each field is what the read of
// the whole row puts into the record buffer: fixed fields of every width,
// strings and NULLs, over pages with freed slots; and a field the table's
// definitions now place past the end of the rows is not told, so that the
// row's read raises for it.
TEST(DiskRecordManagerTest, AStoredRowTestIsToldTheFieldsTheReadRecordHolds) {
  TQBXFieldDefs defs;
  AddFields(defs, {{"ID", kAdvInteger, 0}, {"Name", kAdvVarchar, 12}, {"Small", kAdvSmallInt, 0},
                   {"Big", kAdvLargeInt, 0}, {"Ratio", kAdvDouble, 0}, {"Code", kAdvBytes, 5}});
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  const std::int32_t count = fields.GetCount();
  std::vector<TQBXRecordID> ids;
  for (int n = 0; n < 900; ++n) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    for (std::int32_t f = 0; f < count; ++f) {
      if ((n + f) % 4 == 0) continue;  // NULL
      if (f == 1) {
        SetText(fields, record, f, "name" + std::to_string(n));
      } else {
        const auto size = static_cast<std::size_t>(fields.GetFieldDef(f).DataSize);
        SetBytes(fields, record, f, Pattern(size, static_cast<std::uint8_t>(n * 7 + f)));
      }
    }
    ids.push_back(store.Insert(record));
  }
  // Row 0 stays: the first row read, whose read no test precedes, must read
  // after the definitions change below too.
  for (std::size_t n = 1; n < ids.size(); n += 5) {
    EXPECT_TRUE(store.Records().DeleteRecord(kSession, ids[n]));
  }
  store.Commit();

  struct Told {
    bool told = false;
    bool null = false;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Told> told(static_cast<std::size_t>(count));
  bool asked = false;  // whether the row visited was tested first
  const TQBXStoredRowTest ask_every_field{[&](TQBXStoredRowFields& row) {
    asked = true;
    for (std::int32_t f = 0; f < count; ++f) {
      Told& field = told[static_cast<std::size_t>(f)];
      const std::uint8_t* data = nullptr;
      std::int32_t size = 0;
      field.told = row.Field(f, data, size, field.null);
      field.bytes.clear();
      if (field.told && !field.null) field.bytes.assign(data, data + size);
    }
    return TQBXStoredRowVerdict::kRead;
  }, std::nullopt};
  std::vector<std::uint8_t> record = NullRecord(fields);
  TQBXGetRecordRequest request = ForwardFromStart(record);
  TQBXScanPagesScope keep(&store.Records(), kSession);
  std::size_t tested = 0;
  store.Records().VisitRecordsForward(
      request,
      [&] {
        // A page's first row is read before any test: nothing was told of it.
        if (!std::exchange(asked, false)) return true;
        ++tested;
        for (std::int32_t f = 0; f < count; ++f) {
          const TQBXFieldDef& field = fields.GetFieldDef(f);
          const Told& seen = told[static_cast<std::size_t>(f)];
          EXPECT_TRUE(seen.told) << field.Name;
          EXPECT_EQ(seen.null, IsNullBit(f, record.data())) << field.Name;
          if (seen.null) continue;
          const std::uint8_t* read = record.data() + field.DataOffset;
          EXPECT_EQ(seen.bytes, std::vector<std::uint8_t>(read, read + field.DataSize))
              << field.Name;
        }
        return true;
      },
      &ask_every_field);
  EXPECT_GT(tested, 600u);

  // ID widened past the end of the rows this manager was made for, its NULL
  // bit the old Ratio's: NULL in row 0, not in row 2, the next one tested.
  TQBXFieldDefs wider;
  AddFields(wider, {{"Name", kAdvVarchar, 12}, {"Ratio", kAdvDouble, 0}, {"Small", kAdvSmallInt, 0},
                    {"Big", kAdvLargeInt, 0}, {"ID", kAdvBytes, 64}});
  store.Table().SetFieldDefs(wider);
  told.assign(5, Told{});
  const TQBXStoredRowTest ask_id{[&](TQBXStoredRowFields& row) {
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    bool null = false;
    told[0].told = row.Field(4, data, size, null);
    return told[0].told ? TQBXStoredRowVerdict::kPassOver : TQBXStoredRowVerdict::kRead;
  }, std::nullopt};
  std::vector<std::uint8_t> wide_record = NullRecord(store.Fields());
  request = ForwardFromStart(wide_record);
  // The row is read whole, and loading it fails as a read of a row with strings does.
  ExpectRaises(10519, [&] {
    store.Records().VisitRecordsForward(request, [] { return true; }, &ask_id);
  });
  EXPECT_FALSE(told[0].told);
}

// A walk whose test has a lead (an integer comparison the test asks first)
// visits the rows, in the order and with the positions, that it visits with
// the test alone: for integer fields of every width, each comparison, NULLs,
// freed slots and a freed page, with the pages kept or not and visits that
// read elsewhere (moving the hold). The test is never asked of a row the
// lead turns down, where the lead is used.
TEST(DiskRecordManagerTest, AWalkWithALeadVisitsWhatTheTestAloneVisits) {
  TQBXFieldDefs defs;
  AddFields(defs, {{"ID", kAdvInteger, 0}, {"City", kAdvVarchar, 12}, {"Small", kAdvSmallInt, 0},
                   {"Big", kAdvLargeInt, 0}, {"Byte", kAdvByte, 0}, {"Word", kAdvWord, 0}});
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  std::mt19937 random(151226);
  std::vector<TQBXRecordID> ids;
  for (int n = 0; n < 1500; ++n) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    SetInt32(fields, record, 0, n);
    if (n % 3 != 0) SetText(fields, record, 1, "City" + std::to_string(n % 8));
    for (std::int32_t f = 2; f < fields.GetCount(); ++f) {
      if (random() % 5 == 0) continue;  // NULL
      // Small values around the constants below, negative ones included.
      const std::int64_t value = static_cast<std::int64_t>(random() % 9) - 4;
      std::vector<std::uint8_t> bytes(8);
      std::memcpy(bytes.data(), &value, 8);  // little-endian: any width's value
      SetBytes(fields, record, f, bytes);
    }
    ids.push_back(store.Insert(record));
  }
  std::set<std::int32_t> pages;
  for (const TQBXRecordID& id : ids) {
    const std::int32_t page = id.PageNo;  // copied out of the packed ID
    pages.insert(page);
  }
  ASSERT_GE(pages.size(), 3u);
  const std::int32_t second_page = *std::next(pages.begin());
  for (std::size_t n = 0; n < ids.size(); ++n) {
    if (n % 7 == 2 || ids[n].PageNo == second_page) {
      EXPECT_TRUE(store.Records().DeleteRecord(kSession, ids[n]));
    }
  }
  store.Commit();

  // The accepted orders of =, <>, <, >, <= and >=.
  const std::uint8_t comparisons[] = {0b001, 0b110, 0b010, 0b100, 0b011, 0b101};
  for (std::int32_t f = 2; f < fields.GetCount(); ++f) {
    const TQBXFieldDef& field = fields.GetFieldDef(f);
    for (const std::uint8_t accepted : comparisons) {
      for (const std::int64_t constant : {-2, 0, 3}) {
        SCOPED_TRACE(field.Name + " orders " + std::to_string(accepted) + " constant " +
                     std::to_string(constant));
        TQBXStoredRowLead lead;
        lead.field_no = f;
        lead.size = field.DataSize;
        lead.type = field.BaseType;
        lead.constant = constant;
        lead.accepted_orders = accepted;
        std::size_t turned_down_asked = 0;
        // The test the lead leads: the comparison, then every third row read.
        const auto test = [&](TQBXStoredRowFields& row) {
          const std::uint8_t* data = nullptr;
          std::int32_t size = 0;
          bool null = false;
          EXPECT_TRUE(row.Field(f, data, size, null));
          if (!null && !IntegerOrderAccepted(accepted, LoadInteger(data, field.BaseType), constant)) {
            ++turned_down_asked;
            return TQBXStoredRowVerdict::kPassOver;
          }
          EXPECT_TRUE(row.Field(0, data, size, null));
          std::int32_t id = 0;
          std::memcpy(&id, data, sizeof(id));
          return id % 3 == 0 ? TQBXStoredRowVerdict::kRead : TQBXStoredRowVerdict::kVisitUnread;
        };
        for (const bool keep_pages : {false, true}) {
          for (const bool nested : {false, true}) {
            std::vector<std::vector<TQBXRecordID>> visited;
            for (const bool with_lead : {false, true}) {
              TQBXStoredRowTest skip_test{test, std::nullopt};
              if (with_lead) skip_test.lead = lead;
              turned_down_asked = 0;
              TQBXScanPagesScope keep(keep_pages ? &store.Records() : nullptr, kSession);
              std::vector<std::uint8_t> record = NullRecord(fields);
              TQBXGetRecordRequest request = ForwardFromStart(record);
              visited.emplace_back();
              store.Records().VisitRecordsForward(
                  request,
                  [&] {
                    if (nested) {
                      std::vector<std::uint8_t> other = NullRecord(fields);
                      TQBXGetRecordRequest elsewhere = ForwardFromStart(other);
                      store.Records().GetRecord(elsewhere);
                    }
                    visited.back().push_back(request.Position());
                    return true;
                  },
                  &skip_test);
              EXPECT_EQ(request.Result, 2) << "the records end";
              if (with_lead && keep_pages) { EXPECT_EQ(turned_down_asked, 0u); }
            }
            EXPECT_EQ(visited[1], visited[0]) << "keep " << keep_pages << " nested " << nested;
            EXPECT_GT(visited[0].size(), 10u);
          }
        }
      }
    }
  }
}

// The record at a position read while a scan keeps its page (taken off the
// kept page) is the record read with nothing kept, with or without strings,
// NULL strings and a fixed field after the string among them; a freed slot
// and a string that cannot be read are refused with the errors of a read
// that takes its page.
TEST(DiskRecordManagerTest, AReadAtAPositionOnTheKeptPageReadsWhatAReadWithoutItReads) {
  ForStoresWithAndWithoutStrings([](RowStore& store, bool strings, std::int32_t score) {
    const TQBXFieldDefs& fields = store.Fields();
    std::vector<TQBXRecordID> freed;
    for (int n = 0; n < 1500; ++n) {
      std::vector<std::uint8_t> record = NullRecord(fields);
      SetInt32(fields, record, 0, n);
      if (strings && n % 4 != 0) SetText(fields, record, 1, "City" + std::to_string(n));
      SetInt32(fields, record, score, 1000 - n);
      const TQBXRecordID id = store.Insert(record);
      if (n % 9 == 0) freed.push_back(id);
    }
    for (const TQBXRecordID& id : freed) EXPECT_TRUE(store.Records().DeleteRecord(kSession, id));
    store.Commit();
    const std::vector<TQBXRecordID> positions = store.Walk(true);
    std::vector<std::vector<std::uint8_t>> expected;
    for (const TQBXRecordID& id : positions) expected.push_back(store.Get(id));
    const std::int32_t not_a_row = strings ? 10519 : 10518;
    // Reads the record at id, raising what the read raises.
    const auto read_at = [&](const TQBXRecordID& id) {
      std::vector<std::uint8_t> record = NullRecord(fields);
      TQBXGetRecordRequest at;
      at.SessionID = kSession;
      at.SetPosition(id);
      at.RecordBuffer = record.data();
      store.Records().GetRecord(at);
    };

    std::vector<std::uint8_t> walked = NullRecord(fields);
    TQBXGetRecordRequest request = ForwardFromStart(walked);
    auto keep = std::make_unique<TQBXScanPagesScope>(&store.Records(), kSession);
    std::size_t n = 0;
    for (store.Records().GetRecord(request); request.Result == 0;
         store.Records().GetRecord(request), ++n) {
      ASSERT_LT(n, positions.size());
      // Once on the page the walk has just taken, once more after another
      // read at a position of the same page.
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(store.Get(positions[n]), expected[n]) << "row " << n;
      }
      const std::int32_t page = positions[n].PageNo;  // copied out of the packed ID
      for (const TQBXRecordID& id : freed) {
        if (id.PageNo == page) ExpectRaises(not_a_row, [&] { read_at(id); });
      }
    }
    EXPECT_EQ(n, positions.size());
    keep.reset();
    if (!strings) return;
    // A damaged string item on the kept page's rows: refused, as without keeping.
    const TQBXRecordID damaged = positions[positions.size() / 2];
    const std::vector<std::uint8_t> row = store.StoredRow(damaged);
    const TQBXRecordID item = LoadRecordID(row.data() + fields.GetFieldDef(1).RecordOffset);
    ASSERT_NE(GetText(fields, store.Get(damaged), 1), "");
    store.Pages().PokeStore(item.PageNo, TQBXDiskPageHeader::kOwnerOffset, kTableID + 1);
    // A walk that reads no string takes the row's page.
    keep = std::make_unique<TQBXScanPagesScope>(&store.Records(), kSession);
    const std::vector<std::uint8_t> id_only = {1, 0};
    TQBXFieldsToReadScope partial(&store.Records(), walked.data(), id_only);
    request = ForwardFromStart(walked);
    for (store.Records().GetRecord(request); request.Result == 0 && !(request.Position() == damaged);
         store.Records().GetRecord(request)) {
    }
    ASSERT_EQ(request.Result, 0);
    ExpectRaises(10519, [&] { read_at(damaged); });
  });
}

// Reads at positions that jump from page to page while the scan keeps
// pages, each taking its row page for the scan, read what the same reads
// read without keeping: the rows, at integer edges and with NULLs, and for
// a freed slot, a slot beyond the page or a page holding none of the
// table's rows the same error.
TEST(DiskRecordManagerTest, ReadsJumpingFromPageToPageWhileKeepingReadWhatReadsWithoutItRead) {
  ForStoresWithAndWithoutStrings([](RowStore& store, bool strings, std::int32_t score) {
    const TQBXFieldDefs& fields = store.Fields();
    constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
    std::vector<TQBXRecordID> positions;
    std::vector<std::int32_t> inserted_ids;  // the ID field of positions[n], -1 for a freed slot
    std::vector<TQBXRecordID> freed;
    for (int n = 0; n < 1200; ++n) {
      std::vector<std::uint8_t> record = NullRecord(fields);
      const std::int32_t value = n % 2 == 0 ? kInt32Min + n : kInt32Max - n;
      SetInt32(fields, record, 0, value);
      if (strings && n % 5 != 0) SetText(fields, record, 1, "City" + std::to_string(n));
      if (n % 7 != 0) SetInt32(fields, record, score, n % 3 == 0 ? kInt32Max : -n);
      const TQBXRecordID id = store.Insert(record);
      positions.push_back(id);
      inserted_ids.push_back(n % 11 == 0 ? -1 : value);
      if (n % 11 == 0) freed.push_back(id);
    }
    for (const TQBXRecordID& id : freed) EXPECT_TRUE(store.Records().DeleteRecord(kSession, id));
    store.Commit();
    const std::size_t rows = positions.size();
    // Positions no row can stand at.
    for (const TQBXRecordID& id : {TQBXRecordID{positions[0].PageNo, 0xFFFE}, TQBXRecordID{0, 0},
                                   TQBXRecordID{-1, 0}, TQBXRecordID{1 << 28, 0}}) {
      positions.push_back(id);
    }
    std::vector<std::size_t> order(positions.size());
    for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    std::vector<ReadOutcome> expected;
    for (const std::size_t n : order) expected.push_back(ReadAt(store, positions[n]));
    {
      TQBXScanPagesScope keep(&store.Records(), kSession);
      for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t n = order[k];
        SCOPED_TRACE("position " + std::to_string(positions[n].PageNo) + ":" +
                     std::to_string(positions[n].PageItemNo));
        const ReadOutcome kept = ReadAt(store, positions[n]);
        EXPECT_EQ(kept, expected[k]);
        if (n >= rows) {
          EXPECT_NE(kept.raised.code, 0);
        } else if (inserted_ids[n] == -1) {
          EXPECT_EQ(kept.raised.code, strings ? 10519 : 10518);
        } else {
          ASSERT_EQ(kept.raised.code, 0);
          EXPECT_EQ(GetInt32(fields, kept.record, 0), inserted_ids[n]);
        }
      }
    }
    // Every page the scan kept went back, also past the reads that failed:
    // another session may take each one.
    for (std::int32_t page_no = 0; page_no < store.Pages().GetPageCount(); ++page_no) {
      testing::FakePageManager& pages = store.Pages();
      EXPECT_EQ(RaisedCode([&] { pages.PutPage(pages.GetPage(kSession + 1, page_no)); }), 0)
          << "page " << page_no;
    }
  });
}

// Reads by position in an order that jumps between row and item pages, as
// a read through an index does, give while the scan keeps pages what they
// give without: strings NULL, empty, filling their field, multi-byte and
// wide, and long ones in chains; and so again after commits that delete
// rows (freeing item pages), insert others into the room left and rewrite
// strings, which moves items on pages whose places were remembered.
TEST(DiskRecordManagerTest, ReadsByPositionWhileKeepingReadWhatReadsWithoutItReadAcrossChanges) {
  TQBXFieldDefs defs;
  AddFields(defs, {{"ID", kAdvInteger, 0},
                   {"Name", kAdvVarchar, 24},
                   {"Wide", kAdvWideVarchar, 10},
                   {"Notes", kAdvVarchar, 6000}});
  RowStore store(defs);
  const TQBXFieldDefs& fields = store.Fields();
  std::mt19937 random(11);
  const std::vector<std::string> names = {"", "a", std::string(23, 'z'), "Zo\xC3\xAB \xE2\x82\xAC",
                                          "\xF0\x9F\x8E\xB2 dice"};
  const std::vector<std::u16string> wides = {u"", u"w", u"\u00E9t\u00E9", u"123456789"};
  const auto fill = [&](std::vector<std::uint8_t>& record, int n) {
    SetInt32(fields, record, 0, n);
    const std::uint32_t pick = random();
    if (pick % 7 != 0) SetText(fields, record, 1, names[pick % names.size()] + std::to_string(n % 10));
    if (pick % 5 != 0) SetWideText(fields, record, 2, wides[pick / 5 % wides.size()]);
    if (pick % 13 == 0) {
      SetText(fields, record, 3, std::string(4500 + n % 900, static_cast<char>('a' + n % 26)));
    } else if (pick % 3 == 0) {
      SetText(fields, record, 3, "note " + std::to_string(n));
    }
  };
  std::vector<TQBXRecordID> positions;  // of the rows the table holds
  std::vector<TQBXRecordID> deleted;    // read too: a slot left free or filled again
  for (int n = 0; n < 900; ++n) {
    std::vector<std::uint8_t> record = NullRecord(fields);
    fill(record, n);
    positions.push_back(store.Insert(record));
  }
  store.Commit();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<TQBXRecordID> order = positions;
    order.insert(order.end(), deleted.begin(), deleted.end());
    std::shuffle(order.begin(), order.end(), random);
    std::vector<ReadOutcome> expected;
    for (const TQBXRecordID& id : order) expected.push_back(ReadAt(store, id));
    {
      TQBXScanPagesScope keep(&store.Records(), kSession);
      for (std::size_t k = 0; k < order.size(); ++k) {
        ASSERT_EQ(ReadAt(store, order[k]), expected[k]) << "read " << k;
      }
    }
    // The next round reads after a commit that changed the item pages.
    std::vector<TQBXRecordID> kept_positions;
    for (std::size_t n = 0; n < positions.size(); ++n) {
      const TQBXRecordID id = positions[n];
      if (random() % 3 == 0) {
        EXPECT_TRUE(store.Records().DeleteRecord(kSession, id));
        deleted.push_back(id);
        continue;
      }
      if (random() % 4 == 0) {
        std::vector<std::uint8_t> record = NullRecord(fields);
        fill(record, static_cast<int>(n) + 1000 * (round + 1));
        EXPECT_TRUE(store.Records().UpdateRecord(kSession, id, record.data()));
      }
      kept_positions.push_back(id);
    }
    for (int n = 0; n < 200; ++n) {
      std::vector<std::uint8_t> record = NullRecord(fields);
      fill(record, 5000 + n);
      kept_positions.push_back(store.Insert(record));
    }
    store.Commit();
    positions = kept_positions;
  }
}

// A patch rewrites the marked fixed fields and their NULL bits in place, on
// fixed rows and on large-row chains; the string keeps its item whatever the
// record holds for it, and a marked string is refused before a byte moves.
TEST(DiskRecordManagerTest, APatchRewritesOnlyTheMarkedFixedFields) {
  for (const std::int32_t padding : {8, 5000}) {
    SCOPED_TRACE(padding);
    TQBXFieldDefs defs;
    engine_testing::AddField(defs, "ID", kAdvInteger);
    engine_testing::AddField(defs, "Name", kAdvVarchar, 12);
    engine_testing::AddField(defs, "Score", kAdvInteger);
    engine_testing::AddField(defs, "Pad", kAdvBytes, padding);
    RowStore store(defs);
    const TQBXFieldDefs& fields = store.Fields();
    EXPECT_EQ(store.Records().LargeRows(), padding > kData);
    std::vector<std::uint8_t> record = NullRecord(fields);
    SetInt32(fields, record, 0, 7);
    SetText(fields, record, 1, "Ann");
    SetInt32(fields, record, 2, 50);
    SetBytes(fields, record, 3, Pattern(static_cast<std::size_t>(padding), 3));
    const TQBXRecordID id = store.Insert(record);
    store.Commit();
    const std::vector<std::uint8_t> before = store.StoredRow(id);
    const std::int32_t name_at = fields.GetFieldDef(1).RecordOffset;

    // The patching record holds no name: the stored one must stay.
    std::vector<std::uint8_t> patch = NullRecord(fields);
    SetInt32(fields, patch, 0, 8);
    store.Records().PatchFixedFields(kSession, id, patch.data(), {1, 0, 1, 0});
    const std::vector<std::uint8_t> read = store.Get(id);
    EXPECT_EQ(GetInt32(fields, read, 0), 8);
    EXPECT_EQ(GetText(fields, read, 1), "Ann");
    EXPECT_TRUE(IsNullBit(2, read.data()));
    EXPECT_FALSE(IsNullBit(3, read.data()));
    const std::vector<std::uint8_t> after = store.StoredRow(id);
    EXPECT_TRUE(std::equal(before.begin() + name_at, before.begin() + name_at + 6,
                           after.begin() + name_at))
        << "the string keeps its item";
    const std::int32_t score_at = fields.GetFieldDef(2).RecordOffset;
    EXPECT_TRUE(std::all_of(after.begin() + score_at, after.begin() + score_at + 4,
                            [](std::uint8_t byte) { return byte == 0; }))
        << "a NULL field leaves zeroes";

    ExpectRaises(10517, [&] {
      store.Records().PatchFixedFields(kSession, id, record.data(), {1, 1, 0, 0});
    });
    EXPECT_EQ(store.StoredRow(id), after);
  }
}

class StoredStringFixture : public ::testing::Test {
 protected:
  StoredStringFixture() {
    engine_testing::AddField(defs_, "ID", kAdvInteger);
    engine_testing::AddField(defs_, "Name", kAdvVarchar, 8);
    store_ = std::make_unique<RowStore>(defs_);
    std::vector<std::uint8_t> record = NullRecord(store_->Fields());
    SetInt32(store_->Fields(), record, 0, 42);
    SetText(store_->Fields(), record, 1, "short");
    id_ = store_->Insert(record);
    store_->Commit();
  }
  // Points the stored row's string reference at another item.
  void PointStringAt(const TQBXRecordID& reference) {
    const TQBXFieldDef& field = store_->Fields().GetFieldDef(1);
    const std::size_t at = 40 + static_cast<std::size_t>(store_->Records().Layout().SlotOffset(id_.PageItemNo)) +
                           static_cast<std::size_t>(field.RecordOffset);
    std::uint8_t bytes[6];
    StoreRecordID(bytes, reference);
    for (int i = 0; i < 6; ++i) store_->Pages().PokeStore(id_.PageNo, at + i, bytes[i]);
  }
  std::vector<std::uint8_t> GetRaising(std::int32_t code) {
    std::vector<std::uint8_t> record = NullRecord(store_->Fields());
    TQBXGetRecordRequest request;
    request.SessionID = kSession;
    request.SetPosition(id_);
    request.RecordBuffer = record.data();
    ExpectRaises(code, [&] { store_->Records().GetRecord(request); });
    return record;
  }

  TQBXFieldDefs defs_;
  std::unique_ptr<RowStore> store_;
  TQBXRecordID id_;
};

TEST_F(StoredStringFixture, AStoredStringLongerThanItsFieldIsRefusedNotCopied) {
  TQBXDataItemHeader header;
  header.UncompressedSize = 100;
  header.StoredSize = 100;
  const std::vector<std::uint8_t> text(100, 'w');
  PointStringAt(store_->Records().WriteDataItem(kSession, header, kTablePageStringItems, text.data()));
  store_->Commit();
  const std::vector<std::uint8_t> record = GetRaising(10519);
  // Nothing past the field was written.
  const TQBXFieldDef& field = store_->Fields().GetFieldDef(1);
  for (std::size_t i = field.DataOffset + field.DataSize; i < record.size(); ++i) {
    EXPECT_EQ(record[i], 0) << i;
  }
}

TEST_F(StoredStringFixture, RepairReadsGiveNullForAStringThatCannotBeRead) {
  PointStringAt({id_.PageNo, 0});  // the row page itself: no item page
  GetRaising(10519);
  store_->Table().RecordManagerReadMode = 1;
  const std::vector<std::uint8_t> record = store_->Get(id_);
  EXPECT_EQ(GetText(store_->Fields(), record, 1), "<null>");
  EXPECT_EQ(GetInt32(store_->Fields(), record, 0), 42);
}

TEST_F(StoredStringFixture, AnUpdateKeepsTheItemOfAStringItLeavesAsItWasOnly) {
  const TQBXFieldDef& name = store_->Fields().GetFieldDef(1);
  const auto stored_reference = [&] {
    return LoadRecordID(store_->StoredRow(id_).data() + name.RecordOffset);
  };
  const struct {
    std::int32_t id;
    const char* name;  // null: NULL
    bool kept;
  } kSteps[] = {{43, "short", true},     {43, "other", false},    {44, "other", true},
                {44, nullptr, false},    {45, "back", false},     {45, "back", true},
                // A prefix, a longer value and one differing in its last
                // character are changes, whatever the bytes they share.
                {46, "bac", false},      {46, "bacon", false},    {46, "bacom", false},
                {47, "bacom", true}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(::testing::Message() << step.id << " " << (step.name ? step.name : "NULL"));
    const bool was_null = IsNullBit(1, store_->StoredRow(id_).data());
    const TQBXRecordID before = stored_reference();
    std::vector<std::uint8_t> record = NullRecord(store_->Fields());
    SetInt32(store_->Fields(), record, 0, step.id);
    if (step.name != nullptr) SetText(store_->Fields(), record, 1, step.name);
    ASSERT_TRUE(store_->Records().UpdateRecord(kSession, id_, record.data()));
    store_->Commit();
    const std::vector<std::uint8_t> read = store_->Get(id_);
    EXPECT_EQ(GetInt32(store_->Fields(), read, 0), step.id);
    EXPECT_EQ(GetText(store_->Fields(), read, 1), step.name ? step.name : "<null>");
    if (step.kept) {
      EXPECT_EQ(stored_reference(), before);
    } else if (!was_null) {
      EXPECT_TRUE(store_->Pages().IsFree(before.PageNo));  // the old item went
    }
  }
}

TEST_F(StoredStringFixture, AnUpdateWritesAStringChangedUnderItSinceTheCallerReadIt) {
  // Another handle's commit gave the row a new item since the caller read
  // "short": the caller's unchanged value is a change of the stored one.
  TQBXDataItemHeader header;
  header.UncompressedSize = 6;
  header.StoredSize = 6;
  const std::uint8_t other[] = "other";
  const TQBXRecordID replaced =
      store_->Records().WriteDataItem(kSession, header, kTablePageStringItems, other);
  PointStringAt(replaced);
  store_->Commit();
  std::vector<std::uint8_t> record = NullRecord(store_->Fields());
  SetInt32(store_->Fields(), record, 0, 42);
  SetText(store_->Fields(), record, 1, "short");
  ASSERT_TRUE(store_->Records().UpdateRecord(kSession, id_, record.data()));
  store_->Commit();
  EXPECT_EQ(GetText(store_->Fields(), store_->Get(id_), 1), "short");
}

// BLOB fields: a stored value of every compression written as a record's
// in-record copy, kept as an item and read back through a BLOB stream.
class BlobRowsTest : public ::testing::Test {
 protected:
  BlobRowsTest() {
    engine_testing::AddField(defs_, "ID", kAdvInteger);
    engine_testing::AddField(defs_, "Data", kAdvBlob);
    store_ = std::make_unique<RowStore>(defs_);
  }
  const TQBXFieldDefs& Fields() { return store_->Fields(); }
  // The stored form of value under the algorithm, as a BLOB copy of record.
  blob_testing::StoredValue PutValue(std::vector<std::uint8_t>& record,
                                     const std::vector<std::uint8_t>& value, std::uint8_t algorithm,
                                     std::uint8_t mode) {
    blob_testing::StoredValue stored =
        blob_testing::WriteValue(value, blob_testing::MakeDescriptor(algorithm, mode, 4000));
    const auto* bytes = static_cast<const std::uint8_t*>(stored.data->Memory());
    SetBlobCopy(Fields(), record, 1, static_cast<std::int32_t>(stored.descriptor.BlockCount),
                stored.descriptor.UncompressedSize,
                std::vector<std::uint8_t>(bytes, bytes + stored.data->GetSize()));
    return stored;
  }
  // The value of the item the record's BLOB field refers to.
  std::vector<std::uint8_t> ReadValue(const std::vector<std::uint8_t>& record,
                                      TQBXCompressedBLOBDescriptor descriptor) {
    std::int64_t size = 0;
    TQBXDataItemHeader header;
    QBXMemPtr bytes = store_->Records().ReadDataItem(kSession, BlobReference(Fields(), record, 1),
                                                     size, header);
    blob_testing::StoredValue stored;
    stored.data->Write(bytes.get(), static_cast<std::int32_t>(size));
    descriptor.BlockCount = header.BlockCount;
    descriptor.UncompressedSize = header.UncompressedSize;
    stored.descriptor = descriptor;
    return blob_testing::ReadValue(stored);
  }
  std::vector<std::uint8_t> NewRecord(std::int32_t key) {
    std::vector<std::uint8_t> record = NullRecord(Fields());
    SetInt32(Fields(), record, 0, key);
    return record;
  }

  TQBXFieldDefs defs_;
  std::unique_ptr<RowStore> store_;
};

TEST_F(BlobRowsTest, BlobsOfEveryCompressionAreStoredAsItemsAndReadBack) {
  struct Case {
    std::uint8_t algorithm, mode;
  };
  std::int32_t key = 0;
  for (const Case c : {Case{caNone, 0}, Case{caZLIB, 6}, Case{caBZIP, 9}, Case{caPPM, 1}}) {
    for (std::size_t size : {1u, 300u, 5000u, 20000u}) {
      SCOPED_TRACE(::testing::Message() << int(c.algorithm) << " " << size);
      std::vector<std::uint8_t> value = Pattern(size, static_cast<std::uint8_t>(size));
      std::vector<std::uint8_t> record = NewRecord(++key);
      const blob_testing::StoredValue stored = PutValue(record, value, c.algorithm, c.mode);
      const std::uint32_t handle = GetBlobHandle(record.data(), Fields().GetFieldDef(1));
      const TQBXRecordID id = store_->Insert(record);
      store_->Commit();
      // The copy became an item: the record holds its reference, the block is gone.
      EXPECT_FALSE(TQBXTableData::HasBLOBCopy(record.data(), Fields().GetFieldDef(1)));
      EXPECT_EQ(ProcessBlobBlocks().Block(handle), nullptr);
      const std::vector<std::uint8_t> read = store_->Get(id);
      EXPECT_EQ(BlobReference(Fields(), read, 1).PageNo, BlobReference(Fields(), record, 1).PageNo);
      EXPECT_EQ(GetBlobMarker(read.data(), Fields().GetFieldDef(1)), kBlobCopyMarkerClear);
      EXPECT_EQ(ReadValue(read, stored.descriptor), value);
    }
  }
}

TEST_F(BlobRowsTest, UpdatesKeepUntouchedBlobsAndFreeReplacedOrNulledOnes) {
  std::vector<std::uint8_t> record = NewRecord(1);
  const blob_testing::StoredValue first = PutValue(record, Pattern(3000, 1), caNone, 0);
  const TQBXRecordID id = store_->Insert(record);
  store_->Commit();
  const TQBXRecordID first_item = BlobReference(Fields(), record, 1);
  // Untouched: the record still holds the reference; the item stays.
  SetInt32(Fields(), record, 0, 2);
  store_->Records().UpdateRecord(kSession, id, record.data());
  store_->Commit();
  EXPECT_EQ(BlobReference(Fields(), store_->Get(id), 1), first_item);
  EXPECT_EQ(ReadValue(store_->Get(id), first.descriptor), Pattern(3000, 1));
  // New data: a new item, the old one freed.
  const blob_testing::StoredValue second = PutValue(record, Pattern(3000, 2), caNone, 0);
  store_->Records().UpdateRecord(kSession, id, record.data());
  store_->Commit();
  const TQBXRecordID second_item = BlobReference(Fields(), record, 1);
  EXPECT_TRUE(store_->Pages().IsFree(first_item.PageNo));
  EXPECT_EQ(ReadValue(store_->Get(id), second.descriptor), Pattern(3000, 2));
  // Set NULL: the item goes too.
  SetNullBit(true, 1, record.data());
  store_->Records().UpdateRecord(kSession, id, record.data());
  store_->Commit();
  EXPECT_TRUE(store_->Pages().IsFree(second_item.PageNo));
  EXPECT_TRUE(IsNullBit(1, store_->Get(id).data()));
  // Deleting the record leaves only the page maps and their file.
  store_->Records().DeleteRecord(kSession, id);
  store_->Commit();
  EXPECT_EQ(store_->Pages().PagesInUse(), 5u);
}

TEST_F(BlobRowsTest, DeletingRecordsFreesEveryItemTheyHold) {
  std::vector<TQBXRecordID> ids;
  for (std::int32_t key = 0; key < 30; ++key) {
    std::vector<std::uint8_t> record = NewRecord(key);
    PutValue(record, Pattern(static_cast<std::size_t>(key * 700 + 1)), caNone, 0);
    ids.push_back(store_->Insert(record));
  }
  store_->Commit();
  for (const TQBXRecordID& id : ids) store_->Records().DeleteRecord(kSession, id);
  store_->Commit();
  std::int32_t used = 0;
  for (std::int32_t page = 0; page < store_->Records().PageMaps().CoveredPageCount(); ++page) {
    used += store_->Records().PageMaps().GetPageValue(kSession, page) != kNoTablePageValue;
  }
  EXPECT_EQ(used, 0);
}

// Damage to row pages and large-row chains.
TEST(DiskRecordManagerDamageTest, DamagedRowPagesAreRefused) {
  OneRowStore one;
  RowStore& store = *one.store;
  const TQBXRecordID id = one.id;
  std::vector<std::uint8_t>& record = one.record;
  std::vector<std::uint8_t> row(16);
  ExpectRaises(10526, [&] { store.Records().ReadRow(kSession, {id.PageNo, 900}, row.data()); });
  ExpectRaises(10547, [&] { store.Records().UpdateRecord(kSession, {id.PageNo, 900}, record.data()); });
  ExpectRaises(10525, [&] { store.Records().ReadRow(kSession, {id.PageNo, 1}, row.data()); });
  ExpectRaises(10525, [&] { store.Records().DeleteRecord(kSession, {id.PageNo, 1}); });
  ExpectRaises(10540, [&] { store.Records().DeleteRecord(kSession, {1 << 20, 0}); });
  ExpectRaises(10526, [&] { store.Records().ReadRow(kSession, {-3, 0}, row.data()); });
  store.Pages().RollbackSessionPages(kSession);
  store.Pages().PokeStore(id.PageNo, TQBXDiskPageHeader::kOwnerOffset, kTableID + 1);
  ExpectRaises(10526, [&] { store.Records().ReadRow(kSession, id, row.data()); });
  ExpectRaises(10547, [&] { store.Records().UpdateRecord(kSession, id, record.data()); });
  ExpectRaises(10540, [&] { store.Records().DeleteRecord(kSession, id); });
  ExpectRaises(10518, [&] { store.Get(id); });
  ExpectRaises(10528, [&] { store.Insert(record); });
  store.Pages().RollbackSessionPages(kSession);
  // A walk meets the page: no record there.
  std::vector<std::uint8_t> buffer = NullRecord(store.Fields());
  TQBXGetRecordRequest request = ForwardFromStart(buffer);
  store.Records().GetRecord(request);
  EXPECT_EQ(request.Result, 3);
}

TEST(DiskRecordManagerDamageTest, DamagedLargeRowChainsAreRefusedAndFreeNothingForeign) {
  TQBXFieldDefs defs;
  engine_testing::AddField(defs, "Bytes", kAdvBytes, 3 * kData);
  RowStore store(defs);
  std::vector<std::uint8_t> record = NullRecord(store.Fields());
  SetBytes(store.Fields(), record, 0, Pattern(3 * kData));
  const TQBXRecordID a = store.Insert(record);
  const TQBXRecordID b = store.Insert(record);
  store.Commit();
  std::vector<std::int32_t> chain;
  for (std::int32_t p = a.PageNo; p != -1;
       p = TQBXDiskPageHeader::GetNextPage(store.Pages().StoredPage(p).data())) {
    chain.push_back(p);
  }
  ASSERT_EQ(chain.size(), 4u);
  auto link = [&](std::int32_t page, std::int32_t next) {
    std::uint8_t bytes[4];
    StoreInt32LE(bytes, next);
    for (int i = 0; i < 4; ++i) {
      store.Pages().PokeStore(page, TQBXDiskPageHeader::kNextPageOffset + i, bytes[i]);
    }
  };
  std::vector<std::uint8_t> row(static_cast<std::size_t>(store.Records().DiskRecordBufferSize()));
  struct Case {
    const char* what;
    std::size_t relinked;  // the chain page whose link changes
    std::int32_t next;     // its new link
    std::int32_t delete_code;
  };
  for (const Case c : {Case{"loop", 1, chain[0], 10543}, Case{"into another row", 1, b.PageNo, 10543},
                       Case{"cut short", 1, -1, 0}, Case{"running past the row", 3, chain[0], 10542},
                       Case{"outside the file", 1, 1 << 24, 10543}}) {
    SCOPED_TRACE(c.what);
    link(chain[c.relinked], c.next);
    ExpectRaises(10524, [&] { store.Records().ReadRow(kSession, a, row.data()); });
    ExpectRaises(c.delete_code, [&] { store.Records().DeleteRecord(kSession, a); });
    store.Pages().RollbackSessionPages(kSession);
    store.Records().PageMaps().LoadMap(kSession);
    link(chain[c.relinked], c.relinked + 1 < chain.size() ? chain[c.relinked + 1] : -1);
    EXPECT_EQ(store.Get(a), record);
    EXPECT_EQ(store.Get(b), record);
  }
  // The other row is whole and its pages are still the table's.
  EXPECT_EQ(store.Records().GetRecordCount(), 2);
  EXPECT_TRUE(store.Records().RecordExists(kSession, b));
}

}  // namespace
}  // namespace qbx::rows_testing
