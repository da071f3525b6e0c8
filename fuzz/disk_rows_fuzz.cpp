// Fuzz target: the input is a disk table's pages. Byte 0 chooses the width
// of a padding field (so both the fixed-row and the large-row layout are
// reached); the rest is a page store of 512-byte pages whose page 3 starts
// the table's page-map file. The table's page maps are loaded, its rows are
// walked both ways with every BLOB item read, positions are looked up, and a
// delete, an update, an insert and emptying the table are tried, each in
// normal and repair read mode.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/engine/support/disk_rows_test_support.h"

using namespace qbx;
using namespace qbx::rows_testing;

namespace {

// Rebuilds a small page store from the input, loads the table's page maps from it and runs
// Exercise twice on the same record manager, the second time with the read mode changed. Exercise
// first collects row ids with Walk, then uses them for lookups and edits, and ends by rolling the
// session back. Most steps have a guarded call of their own, so a refused one does not stop those
// after it. The seeds come from the same helpers and table layout, so AddFields must serve both
// sides.
constexpr std::uint16_t kPageSize = 512;
// Caps the store at 64 * 512 = 32768 bytes of input; whatever follows is ignored.
constexpr std::size_t kMaxPages = 64;
constexpr std::int32_t kMapFilePage = 3;
// Bounds a walk over damaged pages that would otherwise go on reporting rows without end.
constexpr int kMaxSteps = 2000;

void AddFields(TQBXFieldDefs& defs, std::int32_t pad) {
  engine_testing::AddField(defs, "ID", kAdvInteger);
  engine_testing::AddField(defs, "Name", kAdvVarchar, 20);
  engine_testing::AddField(defs, "Data", kAdvBlob);
  if (pad > 0) engine_testing::AddField(defs, "Pad", kAdvBytes, pad);
}

// Walks the rows in one direction, reading each one's BLOB item.
std::vector<TQBXRecordID> Walk(TQBXDiskRecordManager& records, const TQBXFieldDefs& fields,
                               bool forward) {
  std::vector<std::uint8_t> record = NullRecord(fields);
  // One request serves the whole walk. Nothing here moves it on between steps, so it relies on
  // what GetRecord leaves in it.
  TQBXGetRecordRequest request;
  request.SessionID = kSession;
  request.Direction = forward ? 1 : 2;
  (forward ? request.AtBOF : request.AtEOF) = 1;
  request.RecordBuffer = record.data();
  std::vector<TQBXRecordID> found;
  for (int step = 0; step < kMaxSteps; ++step) {
    // Stays false when GetRecord is refused, so an error ends the walk just as a nonzero result
    // does.
    bool read = false;
    fuzzing::ReadRefusingDamage([&] {
      records.GetRecord(request);
      read = request.Result == 0;
    });
    if (!read) break;
    found.push_back(request.Position());
    if (!IsNullBit(2, record.data())) {
      // Guarded apart from the row read, so that an unreadable BLOB item does not end the walk.
      fuzzing::ReadRefusingDamage([&] {
        std::int64_t size = 0;
        TQBXDataItemHeader header;
        records.ReadDataItem(kSession, BlobReference(fields, record, 2), size, header);
      });
    }
  }
  return found;
}

// The order matters: the read-only steps come first, on rows as loaded, then the delete, update
// and insert, and emptying the table last because it would leave the others nothing to work on.
void Exercise(TQBXDiskRecordManager& records, RowsTable& table, testing::FakePageManager& pages) {
  const TQBXFieldDefs& fields = table.FieldDefs();
  const std::vector<TQBXRecordID> ids = Walk(records, fields, true);
  Walk(records, fields, false);
  for (std::int64_t position = 0; position < 4; ++position) {
    fuzzing::ReadRefusingDamage([&] {
      TQBXRecordID id;
      records.PageMaps().FindRowByPosition(kSession, id, position);
    });
  }
  for (const TQBXRecordID& id : ids) {
    fuzzing::ReadRefusingDamage([&] { records.RecordExists(kSession, id); });
    fuzzing::ReadRefusingDamage([&] { records.GetRecNoByPosition(id); });
  }
  std::vector<std::uint8_t> record = NullRecord(fields);
  SetInt32(fields, record, 0, 77);
  SetText(fields, record, 1, "fuzz");
  if (!ids.empty()) {
    fuzzing::ReadRefusingDamage([&] { records.DeleteRecord(kSession, ids.front()); });
  }
  // Takes the second id, because the first has just gone to the delete.
  if (ids.size() > 1) {
    fuzzing::ReadRefusingDamage([&] { records.UpdateRecord(kSession, ids[1], record.data()); });
  }
  // Set only after the update, which therefore runs with a null BLOB. At 600 bytes the value is
  // larger than a 512-byte page.
  SetBlobCopy(fields, record, 2, 1, 600, Pattern(600));
  fuzzing::ReadRefusingDamage([&] {
    TQBXRecordID id;
    records.InsertRecord(kSession, record.data(), id);
  });
  // The record is a plain byte vector that does not release a BLOB copy itself, so one still
  // attached after the insert is freed here.
  if (TQBXTableData::HasBLOBCopy(record.data(), fields.GetFieldDef(2))) {
    table.FreeRecordBLOB(record.data(), 2);
  }
  fuzzing::ReadRefusingDamage([&] { records.EmptyRecords(kSession); });
  // Drops this pass's uncommitted changes, so that the second pass does not start from an emptied
  // table.
  fuzzing::ReadRefusingDamage([&] { pages.RollbackSessionPages(kSession); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Widths run from 0, which leaves the field out, to 1020, wider than a page.
  const std::int32_t pad = data[0] * 4;
  const std::size_t page_count =
      std::min<std::size_t>((size - 1 + kPageSize - 1) / kPageSize, kMaxPages);
  testing::FakePageManager pages(kPageSize, 40);
  // Makes at least four pages, so that page 3 exists even for a very short input.
  for (std::size_t i = 0; i < std::max<std::size_t>(page_count, kMapFilePage + 1); ++i) {
    pages.PutPage(pages.AddNewPage(kSystemSession));
  }
  pages.CommitSessionPages(kSystemSession);
  for (std::size_t i = 0; i < page_count; ++i) {
    std::vector<std::uint8_t>& stored = pages.StoredPage(static_cast<std::int32_t>(i));
    // Clears the page first, so that a last page only partly covered by input ends in zeros.
    std::fill(stored.begin(), stored.end(), 0);
    // Skips the selector byte: page 1 starts at byte 513. Rounding page_count up keeps from below
    // size, so the subtraction below cannot wrap.
    const std::size_t from = 1 + i * kPageSize;
    std::memcpy(stored.data(), data + from, std::min<std::size_t>(kPageSize, size - from));
  }
  // Cached copies of the pages are stale now.
  pages.PokeStore(0, 0, pages.StoredByte(0, 0));

  TQBXFieldDefs defs;
  AddFields(defs, pad);
  RowsTableHolder holder(defs);
  std::unique_ptr<TQBXDiskRecordManager> records;
  fuzzing::ReadRefusingDamage([&] {
    records = NewRecordManager(holder.Table(), pages, kMapFilePage);
    records->PageMaps().LoadMap(kSession);
  });
  // A refusal can come before the manager exists or while its map loads, hence the two checks.
  if (records == nullptr || records->PageMaps().MapPageCount() == 0) return 0;
  Exercise(*records, holder.Table(), pages);
  holder.Table().RecordManagerReadMode = 1;
  Exercise(*records, holder.Table(), pages);
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  // Widths must be multiples of 4 up to 1020, since the seed's first byte holds pad / 4: 2 and 100
  // here.
  for (const std::int32_t pad : {8, 400}) {
    testing::FakePageManager pages(kPageSize, 40);
    const std::int32_t map_file = CreatePageMapFile(pages);
    TQBXFieldDefs defs;
    AddFields(defs, pad);
    RowsTableHolder holder(defs);
    auto records = NewRecordManager(holder.Table(), pages, map_file);
    records->PageMaps().LoadMap(kSession);
    const TQBXFieldDefs& fields = holder.Fields();
    for (std::int32_t key = 0; key < 12; ++key) {
      std::vector<std::uint8_t> record = NullRecord(fields);
      SetInt32(fields, record, 0, key);
      if (key % 3) SetText(fields, record, 1, "name " + std::to_string(key));
      if (key % 2) {
        // Sizes vary on both sides of a page: key 1 gives 98 bytes, key 9 gives 874, and key 11
        // wraps to 168.
        const std::size_t bytes = static_cast<std::size_t>(key * 97 % 900 + 1);
        SetBlobCopy(fields, record, 2, 1, static_cast<std::int64_t>(bytes), Pattern(bytes));
      }
      TQBXRecordID id;
      records->InsertRecord(kSession, record.data(), id);
    }
    // The map is saved before the commit, so that the stored pages copied below include it.
    records->PageMaps().SaveMap(kSession);
    pages.CommitSessionPages(kSession);
    std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(pad / 4)};
    for (std::int32_t page = 0; page < pages.GetPageCount(); ++page) {
      const std::vector<std::uint8_t>& stored = pages.StoredPage(page);
      seed.insert(seed.end(), stored.begin(), stored.end());
    }
    seeds.Add("rows_pad_" + std::to_string(pad), seed);
  }
}
