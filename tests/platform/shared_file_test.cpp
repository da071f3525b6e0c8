// The shared file's share-mode sentinel, held ranges and guarded writes,
// between handles of one process (OFD locks conflict between handles).
#include "platform/shared_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

class SharedFileTest : public ::testing::Test {
 protected:
  // Declared first because dir_ and path_ are built from it.
  tvn::test_support::TemporaryFolder folder_{"qbx_sf"};
  std::string dir_ = folder_.Text();
  std::string path_ = folder_.File("db.bin");
};

TEST_F(SharedFileTest, CreateEmptiesOnlyAFileNobodyHasOpen) {
  SharedFile creator;
  ASSERT_TRUE(creator.Create(path_));
  EXPECT_EQ(creator.WriteAt(0, "abcdef", 6), 6);
  // Closing gives up the creator's hold on the file, so the reader below is the only handle when
  // the second Create is tried.
  creator.Close();

  SharedFile reader;
  FileAccess access = FileAccess::kReadOnly;
  ASSERT_TRUE(reader.Open(path_, &access, FileShare::kShared));
  SharedFile second;
  FileError error;
  // The refusal has to come before the file is emptied: the reader still sees all 6 bytes
  // afterwards.
  EXPECT_FALSE(second.Create(path_, &error));
  EXPECT_EQ(error.code, EAGAIN);
  EXPECT_NE(error.message.find("in use by another handle"), std::string::npos);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(reader.Size(), 6);
  reader.Close();
  // The same object can be used again after its failed Create, and with the reader closed the file
  // is now emptied.
  ASSERT_TRUE(second.Create(path_));
  EXPECT_EQ(second.Size(), 0);
}

TEST_F(SharedFileTest, ReadOnlyHandlesWriteNothing) {
  SharedFile creator;
  ASSERT_TRUE(creator.Create(path_));
  creator.Close();
  SharedFile file;
  FileAccess access = FileAccess::kReadOnly;
  ASSERT_TRUE(file.Open(path_, &access, FileShare::kShared));
  FileError error;
  EXPECT_EQ(file.WriteAt(0, "x", 1, &error), -1);
  // The same code the system gives for a write through a descriptor that was not opened for
  // writing.
  EXPECT_EQ(error.code, EBADF);
  EXPECT_FALSE(file.Truncate(10, &error));
  EXPECT_EQ(file.Size(), 0);
}

TEST_F(SharedFileTest, HeldRangesAreExactAndNeverDoubled) {
  SharedFile creator;
  ASSERT_TRUE(creator.Create(path_));
  creator.Close();
  SharedFile a, b;
  FileAccess access = FileAccess::kReadWrite;
  ASSERT_TRUE(a.Open(path_, &access, FileShare::kShared));
  ASSERT_TRUE(b.Open(path_, &access, FileShare::kShared));

  EXPECT_TRUE(a.LockBytes(100, 10));
  // The kernel lets one handle lock its own range again without complaint, so this refusal must
  // come from the handle's own record of what it holds.
  EXPECT_FALSE(a.LockBytes(105, 1));   // inside a held range of the same handle
  // Bytes 95 to 100, of which 100 is held.
  EXPECT_FALSE(a.LockBytes(95, 6));    // reaches into it
  // The first range ends at 109, so touching ranges do not count as overlapping.
  EXPECT_TRUE(a.LockBytes(110, 1));    // just after it
  EXPECT_TRUE(a.LockBytes(99, 1));     // just before it
  EXPECT_FALSE(b.LockBytes(109, 1));   // another handle
  // The region is bytes 0 to 99, and the single byte 99 locked by a is enough.
  EXPECT_TRUE(b.IsRegionLocked(0, 100));
  EXPECT_FALSE(b.IsRegionLocked(111, 5));
  EXPECT_FALSE(a.LockBytes(0, 0));     // l_len 0 is never asked for
  EXPECT_FALSE(a.UnlockBytes(100, 5)); // only the range as taken
  EXPECT_TRUE(a.UnlockBytes(100, 10));
  // Byte 105 was part of the released range; the neighbours a still holds, 99 and 110, do not
  // matter.
  EXPECT_TRUE(b.LockBytes(105, 2));
}

TEST_F(SharedFileTest, ARegionBesidesSkippedBytesIsLockedOnlyByItsOtherBytes) {
  SharedFile creator;
  ASSERT_TRUE(creator.Create(path_));
  creator.Close();
  // The region is bytes 10 .. 19; 12 and 15 are left out. "other" locks
  // through a second handle, "own" through the asking one.
  struct Range {
    std::int64_t start, count;
  };
  const struct {
    const char* name;
    // Ranges taken before the question is asked, each list through its own handle.
    std::vector<Range> other, own;
    bool locked;
  } kCases[] = {
      {"nothing held", {}, {}, false},
      {"a skipped byte elsewhere", {{12, 1}}, {}, false},
      {"both skipped bytes elsewhere", {{12, 1}, {15, 1}}, {}, false},
      {"a skipped byte and another elsewhere", {{12, 1}, {17, 1}}, {}, true},
      {"the first byte elsewhere", {{10, 1}}, {}, true},
      {"the last byte elsewhere", {{19, 1}}, {}, true},
      {"a range over the whole region elsewhere", {{5, 20}}, {}, true},
      {"bytes next to the region elsewhere", {{9, 1}, {20, 1}}, {}, false},
      {"a skipped byte here", {}, {{15, 1}}, false},
      {"another byte here", {}, {{13, 1}}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both handles are new for each row, so no range held in one row carries over into the next.
    SharedFile other, asking;
    FileAccess access = FileAccess::kReadWrite;
    ASSERT_TRUE(other.Open(path_, &access, FileShare::kShared));
    ASSERT_TRUE(asking.Open(path_, &access, FileShare::kShared));
    for (const Range& r : c.other) ASSERT_TRUE(other.LockBytes(r.start, r.count));
    // The asking handle's own ranges count as locked too, as the row that holds byte 13 here
    // expects.
    for (const Range& r : c.own) ASSERT_TRUE(asking.LockBytes(r.start, r.count));
    // Leaving out 12 and 15 splits the region into 10 to 11, 13 to 14 and 16 to 19. A lock on 12
    // and 17 touches the last piece, so the answer is true; a lock on 12 and 15 touches none.
    EXPECT_EQ(asking.IsRegionLockedBesides(10, 10, {12, 15}), c.locked);
  }
}

}  // namespace
}  // namespace platform
