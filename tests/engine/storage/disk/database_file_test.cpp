// The database file in one process: modes, errors, transfers and the lock
// rules its callers rely on.
#include "engine/storage/disk/database_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/runtime_errors.h"
#include "tests/engine/support/scratch_folder.h"
#include "tests/engine/support/value_test_support.h"

namespace qbx {
namespace {

using testing_support::Raised;

class DatabaseFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return folder_.File("data.qbs"); }

  // A closed file of size bytes, byte i holding i mod 251.
  void MakeFile(std::int64_t size) {
    TQBXDatabaseFile file;
    file.CreateFile(Path());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Below 251 a byte's value equals its offset, so byte 90 holds 90. The period does not divide
    // 256, so data shifted by a 256-byte block shows: byte 256 holds 5.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    // The arguments after the buffer are the error code to raise on failure, the position and the
    // count.
    file.WriteBuffer(bytes.data(), 1, 0, size);
    file.CloseFile();
  }

  // Opens read-write and shared, the mode in which byte locks are really taken; a handle from
  // CreateFile would be exclusive and grant them all.
  void OpenShared(TQBXDatabaseFile& file) {
    std::uint8_t access = TQBXDatabaseFile::kAccessReadWrite;
    std::uint8_t share = TQBXDatabaseFile::kShareReadWrite;
    file.OpenFile(Path(), access, share);
  }

  test::ScratchFolder folder_;
};

TEST_F(DatabaseFileTest, EveryOperationOnAClosedFileNamesItself) {
  TQBXDatabaseFile file;
  std::uint8_t buffer[4] = {};
  // Each name is the one the error message uses, which need not be the method's: SetPosition
  // reports itself as Seek. The transfers pass 7 as their own error code, yet 30376 is expected,
  // so the check for a closed file comes before it.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"CloseFile", [&] { file.CloseFile(); }},
      {"Seek", [&] { file.SetPosition(1); }},
      {"GetPosition", [&] { file.GetPosition(); }},
      {"SetSize", [&] { file.SetSize(1); }},
      {"GetSize", [&] { file.GetSize(); }},
      {"ReadBuffer", [&] { file.ReadBuffer(buffer, 7, 0, 4); }},
      {"WriteBuffer", [&] { file.WriteBuffer(buffer, 7, 0, 4); }},
      {"FlushFileBuffers", [&] { file.FlushFileBuffers(); }},
      {"LockByte", [&] { file.LockByte(1, 0); }},
      {"UnlockByte", [&] { file.UnlockByte(1, 0); }},
      {"IsByteLocked", [&] { file.IsByteLocked(0); }},
      {"IsRegionLocked", [&] { file.IsRegionLocked(1, 0); }},
  };
  for (const auto& [name, action] : cases) {
    const auto error = Raised(action);
    EXPECT_EQ(error.code, 30376) << name;
    EXPECT_EQ(error.message, "Cannot perform this operation (" + name +
                                 ") on a closed file - Native error: 30376");
  }
}

TEST_F(DatabaseFileTest, OpeningAndCreatingRefuseBadRequests) {
  MakeFile(10);
  TQBXDatabaseFile file;
  // One argument is wrong at a time and the file exists, so each code can be traced to its cause:
  // 30366 to the access mode, 30367 to the share mode.
  std::uint8_t access = 2, share = 1;
  EXPECT_EQ(Raised([&] { file.OpenFile(Path(), access, share); }).code, 30366);
  access = 1;
  share = 7;
  EXPECT_EQ(Raised([&] { file.OpenFile(Path(), access, share); }).code, 30367);
  share = 1;
  const auto missing = Raised([&] { file.OpenFile(folder_.File("none.qbs"), access, share); });
  EXPECT_EQ(missing.message, "Error - database file '" + folder_.File("none.qbs") +
                                 "' does not exists - Native error: 11351");
  EXPECT_EQ(Raised([&] { file.CreateFile(""); }).code, 30374);

  const auto unreachable = Raised([&] { file.CreateFile(folder_.File("no/such/dir.qbs")); });
  EXPECT_EQ(unreachable.code, 30361);
  // 2 is ENOENT: the folders above the file are missing, and CreateFile does not make them.
  EXPECT_NE(unreachable.message.find("Error code: 2. ErrorMessage: "), std::string::npos)
      << unreachable.message;
  EXPECT_NE(unreachable.message.find("No such file or directory"), std::string::npos);

  // The same object opens normally after all these refusals, so a failed open or creation must
  // leave it closed and usable.
  file.OpenFile(Path(), access, share);
  EXPECT_EQ(Raised([&] { file.OpenFile(Path(), access, share); }).message,
            "Cannot perform this operation (OpenFile) on a opened file - Native error: 30377");
  EXPECT_EQ(Raised([&] { file.CreateFile(Path()); }).code, 30377);
}

TEST_F(DatabaseFileTest, AFileWithoutWritePermissionOpensReadOnlyAndRefusesWrites) {
  MakeFile(64);
  // Permission bits do not stop root from writing, so this test has to run as an ordinary user.
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  TQBXDatabaseFile file;
  std::uint8_t access = TQBXDatabaseFile::kAccessReadWrite;
  std::uint8_t share = TQBXDatabaseFile::kShareReadWrite;
  // The open succeeds with less than was asked for. A caller learns this only from the changed
  // access argument or from GetAccessMode.
  file.OpenFile(Path(), access, share);
  EXPECT_EQ(access, TQBXDatabaseFile::kAccessReadOnly);
  EXPECT_EQ(file.GetAccessMode(), TQBXDatabaseFile::kAccessReadOnly);

  const std::uint8_t byte = 0xEE;
  // A failed transfer raises the code its caller passed, here 4242, while SetSize below has a
  // fixed code of its own.
  const auto write = Raised([&] { file.WriteBuffer(&byte, 4242, 3, 1); });
  EXPECT_EQ(write.code, 4242);
  // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
  EXPECT_EQ(write.message.rfind("Cannot Write to file: '" + Path() + "' Position = 3, Count = 1", 0),
            0u)
      << write.message;
  EXPECT_EQ(Raised([&] { file.SetSize(10); }).code, 30370);
  std::uint8_t read = 0;
  file.ReadBuffer(&read, 1, 3, 1);
  EXPECT_EQ(read, 3);  // nothing was written
  EXPECT_EQ(file.GetSize(), 64);
  // Locks still work on a read-only handle.
  EXPECT_TRUE(file.LockByte(1, 296));
  EXPECT_FALSE(file.LockByte(1, 296));
}

TEST_F(DatabaseFileTest, ReadsPastTheEndAreShortOnlyWhereTheCallerAllowsIt) {
  MakeFile(100);
  TQBXDatabaseFile file;
  OpenShared(file);
  // The file's bytes run from 0 to 99, so 0xAB cannot have come from it.
  std::vector<std::uint8_t> buffer(100, 0xAB);
  // Of the 100 bytes asked for from offset 90, only 100 - 90 = 10 exist. The call returns that
  // count, and the position moves on by it to 100.
  EXPECT_EQ(file.ReadBuffer(buffer.data(), 5, 90, 100), 10);
  EXPECT_EQ(buffer[0], 90);
  EXPECT_EQ(buffer[9], 99);
  EXPECT_EQ(buffer[10], 0xAB);  // the rest is as it was
  EXPECT_EQ(file.GetPosition(), 100);

  // The same range that ReadBuffer cut short is an error here, and the message gives the number of
  // bytes that were there.
  const auto short_read = Raised([&] { file.ReadBufferFully(buffer.data(), 10466, 90, 100); });
  EXPECT_EQ(short_read.code, 10466);
  EXPECT_NE(short_read.message.find("Position = 90, Count = 100"), std::string::npos);
  EXPECT_NE(short_read.message.find("the file ends after 10 of these bytes"), std::string::npos);
  // A read that ends exactly at the end of the file is complete.
  EXPECT_NO_THROW(file.ReadBufferFully(buffer.data(), 10466, 0, 100));

  // A negative position fails before the transfer starts, so the code is 30372 and not the one
  // passed in.
  const auto before_start = Raised([&] { file.ReadBuffer(buffer.data(), 0, -5, 1); });
  EXPECT_EQ(before_start.code, 30372);
  EXPECT_EQ(before_start.message.rfind("Cannot Set File Position to -5. FileName='" + Path() +
                                           "'. FilePosition = ",
                                       0),
            0u);
}

TEST_F(DatabaseFileTest, SetSizeTruncatesAndExtends) {
  MakeFile(50);
  TQBXDatabaseFile file;
  OpenShared(file);
  file.SetSize(20);
  EXPECT_EQ(file.GetSize(), 20);
  file.SetSize(4000);
  EXPECT_EQ(file.GetSize(), 4000);
  // Preset to a nonzero value, so the 0 expected below must come from the file: offset 3000 lies
  // in the part added by growing from 20 to 4000 bytes.
  std::uint8_t byte = 0xFF;
  file.ReadBuffer(&byte, 1, 3000, 1);
  EXPECT_EQ(byte, 0);
  file.FlushFileBuffers();
}

TEST_F(DatabaseFileTest, TheCreatingHandleTakesNoLocks) {
  TQBXDatabaseFile file;
  file.CreateFile(Path());
  // No other handle can have the file open beside an exclusive one, so its lock calls succeed
  // without recording anything. That is why the second LockByte also returns true, byte 296 does
  // not count as locked, and a byte never taken can be unlocked.
  EXPECT_EQ(file.GetShareMode(), TQBXDatabaseFile::kShareExclusive);
  EXPECT_TRUE(file.LockByte(1, 296));
  EXPECT_TRUE(file.LockByte(1, 296));
  EXPECT_FALSE(file.IsByteLocked(296));
  EXPECT_TRUE(file.UnlockByte(1, 999));
  // The arguments are checked even where no lock is taken.
  EXPECT_THROW(file.LockByte(-1, 0), ERangeError);
}

TEST_F(DatabaseFileTest, OneHandleCannotTakeAByteTwiceNorFreeOneItDoesNotHold) {
  MakeFile(10);
  TQBXDatabaseFile file;
  OpenShared(file);
  EXPECT_TRUE(file.LockByte(1, 296));
  EXPECT_FALSE(file.LockByte(1, 296));
  // Four bytes from 294 reach 297 and so include 296; one shared byte is enough for a refusal.
  EXPECT_FALSE(file.LockByte(4, 294));  // overlaps the held byte
  EXPECT_TRUE(file.IsByteLocked(296));
  EXPECT_FALSE(file.IsByteLocked(297));
  // The region runs from 290 to 299, so one locked byte inside it makes the answer true.
  EXPECT_TRUE(file.IsRegionLocked(10, 290));
  EXPECT_FALSE(file.UnlockByte(1, 297));
  // An unlock must name the same range as its lock. The failed call also leaves 296 held, or the
  // next line could not succeed.
  EXPECT_FALSE(file.UnlockByte(2, 296));  // not the range that was taken
  EXPECT_TRUE(file.UnlockByte(1, 296));
  EXPECT_FALSE(file.UnlockByte(1, 296));
  EXPECT_FALSE(file.IsByteLocked(296));
  // Widened before the shift, since 1 << 40 does not fit an int.
  EXPECT_TRUE(file.LockByte(1, std::int64_t{1} << 40));  // beyond the end of the file
}

TEST_F(DatabaseFileTest, TwoHandlesOfOneProcessConflict) {
  MakeFile(10);
  TQBXDatabaseFile first, second;
  OpenShared(first);
  OpenShared(second);
  EXPECT_TRUE(first.LockByte(1, 297));
  // Locks belong to the handle, not to the process. Traditional POSIX record locks, which a
  // process owns as a whole, would grant this one.
  EXPECT_FALSE(second.LockByte(1, 297));
  EXPECT_TRUE(second.IsByteLocked(297));
  EXPECT_FALSE(second.UnlockByte(1, 297));
  first.CloseFile();  // closing gives every lock of the handle back
  EXPECT_TRUE(second.LockByte(1, 297));
}

TEST_F(DatabaseFileTest, ShareModesExcludeEachOther) {
  MakeFile(300);
  TQBXDatabaseFile shared, other;
  OpenShared(shared);
  std::uint8_t access = TQBXDatabaseFile::kAccessReadWrite;
  std::uint8_t share = TQBXDatabaseFile::kShareExclusive;
  const auto exclusive = Raised([&] { other.OpenFile(Path(), access, share); });
  EXPECT_EQ(exclusive.code, 30364);
  EXPECT_NE(exclusive.message.find("in use by another handle"), std::string::npos);

  // Creating over a file another handle has open leaves it whole.
  EXPECT_EQ(Raised([&] { other.CreateFile(Path()); }).code, 30361);
  // The refusal has to come before any truncation, or the handle that is still open would lose its
  // 300 bytes.
  EXPECT_EQ(shared.GetSize(), 300);

  shared.CloseFile();
  other.OpenFile(Path(), access, share);
  share = TQBXDatabaseFile::kShareReadWrite;
  TQBXDatabaseFile late;
  // Exclusion works in both directions: a shared handle kept the exclusive one out above, and now
  // the exclusive handle refuses a shared one.
  EXPECT_EQ(Raised([&] { late.OpenFile(Path(), access, share); }).code, 30364);
  other.CloseFile();
  late.CreateFile(Path());
  EXPECT_EQ(late.GetSize(), 0);  // no one else had it open: replaced
}

}  // namespace
}  // namespace qbx
