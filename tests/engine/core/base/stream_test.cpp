// Engine streams: memory stream rules, whole-stream copies with progress,
// the file stream over a real file and the temporary stream's spill.
#include "engine/core/base/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/runtime_errors.h"
#include "platform/temp_file.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {
using testing_support::Raised;
using testing_support::RaisedCode;

// Reads the whole stream and puts the position back, so a check made with it does not disturb a
// later position check. The size must fit in 32 bits, since ReadBuffer takes such a count.
std::string Content(TQBXStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  const std::int64_t keep = stream.GetPosition();
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(keep);
  return bytes;
}

// Writes at the current position and leaves it behind the new bytes; several tests rely on either
// effect.
void Fill(TQBXStream& stream, const std::string& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Twelve bytes with the position at 10 leave two, so a request for five returns 2 without an
// error, and the next one returns 0.
TEST(MemoryStream, ReadNearTheEndReturnsWhatIsLeft) {
  TQBXMemoryStream stream;
  Fill(stream, "0123456789AB");
  stream.SetPosition(10);
  char buffer[5] = {};
  EXPECT_EQ(stream.Read(buffer, 5), 2);
  EXPECT_EQ(std::string(buffer, 2), "AB");
  EXPECT_EQ(stream.GetPosition(), 12);
  EXPECT_EQ(stream.Read(buffer, 5), 0);
}

TEST(MemoryStream, WritingPastTheEndGrowsAndZeroFillsTheGap) {
  TQBXMemoryStream stream;
  Fill(stream, std::string(12, 'x'));
  // Shrinking from 40 to 12 may leave the old y bytes in the block. The write at 20 makes bytes 12
  // to 19 part of the content again, and they must read as zeros. The size becomes 20 + 3 = 23.
  stream.SetSize(40);  // leave old bytes in the block beyond the later size
  std::memset(stream.Memory(), 'y', 40);
  stream.SetSize(12);
  stream.SetPosition(20);
  Fill(stream, "abc");
  EXPECT_EQ(stream.GetSize(), 23);
  EXPECT_EQ(Content(stream), std::string(12, 'y') + std::string(8, '\0') + "abc");
}

// The position stood at 6 after writing and is pulled back to the new end, 3.
TEST(MemoryStream, SetSizeClipsThePositionAndZeroFreesTheBlock) {
  TQBXMemoryStream stream;
  Fill(stream, "abcdef");
  stream.SetSize(3);
  EXPECT_EQ(stream.GetPosition(), 3);
  stream.SetSize(0);
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.GetSize(), 0);
}

// Seek accepts positions beyond the end and before the start and leaves it to Read and Write to
// move nothing there. A position of 1 << 31 does not fit in a signed 32-bit number and is refused
// outright.
TEST(MemoryStream, SeekKeepsPositionsOutsideTheContent) {
  TQBXMemoryStream stream;
  Fill(stream, "abc");
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::kEnd), 2);
  EXPECT_EQ(stream.Seek(10, SeekOrigin::kCurrent), 12);
  EXPECT_EQ(stream.Seek(-5, SeekOrigin::kBeginning), -5);
  char c = 0;
  EXPECT_EQ(stream.Read(&c, 1), 0);   // before the start: nothing read
  EXPECT_EQ(stream.Write(&c, 1), 0);  // nor written
  EXPECT_EQ(stream.GetSize(), 3);
  EXPECT_THROW(stream.Seek(std::int64_t{1} << 31, SeekOrigin::kBeginning), ERangeError);
}

// A size of -1 means the size recorded in the block, so the block must come from the engine's own
// allocator. The stream takes it over, and the test does not free it.
TEST(MemoryStream, AdoptsAnEngineBlock) {
  auto* block = static_cast<std::uint8_t*>(MemoryManager().GetMem(5));
  std::memcpy(block, "hello", 5);
  TQBXMemoryStream stream(block, -1);
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(Content(stream), "hello");
}

// The stream takes three of the block's eight bytes as content. A write at 6 then makes bytes 3 to
// 5 visible, and these must be zeros, not the d, e and f still lying there.
TEST(MemoryStream, AdoptedSizeIsKeptInsideTheBlock) {
  auto* block = static_cast<std::uint8_t*>(MemoryManager().GetMem(8));
  std::memcpy(block, "abcdefgh", 8);
  TQBXMemoryStream stream(block, 3);
  EXPECT_EQ(Content(stream), "abc");
  stream.SetPosition(6);
  Fill(stream, "Z");  // the bytes past the adopted size are not revived
  EXPECT_EQ(Content(stream), std::string("abc\0\0\0Z", 7));
  auto* small = MemoryManager().GetMem(2);
  // A size larger than the block is cut to the block's two bytes, otherwise reads would run past
  // its end.
  TQBXMemoryStream clipped(small, 100);
  EXPECT_EQ(clipped.GetSize(), 2);
}

// 300 pieces of 97 bytes make 29100. The odd length and the changing letter would show a byte lost
// or shifted when the block grows.
TEST(MemoryStream, PieceByPieceWritesKeepEveryByte) {
  TQBXMemoryStream stream;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string piece(97, static_cast<char>('a' + i % 26));
    Fill(stream, piece);
    expected += piece;
  }
  EXPECT_EQ(stream.GetSize(), 29100);
  EXPECT_EQ(Content(stream), expected);
  stream.SetSize(10);
  stream.SetPosition(20);
  Fill(stream, "!");
  EXPECT_EQ(Content(stream), expected.substr(0, 10) + std::string(10, '\0') + "!");
}

// Read returns a short count, whereas ReadBuffer treats two bytes out of three as an error.
TEST(MemoryStream, ShortReadBufferRaisesTheHostReadError) {
  TQBXMemoryStream stream;
  Fill(stream, "ab");
  stream.SetPosition(0);
  char buffer[3];
  EXPECT_THROW(stream.ReadBuffer(buffer, 3), EReadError);
}

// Records the percentages and can ask for an abort. The handler holds a pointer to this object, so
// the log must stay in place while a copy runs.
struct ProgressLog {
  std::vector<double> reports;
  bool abort_at_first = false;
  TQBXStream::ProgressEvent Handler() {
    return [this](TQBXStream&, bool& abort, double percent) {
      reports.push_back(percent);
      if (abort_at_first) abort = true;
    };
  }
};

// The whole source is copied although its position is 4, and the bytes land at the destination's
// position, 2. Both positions are put back afterwards.
TEST(StreamCopy, SaveToStreamCopiesInBlocksAndRestoresPositions) {
  TQBXMemoryStream source;
  Fill(source, "0123456789");
  source.SetPosition(4);
  source.SetCopyBlockSize(4);
  ProgressLog log;
  source.SetOnProgress(log.Handler());
  TQBXMemoryStream destination;
  Fill(destination, "XY");
  source.SaveToStream(destination);
  EXPECT_EQ(Content(destination), "XY0123456789");
  EXPECT_EQ(destination.GetPosition(), 2);
  EXPECT_EQ(source.GetPosition(), 4);
  // Blocks of 4, 4 and 2 bytes report 40, 80 and 100 after the opening 0, and a closing 100
  // follows the loop.
  EXPECT_EQ(log.reports, (std::vector<double>{0, 40, 80, 100, 100}));
}

// With no bytes there is no block to report, and the percentage must not be worked out by dividing
// by the size of zero.
TEST(StreamCopy, EmptyStreamReportsZeroThenHundred) {
  TQBXMemoryStream source;
  ProgressLog log;
  source.SetOnProgress(log.Handler());
  TQBXMemoryStream destination;
  source.SaveToStream(destination);
  EXPECT_EQ(destination.GetSize(), 0);
  EXPECT_EQ(log.reports, (std::vector<double>{0, 100}));
}

// The report of 0 comes before the first block, so an abort there leaves the destination empty.
// The closing 100 is dropped too, and Aborted tells the caller that the copy is incomplete.
TEST(StreamCopy, AbortAtFirstReportMovesNothing) {
  TQBXMemoryStream source;
  Fill(source, "data");
  ProgressLog log;
  log.abort_at_first = true;
  source.SetOnProgress(log.Handler());
  TQBXMemoryStream destination;
  source.SaveToStream(destination);
  EXPECT_EQ(destination.GetSize(), 0);
  EXPECT_EQ(log.reports, (std::vector<double>{0}));
  EXPECT_TRUE(source.Aborted());
}

// A block size of zero would never advance the copy. Saving and loading have separate codes, 10418
// and 10419.
TEST(StreamCopy, BlockSizeZeroIsRefused) {
  TQBXMemoryStream a;
  TQBXMemoryStream b;
  a.SetCopyBlockSize(0);
  EXPECT_EQ(Raised([&] { a.SaveToStream(b); }).message,
            "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_EQ(RaisedCode([&] { a.LoadFromStream(b); }), 10419);
}

// The count comes before the start: 4 bytes from offset 3 give 3456. The old content is replaced,
// not extended, so a count of 0 empties the target.
TEST(StreamCopy, LoadFromStreamPartTakesASlice) {
  TQBXMemoryStream source;
  Fill(source, "0123456789");
  TQBXMemoryStream target;
  Fill(target, "old content");
  target.LoadFromStreamPart(source, 4, 3);
  EXPECT_EQ(Content(target), "3456");
  target.LoadFromStreamPart(source, 0, 7);
  EXPECT_EQ(target.GetSize(), 0);
}

// From offset 2 a four-byte source has two bytes for a request of ten. The source's position
// returns to 4 even though the load fails.
TEST(StreamCopy, LoadFromStreamPartBeyondTheSourceRaisesShortRead) {
  TQBXMemoryStream source;
  Fill(source, "0123");
  TQBXMemoryStream target;
  EXPECT_EQ(Raised([&] { target.LoadFromStreamPart(source, 10, 2); }).message,
            "Cannot read from stream. Position = 2, Stream size = 4, Block size = 10, Bytes Read = 2"
            " - Native error: 10148");
  EXPECT_EQ(source.GetPosition(), 4);  // restored to where it was
}

class FileStreamTest : public ::testing::Test {
 protected:
  // The file exists and is empty from here on, so tests that create it replace it. TearDown also
  // runs after a failed check and removes it.
  void SetUp() override { path_ = MakeTempFileName(); }
  void TearDown() override { platform::RemoveFile(path_); }
  std::string path_;
};

// The inner block closes the writer before the reader opens the file. Shrinking to 5 pulls the
// position back from 10, as in the memory stream.
TEST_F(FileStreamTest, WritesReadsAndResizesARealFile) {
  {
    TQBXFileStream stream(path_, fmCreate);
    Fill(stream, "hello file");
    EXPECT_EQ(stream.GetSize(), 10);
    stream.SetSize(5);
    EXPECT_EQ(stream.GetPosition(), 5);
    stream.Flush();
  }
  TQBXFileStream reader(path_, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(Content(reader), "hello");
  char c;
  reader.SetPosition(5);
  EXPECT_EQ(reader.Read(&c, 1), 0);
  EXPECT_EQ(reader.Write("x", 1), 0);  // read-only: a short count, no exception
  EXPECT_EQ(reader.Seek(-1, SeekOrigin::kBeginning), -1);
}

// The unnamed stream is closed at the end of its statement, so the second create works on a file
// that holds 13 bytes and is not open elsewhere.
TEST_F(FileStreamTest, CreateDropsOldContent) {
  { TQBXFileStream(path_, fmCreate).WriteBuffer("long old text", 13); }
  TQBXFileStream stream(path_, fmCreate);
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(FileStreamTest, OpenAndCreateFailuresRaiseTheirCodes) {
  // The parent directory does not exist, so creating the file fails as well as opening it.
  const std::string missing = path_ + ".missing/none";
  try {
    TQBXFileStream stream(missing, fmOpenReadWrite);
    FAIL();
  } catch (const EQBXException& e) {
    EXPECT_EQ(e.Message(), "Cannot open file. FileName = " + missing + ", Mode = 2 - Native error: 10105");
  }
  try {
    TQBXFileStream stream(missing, fmCreate);
    FAIL();
  } catch (const EQBXException& e) {
    EXPECT_EQ(e.Message(), "Cannot create file. FileName = " + missing + " - Native error: 10104");
  }
}

// The first 50 bytes fit under 60; the next 50 would reach 100. The spill then takes the earlier
// bytes along, so the content reads as one piece, and a later shrink leaves the stream in its
// file.
TEST(TemporaryStream, SpillsOnceThePieceWouldPassTheLimit) {
  TQBXTemporaryStream stream(60);
  const std::string first(50, 'a');
  const std::string second(50, 'b');
  Fill(stream, first);
  EXPECT_TRUE(stream.InMemory());
  Fill(stream, second);
  EXPECT_FALSE(stream.InMemory());
  EXPECT_EQ(stream.GetSize(), 100);
  EXPECT_EQ(Content(stream), first + second);
  EXPECT_NE(stream.TempFileName().find("/QBX"), std::string::npos);
  stream.SetSize(10);  // never returns to memory
  EXPECT_FALSE(stream.InMemory());
  EXPECT_EQ(Content(stream), std::string(10, 'a'));
}

// Writing eight bytes at position 2 ends at 10, past the limit of 8. The move to a file must carry
// the position over, or the bytes would land at the start or the end instead of after 12.
TEST(TemporaryStream, SpillKeepsThePosition) {
  TQBXTemporaryStream stream(8);
  Fill(stream, "12345678");
  stream.SetPosition(2);
  Fill(stream, "abcdefgh");
  EXPECT_FALSE(stream.InMemory());
  EXPECT_EQ(Content(stream), "12abcdefgh");
  EXPECT_EQ(stream.GetPosition(), 10);
}

// The figures are 100 * 1024 * 1024 and 100 * 1024.
TEST(TemporaryStream, DefaultLimitIsHundredMegabytes) {
  TQBXTemporaryStream stream;
  EXPECT_EQ(stream.SpillLimit(), 104857600);
  EXPECT_EQ(stream.CopyBlockSize(), 102400);
}

TEST(TempFileName, NamesANewEmptyPrivateFile) {
  const std::string name = MakeTempFileName();
  // Searching backwards from index 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(name.rfind(platform::TempDirectory() + "/QBX", 0), 0u);
  // This mode fails on a missing file, so the open shows that the name comes with a file already
  // made. Removing it is left to the caller.
  TQBXFileStream stream(name, fmOpenReadWrite);
  EXPECT_EQ(stream.GetSize(), 0);
  platform::RemoveFile(name);
}

// The two directions differ on unknown input: an unknown name falls back to 0, while a number
// outside the table raises a range error.
TEST(CompressionNames, LookupIgnoresCaseAndDefaultsToNone) {
  EXPECT_EQ(CompressionAlgorithmFromName("zlib"), 1);
  EXPECT_EQ(CompressionAlgorithmFromName("Bzip"), 2);
  EXPECT_EQ(CompressionAlgorithmFromName("PPM"), 3);
  EXPECT_EQ(CompressionAlgorithmFromName("lzma"), 0);
  EXPECT_EQ(CompressionAlgorithmName(1), "ZLIB");
  EXPECT_THROW(CompressionAlgorithmName(4), ERangeError);
}

}  // namespace
}  // namespace qbx
