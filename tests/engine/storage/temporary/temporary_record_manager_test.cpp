// Temporary record store: records in memory up to a small injected quota,
// then in the spill file; storage-order walks across that boundary; the
// get-record answers at the ends; positions as record numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream.h"
#include "engine/storage/temporary/temporary_record_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::RaisedCode;

// Checks the temporary record store with 12-byte records and small quotas, so that a handful of
// inserts crosses from memory into the spill file. Fill gives record n the value 100 + n, Walk
// reads the store from either end through GetRecord, and Expected builds the list that such a walk
// must return; tests that insert by hand keep the same numbering so that Walk's own check holds.
// Constructor arguments are the record size, the growth step, the records asked for the write
// buffer and, last, the quota. Several tests also save a store and walk the one loaded from its
// stream.
constexpr std::int32_t kRecordSize = 12;

std::vector<std::uint8_t> Record(std::int64_t value) {
  // The value takes the first 8 of the 12 bytes; the other 4 keep the filler.
  std::vector<std::uint8_t> record(kRecordSize, 0xA5);
  std::memcpy(record.data(), &value, sizeof value);
  return record;
}

std::int64_t ValueOf(const std::vector<std::uint8_t>& record) {
  std::int64_t value = 0;
  std::memcpy(&value, record.data(), sizeof value);
  return value;
}

// Needs an empty store, because it expects the numbers to start at 0. A failed ASSERT leaves just
// this helper, and the calling test goes on.
void Fill(TQBXTemporaryRecordManager& store, std::int64_t count) {
  for (std::int64_t n = 0; n < count; ++n) {
    TQBXRecordID id;
    ASSERT_TRUE(store.InsertRecord(-1, Record(100 + n).data(), id));
    EXPECT_EQ(TemporaryRecordNumber(id), n);
  }
}

// Values met walking from one end to the other in storage order.
std::vector<std::int64_t> Walk(TQBXTemporaryRecordManager& store, bool forward) {
  std::vector<std::uint8_t> buffer(kRecordSize);
  TQBXGetRecordRequest request;
  request.RecordBuffer = buffer.data();
  // The walk starts outside the records, with one end flag set and no position given.
  request.AtBOF = forward ? 1 : 0;
  request.AtEOF = forward ? 0 : 1;
  request.Direction = forward ? 1 : 2;
  std::vector<std::int64_t> values;
  // The same request goes into each call: a found record clears the end flags and leaves its
  // position, from which the next call steps on. Any result but 0 ends the loop.
  for (store.GetRecord(request); request.Result == 0; store.GetRecord(request)) {
    EXPECT_EQ(ValueOf(buffer), 100 + TemporaryRecordNumber(request.Position()));
    values.push_back(ValueOf(buffer));
  }
  // A forward walk must stop with 2, past the last record, and a backward one with 1, before the
  // first; a 3 would mean the walk broke off.
  EXPECT_EQ(request.Result, forward ? 2 : 1);
  return values;
}

std::vector<std::int64_t> Expected(std::int64_t count, bool forward) {
  std::vector<std::int64_t> values;
  // For a count of 3 this gives 100, 101, 102 forward and 102, 101, 100 backward.
  for (std::int64_t n = 0; n < count; ++n) values.push_back(forward ? 100 + n : 100 + count - 1 - n);
  return values;
}

TEST(TemporaryRecordManager, RecordsSpillPastTheQuotaAndWalkAcrossTheBoundary) {
  TQBXTemporaryRecordManager store(kRecordSize, 2, 10, 3);
  Fill(store, 10);
  EXPECT_EQ(store.GetRecordCount(), 10);
  EXPECT_EQ(store.RecordsInMemory(), 3);
  // The block grows from 2 to 3 and not to 4, since the quota cuts the second step short.
  EXPECT_EQ(store.MemoryCapacity(), 3);
  ASSERT_TRUE(store.HasSpillFile());
  // Record 9 still waits; the file holds records 3..8.
  EXPECT_EQ(store.WaitingRecords(), 1);
  EXPECT_EQ(store.SpillFileSize(), 6 * kRecordSize);
  EXPECT_EQ(Walk(store, true), Expected(10, true));
  // The walk reached record 9, which had to be written to the file before it could be read from
  // there.
  EXPECT_EQ(store.WaitingRecords(), 0);
  EXPECT_EQ(Walk(store, false), Expected(10, false));
}

TEST(TemporaryRecordManager, TheMemoryBlockGrowsByTheStepUpToTheQuota) {
  TQBXTemporaryRecordManager store(kRecordSize, 2, 10, 5);
  // One entry for each insert: the fifth would grow the block from 4 to 6 but stops at the quota
  // of 5, and the sixth and seventh go to the file and leave the block alone.
  const std::int32_t capacities[] = {2, 2, 4, 4, 5, 5, 5};
  for (std::int32_t capacity : capacities) {
    TQBXRecordID id;
    ASSERT_TRUE(store.InsertRecord(-1, Record(100 + store.GetRecordCount()).data(), id));
    EXPECT_EQ(store.MemoryCapacity(), capacity) << store.GetRecordCount();
  }
  EXPECT_EQ(store.RecordsInMemory(), 5);
  EXPECT_TRUE(store.HasSpillFile());
  EXPECT_EQ(Walk(store, true), Expected(7, true));
}

TEST(TemporaryRecordManager, AHugeGrowthStepGrowsTheBlockByAtMostSixteenMegabytesOrADoubling) {
  // 16 MB of 12-byte records, then doublings; the step itself would ask for
  // 12 GB at the first insert.
  constexpr std::int32_t kRecordsIn16MB = (16 << 20) / kRecordSize;
  // The quota is as large as the step, so it cannot be what limits the first growth.
  TQBXTemporaryRecordManager store(kRecordSize, std::numeric_limits<std::int32_t>::max(), 10,
                                   std::numeric_limits<std::int32_t>::max());
  Fill(store, 1);
  // 16777216 / 12 gives 1398101 whole records.
  EXPECT_EQ(store.MemoryCapacity(), kRecordsIn16MB);
  EXPECT_EQ(Walk(store, true), Expected(1, true));
}

TEST(TemporaryRecordManager, TheWriteBufferHoldsAtMostSixteenMegabytesOfRecords) {
  // A damaged stream once stated a 256 MB field: ten such records would
  // have asked for 2.5 GB before the first insert.
  struct Case {
    std::int32_t record_size;
    std::int32_t asked;
    std::int32_t kept;
  };
  // Four records of 4 MB fill the 16 MB exactly. One byte over 16 MB would leave room for none,
  // but one record is the least the buffer holds, as it is when 0 are asked for.
  for (const Case c : {Case{kRecordSize, 10, 10}, Case{4 << 20, 10, 4}, Case{(16 << 20) + 1, 10, 1},
                       Case{256 << 20, 10, 1}, Case{kRecordSize, 0, 1}}) {
    SCOPED_TRACE(c.record_size);
    TQBXTemporaryRecordManager store(c.record_size, 1, c.asked, 0);
    EXPECT_EQ(store.WriteBufferRecords(), c.kept);
  }
}

// A block larger than the step grows by its own size; its stream form
// states no more room than a growth by the step leaves, so that a reader
// which checks that takes it, and the loaded store grows on as it fills.
TEST(TemporaryRecordManager, AFullBlockGrowsByItsOwnSizeAndItsStreamFormStatesTheStepsRoom) {
  TQBXTemporaryRecordManager store(kRecordSize, 1, 10, 1000);
  // With a step of 1 the block doubles when full: the third insert takes it from 2 to 4, the fifth
  // from 4 to 8 and the ninth from 8 to 16.
  const std::int32_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (const std::int32_t capacity : capacities) {
    TQBXRecordID id;
    ASSERT_TRUE(store.InsertRecord(-1, Record(100 + store.GetRecordCount()).data(), id));
    EXPECT_EQ(store.MemoryCapacity(), capacity) << store.GetRecordCount();
  }
  TQBXMemoryStream stream;
  store.SaveToStream(stream);
  stream.Seek(0, SeekOrigin::kBeginning);
  TQBXTemporaryRecordManager loaded(kRecordSize, 1, 10, 1000);
  loaded.LoadFromStream(stream);
  // Nine records plus the step of 1, not the 16 that the saved store had room for.
  EXPECT_EQ(loaded.MemoryCapacity(), 10);
  EXPECT_EQ(Walk(loaded, true), Expected(9, true));
  // The inserts go on past the stated room of 10, so the loaded block has to grow again.
  for (std::int64_t n = 9; n < 20; ++n) {
    TQBXRecordID id;
    ASSERT_TRUE(loaded.InsertRecord(-1, Record(100 + n).data(), id));
  }
  EXPECT_EQ(Walk(loaded, true), Expected(20, true));
}

TEST(TemporaryRecordManager, RoomMadeAtOnceHoldsTheRecordsWithinTheQuotaAndTheyReadBack) {
  struct Case {
    std::int64_t before;    // records appended first
    std::int64_t room_for;  // records MakeRoomFor is told of
    std::int64_t after;     // records appended then
    std::int32_t capacity;  // the block's room right after MakeRoomFor
  };
  // Step 1, quota 8: room past the quota is not made; none is taken away.
  const Case cases[] = {{0, 5, 5, 5}, {0, 50, 12, 8}, {3, 2, 4, 5}, {4, 0, 2, 4}, {4, -3, 2, 4},
                        {6, 1, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " then room for " << c.room_for);
    // The 12 records of the second case pass the quota of 8 and 4 of them spill; the totals of the
    // other cases, 5 to 7, fit in memory.
    TQBXTemporaryRecordManager store(kRecordSize, 1, 10, 8);
    Fill(store, c.before);
    // Taken before MakeRoomFor, since the call must not leave the block smaller. Three records
    // have grown it to 1, 2 and then 4, so room for 2 more makes 5.
    const std::int32_t grown_by_steps = store.MemoryCapacity();
    store.MakeRoomFor(c.room_for);
    EXPECT_EQ(store.MemoryCapacity(), std::max(c.capacity, grown_by_steps));
    for (std::int64_t n = c.before; n < c.before + c.after; ++n) {
      TQBXRecordID id;
      ASSERT_TRUE(store.InsertRecord(-1, Record(100 + n).data(), id));
    }
    EXPECT_EQ(store.HasSpillFile(), c.before + c.after > 8);
    EXPECT_EQ(Walk(store, true), Expected(c.before + c.after, true));
    TQBXMemoryStream stream;
    store.SaveToStream(stream);
    stream.Seek(0, SeekOrigin::kBeginning);
    TQBXTemporaryRecordManager loaded(kRecordSize, 1, 10, 8);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(Walk(loaded, true), Expected(c.before + c.after, true));
  }
}

TEST(TemporaryRecordManager, AQuotaOfZeroSpillsEveryRecordAndReadingTheLastWritesItOut) {
  TQBXTemporaryRecordManager store(kRecordSize, 1000, 10, 0);
  Fill(store, 4);
  EXPECT_EQ(store.RecordsInMemory(), 0);
  EXPECT_EQ(store.WaitingRecords(), 1);
  std::vector<std::uint8_t> buffer(kRecordSize);
  // Record 3 is the one still waiting, so reading it forces the write, and the file then holds all
  // four records, 48 bytes.
  store.ReadRecordAt(3, buffer.data());
  EXPECT_EQ(ValueOf(buffer), 103);
  EXPECT_EQ(store.WaitingRecords(), 0);
  EXPECT_EQ(store.SpillFileSize(), 4 * kRecordSize);
  EXPECT_EQ(Walk(store, false), Expected(4, false));
}

TEST(TemporaryRecordManager, GetRecordAnswersAtTheEndsAndForPositions) {
  // With a quota of 2 and five records, 0 and 1 are in memory and 2 to 4 are spilled, so a step
  // between 1 and 2 crosses the boundary.
  TQBXTemporaryRecordManager store(kRecordSize, 2, 10, 2);
  struct Case {
    const char* what;
    bool bof, eof;
    // 0 asks for the current record, 1 for the next and 2 for the prior one.
    std::uint8_t direction;
    std::int64_t position;
    // 0 means a record was found, 1 the beginning was reached, 2 the end was reached, and 3 that
    // there is no such record or request.
    std::uint8_t result;
    std::int64_t found;  // record number on result 0
  };
  const Case cases[] = {
      {"BOF next", true, false, 1, 0, 0, 0},     {"BOF prior", true, false, 2, 0, 1, -1},
      {"BOF current", true, false, 0, 0, 3, -1}, {"EOF prior", false, true, 2, 0, 0, 4},
      {"EOF next", false, true, 1, 0, 2, -1},    {"EOF current", false, true, 0, 0, 3, -1},
      {"current in memory", false, false, 0, 1, 0, 1},
      {"current spilled", false, false, 0, 3, 0, 3},
      {"current past the end", false, false, 0, 5, 3, -1},
      {"next across the boundary", false, false, 1, 1, 0, 2},
      {"next at the last", false, false, 1, 4, 2, -1},
      {"prior across the boundary", false, false, 2, 2, 0, 1},
      {"prior at the first", false, false, 2, 0, 1, -1},
      {"unknown direction", false, false, 7, 1, 3, -1},
  };
  {
    std::vector<std::uint8_t> buffer(kRecordSize);
    TQBXGetRecordRequest request;
    request.RecordBuffer = buffer.data();
    request.AtBOF = 1;
    request.Direction = 1;
    store.GetRecord(request);
    EXPECT_EQ(request.Result, 2) << "an empty store is at its end";
  }
  Fill(store, 5);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(kRecordSize, 0);
    TQBXGetRecordRequest request;
    request.RecordBuffer = buffer.data();
    request.AtBOF = c.bof;
    request.AtEOF = c.eof;
    request.Direction = c.direction;
    // A set end flag outweighs the position: "EOF prior" carries position 0 and still finds record
    // 4.
    request.SetPosition(TemporaryRecordID(c.position));
    store.GetRecord(request);
    EXPECT_EQ(request.Result, c.result) << c.what;
    // Without a record there is no position or buffer content to check.
    if (c.result != 0) continue;
    EXPECT_EQ(TemporaryRecordNumber(request.Position()), c.found) << c.what;
    EXPECT_EQ(ValueOf(buffer), 100 + c.found) << c.what;
    // Both flags must be cleared on success, or a caller that reuses the request, as Walk does,
    // would start from the end again.
    EXPECT_EQ(request.AtBOF, 0) << c.what;
    EXPECT_EQ(request.AtEOF, 0) << c.what;
  }
}

TEST(TemporaryRecordManager, TheFirstRecordIsRecordNumberOneAndRecordsAreOnlyAppended) {
  TQBXTemporaryRecordManager store(kRecordSize, 2, 10, 2);
  EXPECT_FALSE(store.RecordExists(-1, TemporaryRecordID(0)));
  EXPECT_EQ(store.GetRecNoByPosition(TemporaryRecordID(0)), -1);
  Fill(store, 3);
  EXPECT_TRUE(store.RecordExists(-1, TemporaryRecordID(0)));
  EXPECT_TRUE(store.RecordExists(-1, TemporaryRecordID(2)));
  EXPECT_FALSE(store.RecordExists(-1, TemporaryRecordID(3)));
  // Record numbers count from 1 and positions from 0; -1 answers a position that holds no record.
  EXPECT_EQ(store.GetRecNoByPosition(TemporaryRecordID(0)), 1);
  EXPECT_EQ(store.GetRecNoByPosition(TemporaryRecordID(2)), 3);
  EXPECT_EQ(store.GetRecNoByPosition(TemporaryRecordID(3)), -1);
  // Refused changes answer false instead of raising, and the walk below shows that record 0 still
  // holds 100, not 7.
  EXPECT_FALSE(store.UpdateRecord(-1, TemporaryRecordID(0), Record(7).data()));
  EXPECT_FALSE(store.DeleteRecord(-1, TemporaryRecordID(0)));
  EXPECT_EQ(store.GetRecordCount(), 3);
  EXPECT_EQ(Walk(store, true), Expected(3, true));
}

TEST(TemporaryRecordManager, PositionsCarryTheRecordNumberInPageAndItem) {
  // The low 32 bits go to PageNo and the next 16 to PageItemNo: 2^40 + 5 splits into 5 and 256,
  // and 2^48 - 1 fills both parts.
  const std::int64_t numbers[] = {0, 1, 0xFFFFFFFFLL, (std::int64_t{1} << 40) + 5, (std::int64_t{1} << 48) - 1};
  for (std::int64_t n : numbers) {
    const TQBXRecordID id = TemporaryRecordID(n);
    EXPECT_EQ(static_cast<std::uint32_t>(id.PageNo), static_cast<std::uint32_t>(n & 0xFFFFFFFF)) << n;
    // The unary plus passes a promoted copy, so that EXPECT_EQ binds no reference to the field
    // itself.
    EXPECT_EQ(+id.PageItemNo, static_cast<std::uint16_t>(n >> 32)) << n;
    EXPECT_EQ(TemporaryRecordNumber(id), n);
  }
}

TEST(TemporaryRecordManager, EmptyingDropsTheSpillFileAndTheStoreStartsAgain) {
  TQBXTemporaryRecordManager store(kRecordSize, 2, 10, 2);
  Fill(store, 6);
  store.EmptyRecords(-1);
  EXPECT_EQ(store.GetRecordCount(), 0);
  EXPECT_FALSE(store.HasSpillFile());
  // The memory block goes as well as the file, while the quota stays at 2 for the records that
  // follow.
  EXPECT_EQ(store.MemoryCapacity(), 0);
  EXPECT_EQ(store.Quota(), 2);
  // Fill also checks that numbering begins at 0 again.
  Fill(store, 4);
  EXPECT_EQ(Walk(store, true), Expected(4, true));
}

TEST(TemporaryRecordManager, RefusesWhatItCannotStoreOrRead) {
  EXPECT_EQ(RaisedCode([] { TQBXTemporaryRecordManager store(0, 2, 10, 2); }), 10124);
  TQBXTemporaryRecordManager store(kRecordSize, 2, 10, 4);
  TQBXRecordID id{9, 9};
  EXPECT_FALSE(store.InsertRecord(-1, nullptr, id));
  EXPECT_EQ(store.GetRecordCount(), 0);
  std::vector<std::uint8_t> buffer(kRecordSize);
  // Both reads go past the end of an empty store, and the code tells where the record would have
  // been: 10127 below the quota of 4, 10130 from there on.
  EXPECT_EQ(RaisedCode([&] { store.ReadRecordAt(0, buffer.data()); }), 10127);
  EXPECT_EQ(RaisedCode([&] { store.ReadRecordAt(4, buffer.data()); }), 10130);
  for (std::int64_t n = 0; n < 6; ++n) {
    ASSERT_TRUE(store.InsertRecord(-1, Record(100 + n).data(), id));
  }
  // Record 2 lies in memory and 5 in the file; a null buffer raises the same code for both.
  for (std::int64_t n : {2, 5}) {
    EXPECT_EQ(RaisedCode([&] { store.ReadRecordAt(n, nullptr); }), 10127) << "no buffer to read into";
  }
}

TEST(TemporaryRecordManager, TheQuotaComesFromTheAvailableMemoryWhenNotGiven) {
  TQBXTemporaryRecordManager store(kRecordSize, 1000, 10);
  // A tenth of the available memory, counted in records: 12,000,000,000 bytes give 100,000,000
  // records of 12 bytes. The quota is a 32-bit number, hence the upper bound in the check.
  const std::uint64_t expected = MemoryManager().AvailableMemory() / 10 / kRecordSize;
  EXPECT_EQ(static_cast<std::uint64_t>(store.Quota()),
            std::min<std::uint64_t>(expected, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace
}  // namespace qbx
