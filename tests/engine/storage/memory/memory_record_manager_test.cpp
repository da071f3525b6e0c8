// Memory record store: slot reuse, growth by the allocation step,
// storage-order walks, record numbers, refusals, BLOB blocks replaced by an
// update, and the store's state on a stream.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/storage/memory/memory_record_manager.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::memory_testing {
namespace {

using testing_support::RaisedCode;

// The size of the records in the tests without BLOB fields. The store takes such records as plain
// bytes with no field definitions.
constexpr std::int32_t kSize = 16;

std::vector<std::uint8_t> Record(std::uint8_t fill) { return std::vector<std::uint8_t>(kSize, fill); }

// n records whose bytes are 1, 2, 3, ... in slots 0..n-1.
void Fill(TQBXMemoryRecordManager& store, int n) {
  // Expects an empty store, since record i must land in slot i. The byte wraps after 255: slot 255
  // holds 0 and slot 256 holds 1. A failing ASSERT leaves this helper, not the test that called
  // it.
  for (int i = 0; i < n; ++i) {
    TQBXRecordID id;
    ASSERT_TRUE(store.InsertRecord(0, Record(static_cast<std::uint8_t>(i + 1)).data(), id));
    ASSERT_EQ(+id.PageNo, i);
  }
}

// PageNo carries the slot; a memory store has one record per page, so the item number is 0.
bool Delete(TQBXMemoryRecordManager& store, std::int32_t slot) {
  return store.DeleteRecord(0, TQBXRecordID{slot, 0});
}

// Slots met walking the whole store forward (from BOF) or backward (from EOF).
std::vector<std::int32_t> Walk(TQBXMemoryRecordManager& store, bool forward) {
  // One request is passed in again and again, and GetRecord moves its position on. Direction 1
  // goes forward and 2 backward; Result is 0 for a record, 1 at the beginning and 2 at the end.
  std::vector<std::uint8_t> buffer(kSize);
  TQBXGetRecordRequest request;
  request.RecordBuffer = buffer.data();
  request.AtBOF = forward ? 1 : 0;
  request.AtEOF = forward ? 0 : 1;
  request.Direction = forward ? 1 : 2;
  std::vector<std::int32_t> slots;
  for (store.GetRecord(request); request.Result == 0; store.GetRecord(request)) {
    // Compares the contents with the slot number, which holds for stores filled by Fill, where
    // slot n begins with n + 1.
    EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(+request.PageNo + 1));
    slots.push_back(+request.PageNo);
  }
  // A walk has to stop at its own end. Any other result, such as 3, would mean that it broke off
  // on the way.
  EXPECT_EQ(request.Result, forward ? 2 : 1);
  return slots;
}

TEST(MemoryRecordManager, ARecordSizeOfZeroIsRefused) {
  EXPECT_EQ(RaisedCode([] { TQBXMemoryRecordManager store(10, 0); }), 10011);
}

// No memory is taken before the first insert. Record 1001 no longer fits the first 1000 slots and
// brings a second step, giving 2000 slots and a bitmap of 2000 / 8 = 250 bytes.
TEST(MemoryRecordManager, GrowsByTheAllocationStep) {
  TQBXMemoryRecordManager store(1000, kSize);
  EXPECT_EQ(store.Capacity(), 0);
  Fill(store, 1001);
  EXPECT_EQ(store.Capacity(), 2000);
  EXPECT_EQ(store.GetRecordCount(), 1001);
  EXPECT_EQ(store.BitmapSize(), 250);
  // Slots no record has used are free, not whatever the new memory held.
  for (std::int32_t slot = 1001; slot < 2000; ++slot) ASSERT_TRUE(store.IsSlotFree(slot)) << slot;
  // Counted from the bitmap, so this must agree with the separately kept record count.
  EXPECT_EQ(store.CountOccupiedSlots(), 1001);
}

TEST(MemoryRecordManager, WideRecordsGrowByFewerSlots) {
  // A thousand slots of these would be 4 GB; the store grows by 64 MB.
  constexpr std::int32_t kWide = 4 << 20;
  // At 4 MB a record, 64 MB make 16 slots. Records 1 to 16 fill the first growth and the 17th
  // causes the second, hence a capacity of 32.
  TQBXMemoryRecordManager store(1000, kWide);
  std::vector<std::uint8_t> record(kWide, 0x5A);
  TQBXRecordID id;
  for (std::int32_t n = 0; n < 17; ++n) ASSERT_TRUE(store.InsertRecord(0, record.data(), id)) << n;
  EXPECT_EQ(store.Capacity(), 32);
  EXPECT_EQ(store.GetRecordCount(), 17);
  // Slot 16 is the first of the second growth. Reading its last byte shows that the record was
  // stored in full.
  EXPECT_EQ(store.SlotRecord(16)[kWide - 1], 0x5A);
  EXPECT_TRUE(store.IsSlotFree(17));
  // A record wider than the growth limit still gets its slot.
  TQBXMemoryRecordManager huge(1000, (64 << 20) + 1);
  std::vector<std::uint8_t> big((64 << 20) + 1, 1);
  ASSERT_TRUE(huge.InsertRecord(0, big.data(), id));
  // This record is one byte larger than the limit, so dividing would give 0 slots. The store must
  // still grow by one or the insert could not succeed.
  EXPECT_EQ(huge.Capacity(), 1);
}

// An insert goes to the slot after the highest occupied one and does not search for holes.
// Deleting slot 5 lowers the highest to 4, so 5 is given out again, while the hole at 2 is left
// alone.
TEST(MemoryRecordManager, TheHighestSlotIsReusedButAMiddleHoleStaysFree) {
  TQBXMemoryRecordManager store(4, kSize);
  Fill(store, 6);
  ASSERT_TRUE(Delete(store, 5));
  ASSERT_TRUE(Delete(store, 2));
  EXPECT_EQ(store.HighestSlot(), 4);
  TQBXRecordID id;
  ASSERT_TRUE(store.InsertRecord(0, Record(6).data(), id));
  EXPECT_EQ(+id.PageNo, 5);
  ASSERT_TRUE(store.InsertRecord(0, Record(7).data(), id));
  EXPECT_EQ(+id.PageNo, 6);
  EXPECT_TRUE(store.IsSlotFree(2));
  // Six records with a step of 4 took two growths. Slots 5 and 6 lie inside those 8, so no third
  // one was needed.
  EXPECT_EQ(store.Capacity(), 8);
}

TEST(MemoryRecordManager, DeletingTheEndsMovesLowestAndHighest) {
  TQBXMemoryRecordManager store(10, kSize);
  Fill(store, 5);
  // Slot 1 goes first and is a hole at that moment. When slot 0 follows, the lowest has to jump
  // over that hole to 2, not simply move up by one. Slots 3 and 4 do the same from the other end.
  ASSERT_TRUE(Delete(store, 1));
  ASSERT_TRUE(Delete(store, 0));
  EXPECT_EQ(store.LowestSlot(), 2);
  ASSERT_TRUE(Delete(store, 3));
  ASSERT_TRUE(Delete(store, 4));
  EXPECT_EQ(store.HighestSlot(), 2);
  ASSERT_TRUE(Delete(store, 2));
  EXPECT_EQ(store.GetRecordCount(), 0);
  EXPECT_EQ(store.LowestSlot(), 0);
  EXPECT_EQ(store.HighestSlot(), 0);
  TQBXRecordID id;
  ASSERT_TRUE(store.InsertRecord(0, Record(1).data(), id));
  // The highest slot is 0 both for an empty store and for one with a record in slot 0. The record
  // count has to tell the two apart, or this insert would go to slot 1.
  EXPECT_EQ(+id.PageNo, 0);
}

// Leaves holes at both ends (0 and 7) and two in a row in the middle (3 and 4), so both directions
// have to skip more than a single free slot.
TEST(MemoryRecordManager, WalksInStorageOrderSkippingHoles) {
  TQBXMemoryRecordManager store(3, kSize);
  Fill(store, 8);
  ASSERT_TRUE(Delete(store, 0));
  ASSERT_TRUE(Delete(store, 3));
  ASSERT_TRUE(Delete(store, 4));
  ASSERT_TRUE(Delete(store, 7));
  EXPECT_EQ(Walk(store, true), (std::vector<std::int32_t>{1, 2, 5, 6}));
  EXPECT_EQ(Walk(store, false), (std::vector<std::int32_t>{6, 5, 2, 1}));
}

TEST(MemoryRecordManager, AnswersTheEdgesOfAWalk) {
  TQBXMemoryRecordManager store(10, kSize);
  std::vector<std::uint8_t> buffer(kSize);
  TQBXGetRecordRequest request;
  request.RecordBuffer = buffer.data();
  request.Direction = 1;
  store.GetRecord(request);
  EXPECT_EQ(request.Result, 2) << "an empty store is at EOF";

  Fill(store, 4);
  ASSERT_TRUE(Delete(store, 2));
  struct Case {
    std::uint8_t bof, eof, direction;
    std::int32_t slot;
    std::uint8_t result;
  };
  // Slots 0, 1 and 3 are occupied and 2 is free. Direction 0 asks for the very slot given: 3 is
  // found, while 2 (free) and 9 (never used) answer 3. A step from outside the range enters at the
  // near end, so next from -7 and prior from 50 both find a record.
  const Case cases[] = {
      {1, 0, 2, 0, 1}, {1, 0, 0, 0, 3}, {0, 1, 1, 0, 2}, {0, 1, 0, 0, 3},
      {0, 0, 0, 2, 3}, {0, 0, 0, 9, 3}, {0, 0, 0, 3, 0}, {0, 0, 1, 3, 2},
      {0, 0, 2, 0, 1}, {0, 0, 1, -7, 0}, {0, 0, 2, 50, 0},
  };
  for (const Case& c : cases) {
    TQBXGetRecordRequest r;
    r.RecordBuffer = buffer.data();
    r.AtBOF = c.bof;
    r.AtEOF = c.eof;
    r.Direction = c.direction;
    r.PageNo = c.slot;
    // Preset to a wrong value to show that GetRecord resets it to 0, also when it finds no record.
    r.PageItemNo = 9;
    store.GetRecord(r);
    EXPECT_EQ(r.Result, c.result) << int(c.bof) << int(c.eof) << int(c.direction) << " " << c.slot;
    EXPECT_EQ(+r.PageItemNo, 0);
  }
}

// The position is valid and a record is found, so the missing buffer is what stops the call. It
// raises an error instead of reporting a result code.
TEST(MemoryRecordManager, AFoundRecordWithoutBufferRaises10019) {
  TQBXMemoryRecordManager store(10, kSize);
  Fill(store, 1);
  TQBXGetRecordRequest request;
  request.AtBOF = 1;
  request.Direction = 1;
  EXPECT_EQ(RaisedCode([&] { store.GetRecord(request); }), 10019);
}

TEST(MemoryRecordManager, RefusesChangesOfFreeOrUnknownSlots) {
  TQBXMemoryRecordManager store(10, kSize);
  TQBXRecordID none{0, 0};
  EXPECT_FALSE(store.UpdateRecord(0, none, Record(1).data())) << "empty store";
  EXPECT_FALSE(store.DeleteRecord(0, none));
  Fill(store, 5);
  ASSERT_TRUE(Delete(store, 2));
  // Four ways to be no record: 2 was deleted, -1 lies below the store, 5 is allocated but was
  // never used, and 100 lies beyond the capacity of 10.
  for (std::int32_t slot : {2, -1, 5, 100}) {
    EXPECT_FALSE(store.UpdateRecord(0, TQBXRecordID{slot, 0}, Record(9).data())) << slot;
    EXPECT_FALSE(store.DeleteRecord(0, TQBXRecordID{slot, 0})) << slot;
    EXPECT_FALSE(store.RecordExists(0, TQBXRecordID{slot, 0})) << slot;
  }
  EXPECT_TRUE(store.IsSlotFree(2)) << "an update must not bring a free slot back";
  EXPECT_EQ(store.GetRecordCount(), 4);
  EXPECT_TRUE(store.UpdateRecord(0, TQBXRecordID{3, 0}, Record(4).data()));
}

// The capacity starts at 0 and cannot rise, so the first insert already fails. It answers false
// and raises nothing, which callers have to check.
TEST(MemoryRecordManager, AStepOfZeroRefusesToGrow) {
  TQBXMemoryRecordManager store(0, kSize);
  TQBXRecordID id;
  EXPECT_FALSE(store.InsertRecord(0, Record(1).data(), id));
  EXPECT_EQ(store.GetRecordCount(), 0);
}

TEST(MemoryRecordManager, RecordNumbersFollowTheOccupiedSlots) {
  TQBXMemoryRecordManager store(1000, kSize);
  Fill(store, 10);
  EXPECT_TRUE(store.NoHoles());
  // The two calls count differently: SlotOfRecordNumber takes a number starting at 0,
  // RecordNumberOfSlot gives one starting at 1. Slot 4 is therefore 4 going in and 5 coming out.
  EXPECT_EQ(store.SlotOfRecordNumber(4), 4);
  EXPECT_EQ(store.RecordNumberOfSlot(4), 5);
  ASSERT_TRUE(Delete(store, 2));
  EXPECT_FALSE(store.NoHoles());
  EXPECT_EQ(store.SlotOfRecordNumber(4), 5) << "record number 5 is slot 5 once slot 2 is gone";
  EXPECT_EQ(store.RecordNumberOfSlot(5), 5);
  // Nine records are left in slots 0, 1 and 3 to 9. Index 8 is the last of them in slot 9, and
  // index 9 no longer exists.
  EXPECT_EQ(store.SlotOfRecordNumber(8), 9);
  EXPECT_EQ(store.SlotOfRecordNumber(9), -1);
  EXPECT_EQ(store.SlotOfRecordNumber(-1), -1);
  EXPECT_EQ(store.RecordNumberOfSlot(1000), -1);
  // Across whole bytes of the bitmap.
  store.EmptyRecords(0);
  Fill(store, 30);
  ASSERT_TRUE(Delete(store, 3));
  // The first bitmap byte holds 7 records because slot 3 is gone, the second 8, together 15. Index
  // 20 is thus the sixth record of the third byte: 16 + 5 = 21.
  EXPECT_EQ(store.SlotOfRecordNumber(20), 21);
  EXPECT_EQ(store.RecordNumberOfSlot(21), 21);
}

TEST(MemoryRecordManager, TheRecordNumberEstimateStaysWithinTheCount) {
  TQBXMemoryRecordManager store(100, kSize);
  Fill(store, 100);
  // Leaves two records at the far ends of 100 slots. The estimate must still lie between 1 and 2,
  // however far the slot number is from the count.
  for (std::int32_t slot = 1; slot < 99; ++slot) ASSERT_TRUE(Delete(store, slot));
  ASSERT_EQ(store.GetRecordCount(), 2);
  EXPECT_EQ(store.GetRecNoByPosition(TQBXRecordID{0, 0}), 1);
  EXPECT_EQ(store.GetRecNoByPosition(TQBXRecordID{99, 0}), 2);
  EXPECT_EQ(store.GetRecNoByPosition(TQBXRecordID{100, 0}), -1);
  ASSERT_TRUE(Delete(store, 99));
  // Lowest and highest slot are both 0 now, so an estimate from the place between them would have
  // no span to divide by. The answer must still be 1.
  EXPECT_EQ(store.GetRecNoByPosition(TQBXRecordID{0, 0}), 1);
}

TEST(MemoryRecordManager, EmptyingFreesEverything) {
  TQBXMemoryRecordManager store(10, kSize);
  Fill(store, 12);
  store.EmptyRecords(0);
  // Emptying gives up the slots themselves, not just the count. The next insert has to grow the
  // store again.
  EXPECT_EQ(store.Capacity(), 0);
  EXPECT_EQ(store.GetRecordCount(), 0);
  EXPECT_EQ(Walk(store, true), std::vector<std::int32_t>{});
}

class MemoryRecordManagerBlobs : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBlobFields(fields_);
    store_ = std::make_unique<TQBXMemoryRecordManager>(10, fields_.RecordDataSize(), &fields_, &blobs_);
    old_ = blobs_.AddValue("old");
    record_ = MakeRecord(fields_, 1);
    // Field 2 is the BLOB. The clear marker says that the buffer holds no copy of its own, so the
    // block counts as the store's from the start.
    SetBlob(fields_, record_, 2, old_, kBlobCopyMarkerClear);
    ASSERT_TRUE(store_->InsertRecord(0, record_.data(), id_));
  }
  // Reads the handle out of the store's own bytes, since record_ is the caller's buffer and may
  // differ from what was stored.
  std::uint32_t StoredHandle() {
    return GetBlobHandle(store_->SlotRecord(id_.PageNo), fields_.GetFieldDef(2));
  }

  TQBXFieldDefs fields_;
  FakeBlobBlocks blobs_;
  // The store keeps pointers to fields_ and blobs_. Members are destroyed in reverse order, so it
  // has to stay declared after both.
  std::unique_ptr<TQBXMemoryRecordManager> store_;
  std::uint32_t old_ = 0;
  std::vector<std::uint8_t> record_;
  TQBXRecordID id_;
};

// Old and new record carry the same handle. Freeing the old block on every update would leave the
// stored record pointing at nothing.
TEST_F(MemoryRecordManagerBlobs, AnUpdateKeepingTheBlockKeepsIt) {
  ASSERT_TRUE(store_->UpdateRecord(0, id_, record_.data()));
  EXPECT_EQ(blobs_.Value(old_), "old");
}

TEST_F(MemoryRecordManagerBlobs, AnUpdateWithANewCopyFreesTheOldBlock) {
  const std::uint32_t fresh = blobs_.AddValue("new");
  // The set marker says that the buffer owns this block. With the update the ownership passes to
  // the store, which frees the block it replaces.
  SetBlob(fields_, record_, 2, fresh, kBlobCopyMarkerSet);
  ASSERT_TRUE(store_->UpdateRecord(0, id_, record_.data()));
  EXPECT_EQ(blobs_.Block(old_), nullptr);
  EXPECT_EQ(StoredHandle(), fresh);
  EXPECT_EQ(GetBlobMarker(store_->SlotRecord(id_.PageNo), fields_.GetFieldDef(2)), kBlobCopyMarkerClear)
      << "the store owns the block now";
}

TEST_F(MemoryRecordManagerBlobs, AnUpdateToNullFreesTheBlock) {
  // Bit 2 of the first byte is the null flag of field 2 (1 << 2 = 4). The old handle is still in
  // the record, so the flag, not the handle, must decide that the block goes.
  record_[0] |= 4;
  ASSERT_TRUE(store_->UpdateRecord(0, id_, record_.data()));
  EXPECT_EQ(blobs_.Count(), 0u);
  // A second NULL update has nothing left to free.
  ASSERT_TRUE(store_->UpdateRecord(0, id_, record_.data()));
}

TEST_F(MemoryRecordManagerBlobs, FreeingAllBlocksMakesTheFieldsNull) {
  TQBXRecordID second;
  std::vector<std::uint8_t> record = MakeRecord(fields_, 2);
  ASSERT_TRUE(store_->InsertRecord(0, record.data(), second));
  store_->FreeAllBlobBlocks();
  EXPECT_EQ(blobs_.Count(), 0u);
  // The null flag keeps a later read or update from following a handle whose block has been freed.
  EXPECT_TRUE(IsNullBit(2, store_->SlotRecord(id_.PageNo)));
}

TEST(MemoryRecordManagerState, RoundTripsThroughAStream) {
  TQBXMemoryRecordManager store(100, kSize);
  Fill(store, 300);
  for (std::int32_t slot = 0; slot < 296; ++slot) ASSERT_TRUE(Delete(store, slot));
  TQBXMemoryStream stream;
  store.SaveToStream(stream);
  // The state is 4 bytes of capacity, 1 of flags and 4 each for lowest and highest slot, 13 in
  // all, then the bitmap: 300 / 8 = 37.5, rounded up to 38. The records themselves are not in it.
  EXPECT_EQ(stream.GetSize(), 13 + 38);

  stream.SetPosition(0);
  TQBXMemoryRecordManager copy(100, kSize);
  // Restores the layout without records. They follow one by one through PutLoadedRecord, which
  // puts each into the next slot the bitmap marks as occupied.
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.Capacity(), 300);
  EXPECT_EQ(copy.LowestSlot(), 296);
  EXPECT_EQ(copy.HighestSlot(), 299);
  // The walk reaches the last, partial bitmap byte.
  std::int64_t slot = -1;
  // Slot 296 is the first bit of byte 37, which covers only 4 slots. The variable slot carries the
  // position from call to call and must not be changed in between.
  for (std::int32_t s = 296; s < 300; ++s) {
    copy.PutLoadedRecord(Record(static_cast<std::uint8_t>(s + 1)).data(), slot);
    EXPECT_EQ(slot, s);
  }
  EXPECT_EQ(copy.GetRecordCount(), 4);
  EXPECT_EQ(Walk(copy, true), (std::vector<std::int32_t>{296, 297, 298, 299}));
  EXPECT_EQ(copy.SlotOfRecordNumber(3), 299);
  const std::uint8_t one[kSize] = {};
  EXPECT_EQ(RaisedCode([&] { copy.PutLoadedRecord(one, slot); }), 10454)
      << "a fifth record has no slot";
}

TEST(MemoryRecordManagerState, DamagedStateRaisesTheCodeOfItsField) {
  struct Case {
    std::int32_t capacity;
    std::int32_t lowest;
    std::int32_t highest;
    int code;
  };
  // The capacity is refused when negative or far too large, before memory is taken for it. The
  // lowest slot must lie within 0 to 15 for a capacity of 16, and the highest between the lowest
  // and 15.
  const Case cases[] = {
      {-1, 0, 0, 10449},      {0x7FFFFFF0, 0, 0, 10449}, {16, -1, 3, 10451},
      {16, 16, 16, 10451},    {16, 5, 4, 10452},         {16, 0, 16, 10452},
  };
  for (const Case& c : cases) {
    TQBXMemoryStream stream;
    // The fields are written in the order in which the store saves them: capacity, flags, lowest,
    // highest, bitmap. Sixteen slots need the two bitmap bytes.
    WriteInt32(stream, c.capacity, 1);
    WriteUInt8(stream, 0, 1);
    WriteInt32(stream, c.lowest, 1);
    WriteInt32(stream, c.highest, 1);
    const std::uint8_t bitmap[2] = {0, 0};
    stream.Write(bitmap, 2);
    stream.SetPosition(0);
    TQBXMemoryRecordManager store(10, kSize);
    EXPECT_EQ(RaisedCode([&] { store.LoadFromStream(stream); }), c.code) << c.capacity;
  }
  TQBXMemoryStream short_bitmap;
  WriteInt32(short_bitmap, 16, 1);
  WriteUInt8(short_bitmap, 0, 1);
  WriteInt32(short_bitmap, 0, 1);
  WriteInt32(short_bitmap, 3, 1);
  // One bitmap byte where 16 slots need two, so the stream ends too early and the load raises
  // 10453.
  WriteUInt8(short_bitmap, 0, 1);
  short_bitmap.SetPosition(0);
  TQBXMemoryRecordManager store(10, kSize);
  EXPECT_EQ(RaisedCode([&] { store.LoadFromStream(short_bitmap); }), 10453);
}

TEST(MemoryRecordManagerState, ARecordBeyondTheHighestSlotRaises10847) {
  TQBXMemoryStream stream;
  WriteInt32(stream, 4, 1);
  // The flag says that the slots are filled without gaps, so slots 0 and 1 take the two records.
  // The bitmap marks all four slots as occupied and would not stop a third record; the highest
  // slot has to.
  WriteUInt8(stream, TQBXMemoryRecordManager::kNoHoles, 1);
  WriteInt32(stream, 0, 1);
  WriteInt32(stream, 1, 1);
  WriteUInt8(stream, 0, 1);
  stream.SetPosition(0);
  TQBXMemoryRecordManager store(10, kSize);
  store.LoadFromStream(stream);
  std::int64_t slot = -1;
  const std::uint8_t one[kSize] = {};
  store.PutLoadedRecord(one, slot);
  store.PutLoadedRecord(one, slot);
  EXPECT_EQ(RaisedCode([&] { store.PutLoadedRecord(one, slot); }), 10847);
  // The refused record must not be counted.
  EXPECT_EQ(store.GetRecordCount(), 2);
}

TEST(MemoryRecordManagerState, AWalkPastTheBitmapRaises10454) {
  TQBXMemoryStream stream;
  WriteInt32(stream, 8, 1);
  WriteUInt8(stream, 0, 1);
  WriteInt32(stream, 0, 1);
  WriteInt32(stream, 7, 1);
  WriteUInt8(stream, 0xFF, 1);  // every slot free
  stream.SetPosition(0);
  TQBXMemoryRecordManager store(10, kSize);
  store.LoadFromStream(stream);
  std::int64_t slot = -1;
  const std::uint8_t one[kSize] = {};
  // Without the flag the next slot is searched for in the bitmap. All 8 bits are free, so the
  // search has to end at the capacity instead of reading on.
  EXPECT_EQ(RaisedCode([&] { store.PutLoadedRecord(one, slot); }), 10454);
}

}  // namespace
}  // namespace qbx::memory_testing
