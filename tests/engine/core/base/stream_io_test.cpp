// Stream-form fields: golden bytes, round trips and the per-field error codes
// of short reads and writes.
#include "engine/core/base/stream_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "platform/file_handle.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/write_budget_stream.h"

namespace qbx {
namespace {
using testing_support::Raised;

// Copies the whole content whatever the position is, so it can be called right after writing.
std::vector<std::uint8_t> Bytes(TQBXMemoryStream& stream) {
  return std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Returns the same stream, so that a rewind can stand inside a read call.
TQBXMemoryStream& Rewind(TQBXMemoryStream& stream) {
  stream.SetPosition(0);
  return stream;
}

// The last argument of the calls is the error code to raise if the field fails; it is not stored.
// The fields take 1, 2, 2, 4, 4, 8, 8 and 1 bytes, 30 in all, without tags or padding, so a reader
// must ask for them in the order they were written.
TEST(StreamFields, IntegersAreLittleEndianWithFixedWidths) {
  TQBXMemoryStream s;
  WriteUInt8(s, 0xAB, 1);
  WriteInt16(s, -2, 1);
  WriteUInt16(s, 0x1234, 1);
  WriteInt32(s, 7, 1);
  WriteUInt32(s, 0xA1B2C3D4u, 1);
  WriteInt64(s, -1, 1);
  WriteUInt64(s, 0x0102030405060708ull, 1);
  WriteBool(s, true, 1);
  EXPECT_EQ(Bytes(s), (std::vector<std::uint8_t>{
                          0xAB, 0xFE, 0xFF, 0x34, 0x12, 0x07, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          8, 7, 6, 5, 4, 3, 2, 1, 0x01}));
  Rewind(s);
  EXPECT_EQ(ReadUInt8(s, 1), 0xAB);
  EXPECT_EQ(ReadInt16(s, 1), -2);
  EXPECT_EQ(ReadUInt16(s, 1), 0x1234);
  EXPECT_EQ(ReadInt32(s, 1), 7);
  EXPECT_EQ(ReadUInt32(s, 1), 0xA1B2C3D4u);
  EXPECT_EQ(ReadInt64(s, 1), -1);
  EXPECT_EQ(ReadUInt64(s, 1), 0x0102030405060708ull);
  EXPECT_TRUE(ReadBool(s, 1));
}

// The bytes are the IEEE forms, lowest first. 1.0 as a double is 3FF0 followed by zeros. The
// extended form takes ten bytes: a 64-bit mantissa with its leading one stored (the 80), then the
// exponent 3FFF.
TEST(StreamFields, FloatsKeepTheirBits) {
  TQBXMemoryStream s;
  WriteDouble(s, 1.0, 1);
  WriteExtended(s, 1.0L, 1);
  EXPECT_EQ(Bytes(s), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                                  0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
  Rewind(s);
  EXPECT_EQ(ReadDouble(s, 1), 1.0);
  EXPECT_EQ(ReadExtended(s, 1), 1.0L);
  TQBXMemoryStream t;
  // One third fills the whole 64-bit mantissa, so a detour through double would lose bits and fail
  // the comparison; 1.0 would not show that.
  const long double third = 1.0L / 3.0L;
  WriteExtended(t, third, 1);
  EXPECT_EQ(t.GetSize(), 10);
  EXPECT_EQ(ReadExtended(Rewind(t), 1), third);
}

// A short string has one length byte, a long string a four-byte length, and an empty text is the
// length alone. Of the two codes, the first belongs to the length and the second to the
// characters.
TEST(StreamFields, TextForms) {
  TQBXMemoryStream s;
  WriteShortString(s, "abc", 1, 2);
  WriteShortString(s, "", 1, 2);
  WriteLongString(s, "xy", 3, 4);
  WriteLongString(s, "", 3, 4);
  EXPECT_EQ(Bytes(s), (std::vector<std::uint8_t>{3, 'a', 'b', 'c', 0, 2, 0, 0, 0, 'x', 'y', 0, 0, 0, 0}));
  Rewind(s);
  EXPECT_EQ(ReadShortString(s, 1, 2), "abc");
  EXPECT_EQ(ReadShortString(s, 1, 2), "");
  EXPECT_EQ(ReadLongString(s, 3, 4), "xy");
  EXPECT_EQ(ReadLongString(s, 3, 4), "");
  // One length byte reaches 255, so 256 characters are refused.
  EXPECT_THROW(WriteShortString(s, std::string(256, 'a'), 1, 2), ERangeError);
}

// The same fields written and read back through every kind of engine stream.
TEST(StreamFields, RoundTripThroughEveryStreamKind) {
  const std::string path = MakeTempFileName();
  std::vector<std::unique_ptr<TQBXStream>> streams;
  streams.push_back(std::make_unique<TQBXMemoryStream>());
  streams.push_back(std::make_unique<TQBXFileStream>(path, fmCreate));
  // The fields before the double take 13 bytes, so its eight bytes bring the stream to 21, past
  // the limit of 16. The fields thus lie on both sides of the spill and must still read back as
  // one sequence.
  streams.push_back(std::make_unique<TQBXTemporaryStream>(16));  // spills midway
  for (auto& stream : streams) {
    TQBXStream& s = *stream;
    WriteInt8(s, -5, 1);
    WriteInt32(s, -123456, 1);
    WriteUInt64(s, 0xFEDCBA9876543210ull, 1);
    WriteDouble(s, -2.5, 1);
    WriteExtended(s, 3.25L, 1);
    WriteShortString(s, "name", 1, 1);
    WriteLongString(s, std::string(300, 'q'), 1, 1);
    // The last two terms are the strings with their lengths: 1 + 4 for the short one and 4 + 300
    // for the long one.
    EXPECT_EQ(s.GetSize(), 1 + 4 + 8 + 8 + 10 + 5 + 304);
    s.SetPosition(0);
    EXPECT_EQ(ReadInt8(s, 1), -5);
    EXPECT_EQ(ReadInt32(s, 1), -123456);
    EXPECT_EQ(ReadUInt64(s, 1), 0xFEDCBA9876543210ull);
    EXPECT_EQ(ReadDouble(s, 1), -2.5);
    EXPECT_EQ(ReadExtended(s, 1), 3.25L);
    EXPECT_EQ(ReadShortString(s, 1, 1), "name");
    EXPECT_EQ(ReadLongString(s, 1, 1), std::string(300, 'q'));
    EXPECT_EQ(RemainingBytes(s), 0);
  }
  // Destroys the streams first, so that the file is closed before it is removed.
  streams.clear();
  platform::RemoveFile(path);
}

// One stored stream and the code its reading must end with.
struct TruncationCase {
  const char* what;
  std::vector<std::uint8_t> bytes;                 // the stream as stored (cut short)
  std::function<void(TQBXStream&)> read;           // reads the fields in order
  std::int32_t expected_code;
};

// Separate codes tell a caller which field broke. A length of -1 fails as a length, whereas
// 2147483647 is a valid length whose characters are missing, so it gets the characters' code. In
// the row with two reads the first succeeds and the second finds one byte of eight.
TEST(StreamFields, ATruncatedStreamRaisesTheCodeOfTheFieldItStoppedIn) {
  const std::vector<TruncationCase> cases = {
      {"empty int32", {}, [](TQBXStream& s) { ReadInt32(s, 501); }, 501},
      {"int32 cut", {1, 2}, [](TQBXStream& s) { ReadInt32(s, 502); }, 502},
      {"second field", {1, 0, 0, 0, 9},
       [](TQBXStream& s) { ReadInt32(s, 503); ReadInt64(s, 504); }, 504},
      {"short string length", {}, [](TQBXStream& s) { ReadShortString(s, 505, 506); }, 505},
      {"short string chars", {4, 'a', 'b'}, [](TQBXStream& s) { ReadShortString(s, 505, 506); }, 506},
      {"long string length", {2, 0}, [](TQBXStream& s) { ReadLongString(s, 507, 508); }, 507},
      {"long string chars", {9, 0, 0, 0, 'a'}, [](TQBXStream& s) { ReadLongString(s, 507, 508); }, 508},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}, [](TQBXStream& s) { ReadLongString(s, 507, 508); }, 507},
      {"huge length", {0xFF, 0xFF, 0xFF, 0x7F}, [](TQBXStream& s) { ReadLongString(s, 507, 508); }, 508},
      {"extended", {1, 2, 3, 4, 5, 6, 7, 8, 9}, [](TQBXStream& s) { ReadExtended(s, 509); }, 509},
      {"bytes", {1}, [](TQBXStream& s) { ReadBytes(s, 2, 510); }, 510},
  };
  for (const TruncationCase& c : cases) {
    TQBXMemoryStream s;
    // An empty vector may have a null data pointer, so the write is skipped for it.
    if (!c.bytes.empty()) s.WriteBuffer(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    // Writing leaves the position at the end, where each read would find nothing.
    s.SetPosition(0);
    try {
      c.read(s);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), c.expected_code) << c.what;
    }
  }
}

// The message gives the position before the read, 4, although two bytes were read before the end
// at 6.
TEST(StreamFields, ShortReadMessageNamesPositionSizeAndCounts) {
  TQBXMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  s.SetPosition(4);
  EXPECT_EQ(Raised([&] { ReadInt32(s, 10183); }).message,
            "Cannot read from stream. Position = 4, Stream size = 6, Block size = 4, Bytes Read = 2"
            " - Native error: 10183");
}

// The stream accepts six bytes. The first field takes four, so the second gets two of its four
// through. The message shows the position from before the write but the size after it, 6, because
// the partial bytes stay in the stream.
TEST(StreamFields, ShortWriteRaisesTheFieldsCode) {
  testing_support::WriteBudgetStream s(6);
  WriteInt32(s, 1, 10600);
  EXPECT_EQ(Raised([&] { WriteInt32(s, 2, 10601); }).message,
            "Cannot write to stream. Position = 4, Stream size = 6, Block size = 4, Bytes Write = 2"
            " - Native error: 10601");
}

// 1 << 40 is 1099511627776, beyond what a memory stream can address. The error names the position
// wanted and the one the stream still has, 1.
TEST(StreamFields, SetStreamPositionChecksThePositionHolds) {
  TQBXMemoryStream s;
  s.WriteBuffer("abc", 3);
  SetStreamPosition(s, 10700, 1);
  EXPECT_EQ(s.GetPosition(), 1);
  EXPECT_EQ(Raised([&] { SetStreamPosition(s, 10701, std::int64_t{1} << 40); }).message,
            "Cannot set stream position to 1099511627776. Position = 1, Size = 3 - Native error: 10701");
}

}  // namespace
}  // namespace qbx
