// Engine containers: step growth, record-ID order and searches, the block
// directory, the bit array and its stream form, search conditions, names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <regex>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/bits_array.h"
#include "engine/core/base/compressed_block_headers_array.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/integer_array.h"
#include "engine/core/base/record_id_array.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/sorted_string_ptr_array.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;
using testing_support::RaisedCode;

// The step starts at 10 and is doubled before each use until it reaches the maximum of 100:
// 0+20=20, +40=60, +80=140, then +100 each time. The 341st item no longer fits in 340, which
// brings the last growth to 440.
TEST(IntegerArray, GrowsByDoublingStepsCappedAtTheMaximum) {
  TQBXIntegerArray array(0, 100, 10);
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 341; ++i) {
    array.Add(i);
    if (capacities.empty() || capacities.back() != array.Capacity()) capacities.push_back(array.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{20, 60, 140, 240, 340, 440}));
  // Deleting at the front moves the rest down, so after 300 deletions the values 300 to 340 remain
  // and 300 is first.
  for (int i = 0; i < 300; ++i) array.Delete(0);
  EXPECT_EQ(array.Capacity(), 440);  // deleting never releases memory
  EXPECT_EQ(array[0], 300);
  // Unlike Delete, an explicit count of zero gives the buffer back, so a pointer taken from
  // Items() earlier must not be used afterwards.
  array.SetCount(0);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.Items(), nullptr);
}

TEST(IntegerArray, ExplicitShrinkReleasesOnlyClearlySmallerCounts) {
  TQBXIntegerArray array(100, 1000, 10);
  EXPECT_EQ(array.Capacity(), 100);
  array.SetCount(95);  // shrink step 10 is not below 5: kept
  EXPECT_EQ(array.Capacity(), 100);
  // Dropping from 95 to 50 is well beyond the shrink step, so the capacity is cut to exactly the
  // new count.
  array.SetCount(50);
  EXPECT_EQ(array.Capacity(), 50);
  array.SetCount(60);
  EXPECT_EQ(array[55], 0);  // regrown items read as zero
}

TEST(IntegerArray, AddUniqueAndContains) {
  TQBXIntegerArray array(0, 100, 10);
  EXPECT_TRUE(array.AddUnique(5));
  EXPECT_FALSE(array.AddUnique(5));
  EXPECT_EQ(array.Count(), 1);
  EXPECT_TRUE(array.Contains(5));
  EXPECT_FALSE(array.Contains(6));
}

TQBXRecordID Id(std::int32_t page, std::uint16_t item) { return TQBXRecordID{page, item}; }

// Index 1 lies inside the list and shifts (3,3) up. Index 3 equals the count, and 99 lies far past
// it; both append instead of raising or leaving a gap.
TEST(RecordIDArray, InsertAtOrPastTheEndAppends) {
  TQBXRecordIDArray array(0, 100, 10);
  array.Add(Id(1, 1));
  array.Add(Id(3, 3));
  array.Insert(1, Id(2, 2));
  array.Insert(3, Id(4, 4));
  array.Insert(99, Id(5, 5));
  ASSERT_EQ(array.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i], Id(i + 1, i + 1));
}

// By default the page decides first, so 5 against 2 gives 1. With packed_compare the item number
// outweighs the page, and 1 against 2 gives -1 for the same two ids.
TEST(RecordIDArray, ComparisonModes) {
  TQBXRecordIDArray array(0, 100, 10);
  EXPECT_EQ(array.CompareItems(Id(5, 1), Id(2, 2)), 1);
  array.packed_compare = true;
  EXPECT_EQ(array.CompareItems(Id(5, 1), Id(2, 2)), -1);
  // packed_compare is still on here, so the 0 shows that page_only_compare takes precedence: the
  // packed order would tell items 1 and 9 apart.
  array.page_only_compare = true;
  EXPECT_EQ(array.CompareItems(Id(5, 1), Id(5, 9)), 0);
  // Pages compare as signed numbers; read as unsigned, -1 would be the largest page and the result
  // would be 1.
  EXPECT_EQ(array.CompareItems(Id(-1, 1), Id(5, 9)), -1);
}

TEST(RecordIDArray, SortOrdersAndSearchesFind) {
  TQBXRecordIDArray array(0, 1000, 10);
  std::mt19937 random(3);
  std::vector<TQBXRecordID> ids;
  // The ids are dense, 40 pages of 5 items, so once sorted the id (page, item) sits at index page
  // * 5 + item. The expected positions below follow from this: (7,3) at 38 and (39,4) at 199.
  for (int page = 0; page < 40; ++page) {
    for (std::uint16_t item = 0; item < 5; ++item) ids.push_back(Id(page, item));
  }
  std::shuffle(ids.begin(), ids.end(), random);
  for (const auto& id : ids) array.Add(id);
  // Add leaves the flag as it was even when items arrive out of order, so it is cleared by hand.
  // The check after Sort then proves that Sort itself sets it.
  array.sorted = false;
  array.Sort();
  EXPECT_TRUE(array.sorted);
  for (std::int32_t i = 1; i < array.Count(); ++i) {
    // Strictly less, not less or equal: the ids are all distinct, so equal neighbours would mean
    // that one was duplicated.
    ASSERT_LT(array.CompareItems(array[i - 1], array[i]), 0) << i;
  }
  EXPECT_EQ(array.IndexOf(Id(7, 3)), 7 * 5 + 3);
  EXPECT_EQ(array.BinarySearch(Id(0, 0)), 0);
  EXPECT_EQ(array.BinarySearch(Id(39, 4)), 199);
  EXPECT_EQ(array.IndexOf(Id(40, 0)), -1);
  EXPECT_EQ(array.IndexOf(Id(-1, 0)), -1);
}

// A list of ids sorted the array's way, in each comparison mode, against a
// plain sort by CompareItems: random ids with negative and extreme page
// numbers, the largest item number and repeats.
TEST(RecordIDArray, SortInItemOrderMatchesSortingByCompareItems) {
  std::mt19937 random(7);
  // The two extremes catch a comparison done by subtraction, which would overflow between them.
  // 65535 and 65536 differ above the low 16 bits, so a sort that looked at only part of the page
  // number would misplace them.
  const std::int32_t pages[] = {std::numeric_limits<std::int32_t>::min(), -70000, -1, 0, 1, 2,
                                65535, 65536, std::numeric_limits<std::int32_t>::max()};
  // 0x7FFF and 0x8000 straddle the sign bit of a 16-bit value; items must order as unsigned.
  const std::uint16_t items[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF};
  for (const int mode : {0, 1, 2}) {
    // The array stays empty throughout. Only its comparison flags matter, since SortInItemOrder
    // works on the caller's vector.
    TQBXRecordIDArray array(0, 100, 10);
    array.page_only_compare = mode == 1;
    array.packed_compare = mode == 2;
    // Nine pages times six items make 54 distinct ids, so the run of 300 is bound to contain
    // repeats.
    for (const std::size_t size : {0u, 1u, 2u, 17u, 300u}) {
      std::vector<TQBXRecordID> ids;
      for (std::size_t n = 0; n < size; ++n) {
        ids.push_back(Id(pages[random() % std::size(pages)], items[random() % std::size(items)]));
      }
      std::vector<TQBXRecordID> expected = ids;
      std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return array.CompareItems(a, b) < 0;
      });
      array.SortInItemOrder(ids);
      ASSERT_EQ(ids.size(), expected.size());
      for (std::size_t n = 0; n < ids.size(); ++n) {
        // Ids equal in the comparison may come in any order among themselves.
        ASSERT_EQ(array.CompareItems(ids[n], expected[n]), 0) << "mode " << mode << " at " << n;
      }
      // Comparing equal is not enough on its own: in page-only mode an id with a changed item
      // number would still pass the loop above. This check proves that no id was lost, altered or
      // duplicated.
      EXPECT_TRUE(std::is_permutation(ids.begin(), ids.end(), expected.begin(), expected.end()))
          << "mode " << mode;
      // In the default mode ids that compare equal are identical, so the order is fully determined
      // and the vectors must match exactly.
      if (mode == 0) { EXPECT_TRUE(ids == expected); }
    }
  }
}

TEST(RecordIDArray, IndexOfSearchesBinaryOnlyAboveTenSortedItems) {
  // Items deliberately out of order while the sorted flag says otherwise:
  // a linear scan still finds the item, a binary search misses it.
  auto build = [](int n) {
    auto array = std::make_unique<TQBXRecordIDArray>(0, 100, 10);
    // Pages go in from n-1 down to 0, so Id(0, 0) ends up last, at index n-1.
    for (int i = n - 1; i >= 0; --i) array->Add(Id(i, 0));
    return array;
  };
  auto ten = build(10);
  EXPECT_EQ(ten->IndexOf(Id(0, 0)), 9);
  auto eleven = build(11);
  // With eleven items the middle one is page 5, which is greater than page 0, so the search turns
  // to the lower half while the item sits at the far end.
  EXPECT_EQ(eleven->IndexOf(Id(0, 0)), -1);
  eleven->sorted = false;
  EXPECT_EQ(eleven->IndexOf(Id(0, 0)), 10);
}

TEST(RecordIDArray, EmptyBinarySearchFindsNothing) {
  TQBXRecordIDArray array(0, 100, 10);
  EXPECT_EQ(array.BinarySearch(Id(1, 1)), -1);
  array.Sort();
  EXPECT_EQ(array.Count(), 0);
}

// FindBlock gives the last block that starts at or before the position: 250 falls between the
// starts 200 and 300, so block 1. Positions before the first start clamp to 0 and those beyond the
// last start clamp to the last block. An empty directory also answers 0, so that result alone does
// not prove that a block exists.
TEST(CompressedBlockHeaders, FindBlockClampsToTheDirectory) {
  TQBXCompressedStreamBlockHeadersArray blocks;
  EXPECT_EQ(blocks.FindBlock(50), 0);
  TQBXCompressedStreamBlockHeader header;
  header.CompressedSize = 80;
  for (std::int64_t start : {100, 200, 300}) blocks.AddBlock(header, start);
  EXPECT_EQ(blocks.Capacity(), 20);
  EXPECT_EQ(blocks.FindBlock(50), 0);
  EXPECT_EQ(blocks.FindBlock(100), 0);
  EXPECT_EQ(blocks.FindBlock(250), 1);
  EXPECT_EQ(blocks.FindBlock(300), 2);
  EXPECT_EQ(blocks.FindBlock(1 << 30), 2);
  EXPECT_EQ(blocks.Header(1).CompressedSize, 80);
  EXPECT_EQ(blocks.StartPosition(2), 300);
}

TEST(BitFunctions, BitNIsBitNMod8OfByteNDiv8) {
  // Bit 9 is bit 1 of byte 1, hence the value 2. Setting bit 0 and clearing bit 9 then touches one
  // byte each.
  std::uint8_t buffer[2] = {0, 2};
  EXPECT_TRUE(IsNullBit(9, buffer));
  EXPECT_FALSE(IsNullBit(8, buffer));
  SetNullBit(true, 0, buffer);
  SetNullBit(false, 9, buffer);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 0);
}

TEST(BitsArray, StreamFormGoldenBytes) {
  TQBXBitsArray bits;
  bits.SetBitCount(10);
  bits.SetBit(0, true);
  bits.SetBit(9, true);
  TQBXMemoryStream stream;
  bits.SaveToStream(stream);
  // Two little-endian 32-bit counts come first, 10 bits and 2 of them set, followed by the bits in
  // whole bytes: 10 bits take 2 bytes. Bit 0 gives 0x01 in the first and bit 9 gives 0x02 in the
  // second.
  const std::vector<std::uint8_t> golden = {0x0A, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x02};
  EXPECT_EQ(std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize()), golden);

  // Saving leaves the position at the end, so the stream must be rewound before loading.
  stream.SetPosition(0);
  TQBXBitsArray loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.BitCount(), 10);
  EXPECT_EQ(loaded.SetBitsCount(), 2);
  EXPECT_TRUE(loaded.GetBit(0));
  EXPECT_TRUE(loaded.GetBit(9));
  EXPECT_FALSE(loaded.GetBit(5));
}

TEST(BitsArray, EmptyArrayStreamsAsEightBytes) {
  TQBXBitsArray bits;
  TQBXMemoryStream stream;
  bits.SaveToStream(stream);
  EXPECT_EQ(stream.GetSize(), 8);
  stream.SetPosition(0);
  TQBXBitsArray loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.BitCount(), 0);
}

// Bytes 0 to 3 hold the bit count, 4 to 7 the set-bit count, and 8 to 9 the bits. The error code
// names the field being read when the data ran out, so a cut at 3 and a cut at 4 report different
// codes.
TEST(BitsArray, TruncatedStreamRaisesTheFieldsCode) {
  const std::vector<std::uint8_t> full = {0x0A, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x02};
  const std::vector<std::pair<std::size_t, std::int32_t>> cuts = {
      {0, 10401}, {3, 10401}, {4, 10426}, {7, 10426}, {8, 10402}, {9, 10402}};
  for (const auto& [length, code] : cuts) {
    TQBXMemoryStream stream;
    if (length > 0) stream.WriteBuffer(full.data(), static_cast<std::int32_t>(length));
    stream.SetPosition(0);
    TQBXBitsArray bits;
    EXPECT_EQ(RaisedCode([&] { bits.LoadFromStream(stream); }), code) << length;
    // The bit count stays 0 even for cuts after byte 4, where it had already been read: a failed
    // load does not leave a half-filled array.
    EXPECT_EQ(bits.BitCount(), 0) << length;
  }
}

TEST(BitsArray, ImplausibleCountsAreRefusedBeforeAllocating) {
  TQBXMemoryStream stream;
  // Read as a signed number this bit count is -1, and it reports the same code as a bit count that
  // is cut short.
  const std::vector<std::uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  stream.WriteBuffer(negative.data(), 8);
  stream.SetPosition(0);
  TQBXBitsArray bits;
  EXPECT_EQ(RaisedCode([&] { bits.LoadFromStream(stream); }), 10401);
  TQBXMemoryStream huge;
  // 2147483647 bits would need 268435456 bytes, but one follows the header, so the code is the one
  // for missing bits.
  const std::vector<std::uint8_t> big = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1};
  huge.WriteBuffer(big.data(), 9);
  huge.SetPosition(0);
  EXPECT_EQ(RaisedCode([&] { bits.LoadFromStream(huge); }), 10402);
}

// Any stored count from 0 to the bit count is accepted, even 0 or 10 where two bits are really
// set. The load checks the range and does not compare the count with the bits.
TEST(BitsArray, ASetBitCountOutsideTheBitsIsRefused) {
  // Bytes 4..7 of a written 10-bit array with two bits set.
  const std::vector<std::pair<std::int32_t, std::int32_t>> counts = {
      {2, 0}, {0, 0}, {10, 0}, {11, 10426}, {-1, 10426}, {std::numeric_limits<std::int32_t>::min(), 10426}, {std::numeric_limits<std::int32_t>::max(), 10426}};
  for (const auto& [count, code] : counts) {
    TQBXBitsArray written;
    written.SetBitCount(10);
    written.SetBit(0, true);
    written.SetBit(9, true);
    TQBXMemoryStream stream;
    written.SaveToStream(stream);
    // Overwrites the second field in place; the bit count before it and the bits after it stay
    // valid.
    stream.SetPosition(4);
    stream.WriteBuffer(&count, 4);
    stream.SetPosition(0);
    TQBXBitsArray loaded;
    EXPECT_EQ(testing_support::RaisedCode([&] { loaded.LoadFromStream(stream); }), code) << count;
    if (code == 0) {
      // An accepted count that disagrees with the bits must not make later changes raise,
      // including the case where it already equals the bit count.
      EXPECT_NO_THROW(loaded.SetBit(5, true)) << count;
    }
  }
}

TEST(BitsArray, SetBitCountsOnceAndChecksRange) {
  TQBXBitsArray bits;
  bits.SetBitCount(10);
  bits.SetBit(3, true);
  // Setting a bit that is already set must leave the count alone, because the count is adjusted on
  // changes of state.
  bits.SetBit(3, true);
  EXPECT_EQ(bits.SetBitsCount(), 1);
  // Valid numbers run from 0 to 9, so 10 is the first one refused. Reading and writing report
  // different codes, 10394 and 10395.
  EXPECT_EQ(Raised([&] { bits.GetBit(10); }).message,
            "Invalid bit no = 10, number of bits = 10 - Native error: 10394");
  EXPECT_EQ(RaisedCode([&] { bits.SetBit(-1, true); }), 10395);
  bits.SetBit(3, false);
  EXPECT_EQ(bits.SetBitsCount(), 0);
}

TEST(BitsArray, ShrinkRecountsAndRegrowShowsClearBits) {
  TQBXBitsArray bits;
  bits.SetBitCount(16);
  for (int i : {1, 5, 6, 12}) bits.SetBit(i, true);
  // Bits 0 to 5 survive, which leaves 1 and 5 set. Bit 6 shares a byte with them, so dropping
  // whole bytes would not remove it; it has to be cleared, or it would reappear on regrowth.
  bits.SetBitCount(6);
  EXPECT_EQ(bits.SetBitsCount(), 2);
  EXPECT_EQ(bits.CountSetBits(), 2);
  bits.SetBitCount(16);
  EXPECT_FALSE(bits.GetBit(6));
  EXPECT_FALSE(bits.GetBit(12));
  std::int32_t index = -1;
  // FindBit reports the lowest matching bit: 1 is the first set one and 0 the first clear one.
  EXPECT_TRUE(bits.FindBit(true, &index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(bits.FindBit(false, &index));
  EXPECT_EQ(index, 0);
  bits.SetBitCount(0);
  EXPECT_EQ(bits.Buffer(), nullptr);
  // With no bits there is nothing to match, not even a clear bit.
  EXPECT_FALSE(bits.FindBit(false, &index));
}

TEST(ScanSearchConditions, AddDeleteAndTheirErrors) {
  TQBXScanSearchConditionArray conditions;
  auto* expression = reinterpret_cast<TQBXExpression*>(0x1000);  // borrowed, never touched
  conditions.AddExpression(expression);
  EXPECT_EQ(conditions[0].ConditionType, SearchCondition::kNone);
  EXPECT_EQ(conditions[0].IndexID, -1);

  TQBXScanSearchCondition index_condition;
  index_condition.ConditionType = SearchCondition::kLessOrEqual;
  index_condition.IndexID = 7;
  index_condition.KeyFieldCount = 2;
  conditions.AddCondition(index_condition);
  EXPECT_EQ(conditions[1].IndexID, 7);
  EXPECT_EQ(conditions[1].KeyFieldCount, 2);

  // A default condition has index ID -1 and is refused here, although AddExpression stores an
  // entry with that same ID. The count of 2 in the text shows that the refused condition was not
  // added.
  EXPECT_EQ(Raised([&] { conditions.AddCondition(TQBXScanSearchCondition()); }).message,
            "Invalid scan condition - indexID = -1, count = 2 - Native error: 10388");
  EXPECT_EQ(Raised([&] { conditions.Delete(2); }).message,
            "Invalid item number - ItemNo = 2, ItemCount = 2 - Native error: 10413");
  // The later condition moves down to position 0, so positions held from before a deletion no
  // longer name the same condition.
  conditions.Delete(0);
  EXPECT_EQ(conditions.Count(), 1);
  EXPECT_EQ(conditions[0].IndexID, 7);
}

TEST(UniqueTempName, PrefixFollowedByDecimalDigits) {
  // Ten digits are enough for the largest number allowed below, which is one less than the 32-bit
  // signed maximum. The pattern alone would also admit 9999999999, hence the separate range check,
  // parsed as a 64-bit value.
  const std::regex form("TEMPORARY_TABLE_[0-9]{1,10}");
  for (int i = 0; i < 20; ++i) {
    const std::string name = UniqueTempName("TEMPORARY_TABLE_");
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    // The prefix is 16 characters long, so the digits start at index 16.
    EXPECT_LE(std::stoll(name.substr(16)), 2147483646);
  }
}

TEST(SortedStringPtrArray, OwnsItemsAndChecksIndexes) {
  TQBXSortedStringPtrArray<std::string> list;
  list.Add(std::make_unique<std::string>("b"));
  // Inserting at 0 moves "b" to index 1, where the IndexOf check finds it by the pointer that
  // Items returns.
  list.Insert(0, std::make_unique<std::string>("a"));
  EXPECT_EQ(*list.Items(0), "a");
  EXPECT_EQ(list.IndexOf(list.Items(1)), 1);
  try {
    // With two items the valid indexes are 0 and 1. The access must raise; otherwise FAIL ends the
    // test here.
    list.Items(2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace qbx
