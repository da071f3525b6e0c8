// TQBXVariant: state and ownership, typed setters and getters, and the
// stream form with its golden bytes and validation of what it reads.
#include "engine/core/values/variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream.h"
#include "engine/core/values/value_conversion.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/write_budget_stream.h"

namespace qbx {
namespace {

using testing_support::Raised;

// The bytes are copied out while the stream is still alive, since its memory goes with it when the
// function returns.
std::vector<std::uint8_t> StreamBytes(const TQBXVariant& v) {
  TQBXMemoryStream stream;
  v.SaveToStream(stream);
  const std::uint8_t* data = stream.Memory();
  return std::vector<std::uint8_t>(data, data + stream.GetSize());
}

// Writing leaves the position at the end, so it must go back to 0 or the load would find nothing
// to read. An empty vector skips the write because its data pointer may be null.
void LoadBytes(TQBXVariant& v, const std::vector<std::uint8_t>& bytes) {
  TQBXMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  v.LoadFromStream(stream);
}

TEST(Variant, StartsNullAndTakesTheTypeOfTheFirstSetter) {
  TQBXVariant v;
  EXPECT_TRUE(v.IsNull());
  // Type 0 means no type has been chosen yet, which is what lets the first setter choose one.
  EXPECT_EQ(v.DataType(), 0);
  v.SetAsInteger(5);
  EXPECT_EQ(v.DataType(), kBaseInt32);
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.GetAsInteger(), 5);
  // The type stays; values of other types convert into it.
  v.SetAsString("77");
  EXPECT_EQ(v.DataType(), kBaseInt32);
  EXPECT_EQ(v.GetAsInteger(), 77);
  EXPECT_EQ(v.GetAsString(), "77");
}

TEST(Variant, FailedSetterLeavesTheValueNull) {
  TQBXVariant v(kBaseInt8);
  v.SetAsShortInt(3);
  // 300 is above the int8 maximum of 127. The 3 set before is lost as well: a setter that fails
  // does not restore the old value, unlike a failed ConvertTo.
  auto e = Raised([&] { v.SetAsInteger(300); });
  EXPECT_EQ(e.code, 30051);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), kBaseInt8);
}

// Empty text means NULL only for a string value. An integer refuses it as a failed conversion, and
// a wide string refuses it with a different code.
TEST(Variant, EmptyTextRules) {
  TQBXVariant text(kBaseString);
  text.SetAsString("abc");
  text.SetAsString("");
  EXPECT_TRUE(text.IsNull());
  TQBXVariant number(kBaseInt32);
  EXPECT_EQ(Raised([&] { number.SetAsString(""); }).code, 30051);
  TQBXVariant wide(kBaseWideString);
  EXPECT_EQ(Raised([&] { wide.SetAsString(""); }).code, 30052);
}

TEST(Variant, TextKeepsItsTerminatorInTheData) {
  TQBXVariant v;
  v.SetAsString("héllo");
  EXPECT_EQ(v.DataSize(), 7);  // six UTF-8 bytes and the terminator
  EXPECT_EQ(v.Data()[6], 0);
  EXPECT_EQ(v.GetStringLength(), 6);
  TQBXVariant w;
  w.SetAsWideString(u"ab");
  // Two UTF-16 units and a zero unit, at two bytes each, make 6. The length on the next line
  // counts units and leaves the terminator out.
  EXPECT_EQ(w.DataSize(), 6);
  EXPECT_EQ(w.GetStringLength(), 2);
  EXPECT_EQ(w.GetAsWideString(), u"ab");
  EXPECT_EQ(w.GetAsString(), "ab");
  // Text is taken up to its first zero character.
  v.Clear();
  v.SetAsString(std::string_view("ab\0cd", 5));
  EXPECT_EQ(v.GetAsString(), "ab");
  // The view holds five bytes, but what is stored is 'a', 'b' and a terminator.
  EXPECT_EQ(v.DataSize(), 3);
}

TEST(Variant, FixedSizeValueIsOverwrittenInPlace) {
  TQBXVariant v;
  v.SetAsLargeInt(1);
  const std::uint8_t* block = v.Data();
  // The count is taken after the first setter, so only a block requested by the second one could
  // change it.
  std::uint64_t gets = MemoryManager().GetMemCount();
  v.SetAsLargeInt(2);
  EXPECT_EQ(v.Data(), block);
  EXPECT_EQ(MemoryManager().GetMemCount(), gets);
  EXPECT_EQ(v.GetAsLargeInt(), 2);
}

TEST(Variant, OnlyBlocksOfTheTypesOwnSizeAreOverwrittenInPlace) {
  // A block shorter than its type (set through SetData) is replaced, never
  // written past its end.
  TQBXVariant short_block;
  const std::uint8_t two[2] = {1, 2};
  // Two bytes are stored under a four-byte type. Writing 70000 in place would run two bytes past
  // the end, so the setter has to compare the actual size with that of the type.
  short_block.SetData(two, 2, true, kBaseInt32);
  short_block.SetAsInteger(70000);
  EXPECT_EQ(short_block.DataSize(), 4);
  EXPECT_EQ(short_block.GetAsInteger(), 70000);

  // Byte strings have no size of their own: nothing is copied over the block.
  TQBXVariant bytes;
  bytes.SetData(two, 2, true, kBaseBytes);
  const std::uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // The call passes a pointer and a type but no size, and kBaseBytes does not imply one. With no
  // way to know how many bytes to copy, the value becomes NULL.
  bytes.SetTypedValue(other, kBaseBytes);
  EXPECT_TRUE(bytes.IsNull());

  TQBXVariant text;
  text.SetAsString("a");
  text.SetAsString("a much longer text than before");
  EXPECT_EQ(text.GetAsString(), "a much longer text than before");
  // The text has 30 characters, and its terminator makes 31.
  EXPECT_EQ(text.DataSize(), 31);
}

TEST(Variant, SmallValuesTakeNoEngineBlock) {
  // Numbers, dates, times and short texts are kept in the value itself, so
  // an expression working out a value per row allocates nothing.
  TQBXVariant minus_five;
  // The operands are prepared before the counters are read, so that only the work on v is
  // measured.
  minus_five.SetAsLargeInt(-5);
  std::uint8_t sixteen[16];
  for (std::uint8_t i = 0; i < 16; ++i) sixteen[i] = static_cast<std::uint8_t>(i + 1);
  // Both allocation counters are watched, so a block obtained either way would be noticed.
  const std::uint64_t gets = MemoryManager().GetMemCount();
  const std::uint64_t allocs = MemoryManager().AllocMemCount();
  TQBXVariant v;
  v.SetAsInteger(7);
  v.ConvertTo(kBaseInt64);
  EXPECT_EQ(v.DataSize(), 8);
  // The operand is already int64, the type v was just converted to, so the sum 7 - 5 = 2 stays in
  // eight bytes.
  v.Add(minus_five);
  EXPECT_EQ(v.GetAsLargeInt(), 2);
  v.ConvertTo(kBaseInt16);
  EXPECT_EQ(v.GetAsSmallInt(), 2);
  EXPECT_EQ(v.DataSize(), 2);
  // Assign without a second argument copies. Each value then has its own inline bytes, hence the
  // different addresses.
  v.Assign(minus_five);
  EXPECT_FALSE(v.IsBorrowed());
  EXPECT_NE(v.Data(), minus_five.Data());
  EXPECT_EQ(v.GetAsLargeInt(), -5);
  // Sixteen bytes is the most a value keeps in itself; the 17 further down need a block.
  v.SetData(sixteen, 16, true, kBaseBytes);
  EXPECT_EQ(std::memcmp(v.Data(), sixteen, 16), 0);
  // Fifteen characters and the terminator fill the sixteen bytes exactly.
  v.SetData("fifteen chars!!", 16, true, kBaseString);
  EXPECT_EQ(v.GetAsString(), "fifteen chars!!");
  // Clear also drops the string type. Without it the number would be converted to text and the
  // extended form would not be tested.
  v.Clear();
  v.SetAsExtended(2.5L);
  EXPECT_EQ(v.GetAsExtended(), 2.5L);
  EXPECT_EQ(MemoryManager().GetMemCount(), gets);
  EXPECT_EQ(MemoryManager().AllocMemCount(), allocs);

  // A byte more takes an engine block of its own, and gives it back.
  const std::uint64_t in_use = MemoryManager().BytesInUse();
  const std::uint8_t seventeen[17] = {};
  v.SetData(seventeen, 17, true, kBaseBytes);
  EXPECT_EQ(MemoryManager().GetMemCount(), gets + 1);
  EXPECT_EQ(MemoryManager().GetMemSize(v.Data()), 17u);
  // Clearing must release the block, since the integer that follows goes back into the value
  // itself and would leave nothing pointing at it.
  v.Clear();
  v.SetAsInteger(1);
  EXPECT_EQ(MemoryManager().BytesInUse(), in_use);
}

TEST(Variant, CopiesOutOfItsOwnBytesKeepThem) {
  // A value set from its own bytes, or from a view that borrows them, reads
  // them before letting its old ones go: short values and long texts alike.
  for (const std::string& text : {std::string("short"), std::string(40, 'x') + "long"}) {
    SCOPED_TRACE(text);
    TQBXVariant v;
    v.SetAsString(text);
    // Source and destination are the same bytes. Releasing the old block before copying would read
    // freed memory.
    v.SetData(v.Data(), v.DataSize(), true, kBaseString);
    EXPECT_EQ(v.GetAsString(), text);
    TQBXVariant view;
    // The view points into v, so assigning it back is a self-copy that comparing the two objects'
    // addresses would miss. v has to end up owning its bytes, or it would borrow from storage it
    // had just let go.
    view.Assign(v, false);
    v.Assign(view);
    EXPECT_FALSE(v.IsBorrowed());
    EXPECT_EQ(v.GetAsString(), text);
    // A copy of its own tail, overlapping its head.
    v.SetData(v.Data() + 1, v.DataSize() - 1, true, kBaseString);
    // The source began one byte after the destination, so "short" becomes "hort" only if the copy
    // tolerates overlap.
    EXPECT_EQ(v.GetAsString(), text.substr(1));
  }
  // Growing past its own bytes into a block and back keeps the leading bytes.
  TQBXVariant grown;
  grown.SetAsLargeInt(0x0102030405060708);
  // Forty bytes no longer fit inline, so the eight present ones must be carried into the new
  // block, and carried back when the size returns to 8.
  grown.SetDataSize(40);
  EXPECT_EQ(MemoryManager().GetMemSize(grown.Data()), 40u);
  std::int64_t first = 0;
  std::memcpy(&first, grown.Data(), 8);
  EXPECT_EQ(first, 0x0102030405060708);
  grown.SetDataSize(8);
  EXPECT_EQ(grown.GetAsLargeInt(), 0x0102030405060708);
  TQBXVariant small;
  small.SetAsInteger(0x01020304);
  // Shrinking keeps the low bytes 04 03, which read as 0x0304 on a little-endian machine. After
  // growing to 16 only those two are checked, as the rest have no promised content.
  small.SetDataSize(2);
  small.SetDataSize(16);
  std::int16_t low = 0;
  std::memcpy(&low, small.Data(), 2);
  EXPECT_EQ(low, 0x0304);
}

TEST(Variant, IntegerConversionsRefuseWhatTheTargetCannotHold) {
  struct Case {
    BaseFieldType from;
    std::int64_t value;
    BaseFieldType to;
    bool fits;
  };
  // The rows sit at the edges of the ranges: 255 is the last value a uint8 holds and 256 the first
  // it refuses, while -(1LL << 31) is exactly the int32 minimum. A bare copy of bits would turn
  // 65535 into -1 as int16, and -1 into 4294967295 as uint32.
  const Case cases[] = {
      {kBaseInt32, 70000, kBaseInt64, true},         {kBaseInt16, -32768, kBaseInt32, true},
      {kBaseUInt32, 4294967295LL, kBaseInt64, true}, {kBaseInt64, 255, kBaseUInt8, true},
      {kBaseInt64, 256, kBaseUInt8, false},          {kBaseInt32, -1, kBaseUInt8, false},
      {kBaseInt32, -1, kBaseUInt32, false},          {kBaseUInt16, 65535, kBaseInt16, false},
      {kBaseInt64, 1LL << 40, kBaseInt32, false},    {kBaseInt64, -(1LL << 31), kBaseInt32, true},
      {kBaseInt8, -128, kBaseInt16, true},           {kBaseInt64, 32768, kBaseInt16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.value) + " -> " +
                 std::to_string(c.to));
    std::uint8_t stored[8] = {};
    // The value must fit its own source type, or the row would test something else; a failure here
    // ends the test.
    ASSERT_TRUE(StoreIntegerIfFits(c.value, c.from, stored));
    // Borrowed, as a field read from a record is.
    TQBXVariant v;
    // Passing false makes v point at the local array instead of copying it, so a conversion done
    // in place would damage stored.
    v.SetData(stored, DataTypeSize(c.from, 0), false, c.from);
    // Read as the other type, as arithmetic reads its second operand.
    std::uint8_t read[8] = {};
    if (c.fits) {
      // This read writes to the caller's buffer and leaves v as it is, so ConvertTo below still
      // starts from the source type.
      v.GetTypedValue(read, c.to);
      EXPECT_EQ(LoadInteger(read, c.to), c.value);
    } else {
      EXPECT_EQ(Raised([&] { v.GetTypedValue(read, c.to); }).code, 30051);
    }
    if (c.fits) {
      v.ConvertTo(c.to);
      EXPECT_EQ(v.DataType(), c.to);
      EXPECT_EQ(v.DataSize(), DataTypeSize(c.to, 0));
      // A converted value owns its bytes, because the result may be wider than the borrowed field
      // and must not be written there.
      EXPECT_FALSE(v.IsBorrowed());
      EXPECT_EQ(LoadInteger(v.Data(), c.to), c.value);
    } else {
      EXPECT_EQ(Raised([&] { v.ConvertTo(c.to); }).code, 30051);
      // A refused conversion changes neither the type nor the data.
      EXPECT_EQ(v.DataType(), c.from);
      EXPECT_EQ(LoadInteger(v.Data(), c.from), c.value);
    }
    EXPECT_EQ(LoadInteger(stored, c.from), c.value) << "the borrowed bytes stay as they were";
  }
}

TEST(Variant, BorrowedDataIsNeverFreedOrResized) {
  // This integer lives on the stack and outlasts v, whose scope ends before the last check. The
  // engine's memory manager must never be handed its address.
  std::int32_t outside = 42;
  {
    TQBXVariant v;
    v.SetData(&outside, 4, false, kBaseInt32);
    EXPECT_TRUE(v.IsBorrowed());
    EXPECT_EQ(v.GetAsInteger(), 42);
    v.SetDataSize(8);  // copies into an owned block instead of resizing ours
    EXPECT_FALSE(v.IsBorrowed());
    EXPECT_NE(static_cast<const void*>(v.Data()), static_cast<const void*>(&outside));
    std::int32_t first = 0;
    std::memcpy(&first, v.Data(), 4);
    EXPECT_EQ(first, 42);
  }
  EXPECT_EQ(outside, 42);
}

TEST(Variant, AssignCopiesOrBorrows) {
  TQBXVariant source;
  source.SetAsString("shared");
  TQBXVariant copy;
  copy.Assign(source, true);
  EXPECT_FALSE(copy.IsBorrowed());
  EXPECT_NE(copy.Data(), source.Data());
  TQBXVariant view;
  // A view holds the source's own pointer, so it is good only while the source keeps those bytes.
  view.Assign(source, false);
  EXPECT_TRUE(view.IsBorrowed());
  EXPECT_EQ(view.Data(), source.Data());
  EXPECT_EQ(view.GetAsString(), "shared");
  TQBXVariant null_source(kBaseInt16);
  // Assigning NULL passes on the type as well: copy was a string and is now a NULL int16.
  copy.Assign(null_source);
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.DataType(), kBaseInt16);
}

TEST(Variant, GetDataChecksTheBuffer) {
  TQBXVariant v;
  // A NULL value returns false before the buffer matters, so a null pointer is accepted here.
  EXPECT_FALSE(v.GetData(nullptr, 0));
  v.SetAsInteger(9);
  std::uint8_t buffer[4];
  EXPECT_TRUE(v.GetData(buffer, 4));
  // A size of -1 turns the check off, and the caller then answers for the room. Any real size must
  // cover the four bytes, which is why 3 raises.
  EXPECT_TRUE(v.GetData(buffer, -1));
  EXPECT_EQ(Raised([&] { v.GetData(buffer, 3); }).code, 20056);
}

TEST(Variant, NullReadsRaise30016) {
  TQBXVariant v(kBaseInt32);
  auto e = Raised([&] { v.GetAsInteger(); });
  EXPECT_EQ(e.code, 30016);
  EXPECT_EQ(e.message, "Value is Null - Native error: 30016");
  EXPECT_EQ(Raised([&] { v.CheckNotNull(); }).code, 30016);
  v.SetAsInteger(1);
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_NE(v.Data(), nullptr);  // marking NULL keeps the block
}

TEST(Variant, DataTypeChanges) {
  TQBXVariant v;
  v.SetAsString("12");
  // The text is parsed into a number, and the type changes with it, whereas a setter would have
  // kept the type.
  v.ConvertTo(kBaseInt16);
  EXPECT_EQ(v.DataType(), kBaseInt16);
  EXPECT_EQ(v.GetAsSmallInt(), 12);
  // A failed ConvertTo leaves the value as it was; SetDataType clears it.
  TQBXVariant text;
  text.SetAsString("abc");
  EXPECT_EQ(Raised([&] { text.ConvertTo(kBaseInt32); }).code, 30051);
  EXPECT_EQ(text.GetAsString(), "abc");
  text.SetDataType(kBaseInt32);
  EXPECT_TRUE(text.IsNull());
  EXPECT_EQ(text.DataType(), kBaseInt32);
}

// The Clear between the steps matters: it drops the type, and without it each setter would convert
// into the type of the one before.
TEST(Variant, TypedAccessorsRoundTrip) {
  TQBXVariant v;
  v.SetAsDouble(2.5);
  EXPECT_EQ(v.GetAsDouble(), 2.5);
  v.Clear();
  v.SetAsExtended(1.25L);
  // The stored form is 10 bytes, whatever size the compiler gives long double.
  EXPECT_EQ(v.DataSize(), 10);
  EXPECT_EQ(v.GetAsExtended(), 1.25L);
  v.Clear();
  v.SetAsBoolean(true);
  // A boolean takes two bytes, and true starts with 0xFF, not 1.
  EXPECT_EQ(v.DataSize(), 2);
  EXPECT_EQ(v.Data()[0], 0xFF);
  EXPECT_TRUE(v.GetAsBoolean());
  v.Clear();
  v.SetAsDateTime(1.5);
  // The stored date counts from another day than the host's number: 693594 + 1 = 693595, with the
  // half day kept in the time part.
  EXPECT_EQ(v.GetAsTimeStampRec().date, 693595);
  EXPECT_EQ(v.GetAsDateTime(), 1.5);
  v.Clear();
  // A plain date drops the fraction, so 2.75 is stored as 693594 + 2 = 693596 and reads back as
  // 2.0.
  v.SetAsDate(2.75);
  EXPECT_EQ(v.GetAsDateNumber(), 693596);
  EXPECT_EQ(v.GetAsDate(), 2.0);
  v.Clear();
  v.SetAsTime(0.25);
  // A quarter of the 86400000 ms in a day is 21600000.
  EXPECT_EQ(v.GetAsTimeMSecs(), 21600000);
  v.Clear();
  v.SetAsCardinal(4000000000u);
  EXPECT_EQ(v.GetAsCardinal(), 4000000000u);
  // Read as int64 the value stays positive, though its top bit is set in 32 bits.
  EXPECT_EQ(v.GetAsLargeInt(), 4000000000LL);
  v.Clear();
  v.SetAsCurrency(3.5);
  EXPECT_EQ(v.DataType(), kBaseCurrency);
  EXPECT_EQ(v.GetAsString(), "3.5");
}

// The stream form is a type byte, a flag that is 0 for a present value and 255 for NULL, a
// four-byte size with the low byte first, and then the data. NULL stops after the flag. These
// bytes are the stored format, so a change here would make existing streams unreadable.
TEST(VariantStream, GoldenBytes) {
  TQBXVariant null_value(kBaseInt32);
  EXPECT_EQ(StreamBytes(null_value), (std::vector<std::uint8_t>{7, 255}));
  TQBXVariant seven;
  seven.SetAsInteger(7);
  EXPECT_EQ(StreamBytes(seven), (std::vector<std::uint8_t>{7, 0, 4, 0, 0, 0, 7, 0, 0, 0}));
  TQBXVariant text;
  text.SetAsString("ab");
  EXPECT_EQ(StreamBytes(text), (std::vector<std::uint8_t>{3, 0, 3, 0, 0, 0, 'a', 'b', 0}));
  TQBXVariant wide;
  wide.SetAsWideString(u"A");
  EXPECT_EQ(StreamBytes(wide), (std::vector<std::uint8_t>{4, 0, 4, 0, 0, 0, 'A', 0, 0, 0}));
}

TEST(VariantStream, RoundTripsEveryKindOfValue) {
  // Each value sits behind a pointer, so the reference that add returns does not depend on where
  // the vector keeps its elements.
  std::vector<std::unique_ptr<TQBXVariant>> values;
  auto add = [&]() -> TQBXVariant& { return *values.emplace_back(std::make_unique<TQBXVariant>()); };
  add().SetAsShortInt(-5);
  add().SetAsLargeInt(-1234567890123LL);
  add().SetAsWord(65535);
  add().SetAsSingle(1.5f);
  add().SetAsExtended(-3.75L);
  add().SetAsString("héllo");
  add().SetAsWideString(u"wide \u00e9");
  add().SetAsDateTime(-1.25);
  add().SetAsBoolean(false);
  add().SetAsCurrency(12.3456);
  const std::uint8_t bytes[3] = {0, 1, 2};
  add().SetData(bytes, 3, true, kBaseVarBytes);
  add().SetData("memo", 5, true, kBaseMemo);
  add();  // NULL of type 0
  for (const auto& original : values) {
    TQBXVariant loaded;
    LoadBytes(loaded, StreamBytes(*original));
    EXPECT_EQ(loaded.DataType(), original->DataType());
    EXPECT_EQ(loaded.IsNull(), original->IsNull());
    if (!original->IsNull()) {
      // The sizes must agree before the comparison, or memcmp could read past the shorter value.
      ASSERT_EQ(loaded.DataSize(), original->DataSize());
      EXPECT_EQ(std::memcmp(loaded.Data(), original->Data(), loaded.DataSize()), 0);
    }
  }
}

TEST(VariantStream, TruncatedStreamRaisesTheCodeOfTheFieldItStoppedIn) {
  const std::vector<std::uint8_t> full = {7, 0, 4, 0, 0, 0, 7, 0, 0, 0};
  struct Case { std::size_t keep; int code; };
  // Type is byte 0, the flag byte 1, the size bytes 2 to 5 and the data bytes 6 to 9. Keeping 5
  // bytes cuts the size short and gives 10185; keeping 6 leaves the size whole but no data, giving
  // 10186.
  const Case cases[] = {{0, 10183}, {1, 10184}, {2, 10185}, {5, 10185}, {6, 10186}, {9, 10186}};
  for (const Case& c : cases) {
    TQBXVariant v;
    // The value is present before the load, so the NULL found afterwards shows that a failed load
    // does not keep old content.
    v.SetAsInteger(1);
    std::vector<std::uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(c.keep));
    EXPECT_EQ(Raised([&] { LoadBytes(v, bytes); }).code, c.code) << c.keep << " bytes";
    EXPECT_TRUE(v.IsNull());
  }
}

TEST(VariantStream, TruncatedSizeNamesWhatWasThere) {
  TQBXVariant v;
  // The size field starts at position 2 and needs 4 bytes, but a stream of 5 has only 3 left.
  auto e = Raised([&] { LoadBytes(v, {7, 0, 4, 0, 0}); });
  EXPECT_EQ(e.message,
            "Cannot read from stream. Position = 2, Stream size = 5, Block size = 4, "
            "Bytes Read = 3 - Native error: 10185");
}

TEST(VariantStream, ShortWriteRaisesTheCodeOfTheFieldItStoppedIn) {
  TQBXVariant v;
  v.SetAsInteger(7);
  struct Case { std::int32_t capacity; int code; };
  // Each capacity runs out inside a different field: 3 bytes take the type, the flag and one byte
  // of the size, while 7 take the whole header and one byte of data. The write codes 10179 to
  // 10182 follow the same field order as the read codes.
  for (const Case& c : {Case{0, 10179}, Case{1, 10180}, Case{3, 10181}, Case{7, 10182}}) {
    testing_support::WriteBudgetStream stream(c.capacity);
    EXPECT_EQ(Raised([&] { v.SaveToStream(stream); }).code, c.code) << c.capacity;
  }
}

TEST(VariantStream, BadFieldsAreRefusedBeforeAnythingIsAllocated) {
  struct Case { std::vector<std::uint8_t> bytes; int code; const char* what; };
  // The code tells which field was at fault. A size is checked against the type first: an integer
  // needs exactly 4 and wide text an even count. Only then is it held against the stream, where
  // 0x7FFFFFFF claims about 2 GB with one byte present. Text must end in a terminator, since later
  // reads rely on it.
  const std::vector<Case> cases = {
      {{25, 0, 1, 0, 0, 0, 0}, 10183, "unknown type"},
      {{0, 0, 1, 0, 0, 0, 0}, 10183, "present value of type 0"},
      {{7, 0, 0, 0, 0, 0}, 10185, "size 0"},
      {{7, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 10185, "negative size"},
      {{7, 0, 2, 0, 0, 0, 1, 2}, 10185, "wrong size for an integer"},
      {{4, 0, 3, 0, 0, 0, 'a', 0, 0}, 10185, "odd size for wide text"},
      {{3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, 10186, "size beyond the stream"},
      {{3, 0, 2, 0, 0, 0, 'a', 'b'}, 10186, "text without terminator"},
      {{4, 0, 2, 0, 0, 0, 'a', 0x01}, 10186, "wide text without terminator"},
  };
  for (const Case& c : cases) {
    TQBXVariant v;
    std::uint64_t in_use = MemoryManager().BytesInUse();
    EXPECT_EQ(Raised([&] { LoadBytes(v, c.bytes); }).code, c.code) << c.what;
    EXPECT_TRUE(v.IsNull()) << c.what;
    // The small allowance is far below the size the bad row claims, so a block of that size still
    // held after the failure would show.
    EXPECT_LE(MemoryManager().BytesInUse(), in_use + 64) << c.what;
  }
}

}  // namespace
}  // namespace qbx
