// The configuration record's layout, its fixed texts and its ".scg" file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/record/config_record.h"
#include "platform/files.h"

namespace config {
namespace {

// Pairs the offset the compiler gives a field with the one the file format demands.
struct FieldOffset {
  const char* name;
  std::size_t actual;
  std::size_t expected;
};

// The file is a byte image of the record, so these numbers are the file format. They are written
// as literals on purpose: an expectation computed from the struct would move along with a changed
// field and hide it. As an example, MapNames starts at 9596 and takes 128 * 128 = 16384 bytes,
// which puts RestartSeconds at 25980.
TEST(ConfigRecordLayoutTest, FieldsSitAtTheirFileOffsets) {
  const FieldOffset cases[] = {
      {"ServerPath", offsetof(ConfigRecord, ServerPath), 0},
      {"MapCycle", offsetof(ConfigRecord, MapCycle), 1120},
      {"MapCount", offsetof(ConfigRecord, MapCount), 9312},
      {"Reserved9388", offsetof(ConfigRecord, Reserved9388), 9388},
      {"RemotePassword", offsetof(ConfigRecord, RemotePassword), 9432},
      {"AdminPass", offsetof(ConfigRecord, AdminPass), 9508},
      {"MapNames", offsetof(ConfigRecord, MapNames), 9596},
      {"RestartSeconds", offsetof(ConfigRecord, RestartSeconds), 25980},
      {"ReportTemplatePath", offsetof(ConfigRecord, ReportTemplatePath), 26124},
      {"FtpPassword", offsetof(ConfigRecord, FtpPassword), 33036},
      {"MatchEndText", offsetof(ConfigRecord, MatchEndText), 33420},
      {"AutoMessageTexts", offsetof(ConfigRecord, AutoMessageTexts), 33828},
  };
  for (const FieldOffset& field : cases) EXPECT_EQ(field.actual, field.expected) << field.name;
  // The six message texts of 64 bytes start at 33828 and end at 33828 + 384 = 34212, so there is
  // no padding after the last field.
  EXPECT_EQ(sizeof(ConfigRecord), 34212u);
}

// Checks the stride of the arrays, which the offsets of their first entries do not show: 128 bytes
// per map name, 256 per host folder, 4 per integer. The last line lands on 34211, the final byte
// of the record.
TEST(ConfigRecordLayoutTest, ArrayEntriesAreContiguous) {
  auto record = std::make_unique<ConfigRecord>();
  // Through char pointers the differences below count bytes rather than elements.
  const char* base = reinterpret_cast<const char*>(record.get());
  EXPECT_EQ(reinterpret_cast<const char*>(&record->MapNames[127]) - base, 9596 + 127 * 128);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->RestartEvents[2]) - base, 25984 + 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->ReportFtpUpload[7]) - base, 26092 + 28);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->FtpHostFolder[3]) - base, 29196 + 3 * 256);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->AutoMessageSeconds[5]) - base, 33804 + 20);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->AutoMessageTexts[5][63]) - base, 34211);
}

// This looks at the one record shared by the whole process, so it holds only while no earlier test
// in the same program writes to it. The other tests here work on records of their own for that
// reason.
TEST(ConfigRecordTest, TheProcessRecordStartsAllZero) {
  const ConfigRecord& record = TheConfigRecord();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  // A fatal check, so a filled record reports its first wrong byte instead of thousands.
  for (std::size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(&TheConfigRecord(), &record);
}

// ---- fixed texts ---------------------------------------------------------

TEST(FixedTextTest, ReadStopsAtTheFirstZero) {
  // The "cd" after the zero stands for what an older, longer text left behind; it must not show up
  // in the result.
  char field[8] = {'a', 'b', 0, 'c', 'd', 0, 0, 0};
  EXPECT_EQ(ReadFixedText(field), "ab");
  // No terminator at all: the length then comes from the array's size, and the read ends at the
  // fourth byte.
  char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(ReadFixedText(full), "wxyz");
}

TEST(FixedTextTest, WriteFitsAndTerminates) {
  char field[8];
  // The fill makes untouched bytes visible: after "abc" and its terminator the remaining four must
  // still be Q.
  std::memset(field, 'Q', sizeof field);
  EXPECT_TRUE(WriteFixedText(field, "abc"));
  // Both strings are built with an explicit length of 8, since a plain C string would end the
  // comparison at the embedded zero.
  EXPECT_EQ(std::string(field, 8), std::string("abc\0QQQQ", 8));
  EXPECT_EQ(ReadFixedText(field), "abc");
}

// The shorter text overwrites three bytes, "xy" and the terminator, and "defg" stays. Two fields
// with the same text may therefore differ in their raw bytes, so compare them through
// ReadFixedText and not with memcmp.
TEST(FixedTextTest, WriteKeepsTheBytesAfterTheTerminator) {
  char field[8];
  ASSERT_TRUE(WriteFixedText(field, "abcdefg"));
  ASSERT_TRUE(WriteFixedText(field, "xy"));
  EXPECT_EQ(std::string(field, 8), std::string("xy\0defg\0", 8));
}

// A row counts as written whole when text and stored have the same length, so no separate flag is
// needed.
struct CutCase {
  const char* text;
  const char* stored;  // what an 8-byte field holds afterwards (at most 7 bytes)
};

TEST(FixedTextTest, WriteCutsOnACharacterBoundary) {
  // Seven bytes are available. "abcdef" plus a 2-byte character needs 8, and a plain cut at 7
  // would keep half of that character, so the write goes back to 6. With the euro sign it goes
  // back from 7 to 5. When adding rows, mind that a \x escape swallows any hex digits that follow
  // it; the z and x after the escapes here are not hex digits.
  const CutCase cases[] = {
      {"abcdefg", "abcdefg"},                      // exactly width - 1
      {"abcdefgh", "abcdefg"},                     // one byte too many
      {"abcde\xC3\xA9z", "abcde\xC3\xA9"},         // 2-byte character ends at the cut
      {"abcdef\xC3\xA9", "abcdef"},                // 2-byte character across the cut
      {"abcde\xE2\x82\xAC", "abcde"},              // 3-byte euro sign across the cut
      {"abc\xF0\x9F\x99\x82xyz", "abc\xF0\x9F\x99\x82"},  // 4-byte character fits whole
      {"abcd\xF0\x9F\x99\x82", "abcd"},            // 4-byte character across the cut
  };
  for (const CutCase& c : cases) {
    char field[8];
    // If the terminator were missing, the Qs would appear at the end of the text read back.
    std::memset(field, 'Q', sizeof field);
    bool whole = WriteFixedText(field, c.text);
    EXPECT_EQ(ReadFixedText(field), c.stored) << c.text;
    EXPECT_EQ(whole, std::strlen(c.text) == std::strlen(c.stored)) << c.text;
  }
}

// The explicit length of 5 carries the zero into the view. The text counts as ending there, so the
// write reports true even though "cd" is not stored.
TEST(FixedTextTest, WriteStopsAtAZeroInTheText) {
  char field[8];
  EXPECT_TRUE(WriteFixedText(field, std::string_view("ab\0cd", 5)));
  EXPECT_EQ(ReadFixedText(field), "ab");
}

// With a width of 1 there is room for no character at all. The terminator is still written, and
// the false result tells that "a" was left out.
TEST(FixedTextTest, WriteIntoAOneByteFieldKeepsOnlyTheTerminator) {
  char field[1] = {'x'};
  EXPECT_FALSE(WriteFixedText(field, "a"));
  EXPECT_EQ(field[0], '\0');
}

TEST(FixedTextTest, RecordFieldsTakeTextsCutToTheirWidth) {
  auto record = std::make_unique<ConfigRecord>();
  // The template takes the width from the field itself: 63 of the 100 characters remain, so the
  // field is 64 bytes wide with its terminator.
  EXPECT_FALSE(WriteFixedText(record->WelcomeText, std::string(100, 'w')));
  EXPECT_EQ(ReadFixedText(record->WelcomeText), std::string(63, 'w'));
  EXPECT_EQ(record->RankText[0], '\0');  // the next field is untouched
  EXPECT_TRUE(WriteFixedText(record->MapNames[2], "Harbor Ruins"));
  EXPECT_EQ(ReadFixedText(record->MapNames[2]), "Harbor Ruins");
}

// ---- the ".scg" file ----------------------------------------------------

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty TMPDIR is treated like an unset one; otherwise the folder would be created directly
    // under the root.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tvn-scg-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern holds the real folder name only
    // after this call, and dir_ is set from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    record_ = std::make_unique<ConfigRecord>();
    other_ = std::make_unique<ConfigRecord>();
  }
  // The quotes keep a folder name with blanks together as one shell word.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const char* name) const { return platform::JoinPath(dir_, name); }

  // A fatal assertion needs a void function, and it leaves only this helper: the calling test goes
  // on after a failed write.
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(platform::WriteWholeFile(path, bytes, &error)) << error;
  }

  // A record with every byte set from its offset, so any moved byte shows.
  static void FillPattern(ConfigRecord& record, unsigned char salt) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    // The value is cut to one byte: with salt 3, byte 0 is 3, byte 36 is 255 and byte 37 wraps to
    // 6. As 7 is odd, the values repeat only after 256 bytes. Two different salts give records
    // that differ in every byte.
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + salt);
  }

  std::string dir_;
  std::unique_ptr<ConfigRecord> record_;
  // Either the target of a load or the untouched copy that record_ is compared with, depending on
  // the test.
  std::unique_ptr<ConfigRecord> other_;
};

TEST_F(ConfigFileTest, SaveThenLoadRoundTrips) {
  FillPattern(*record_, 3);
  // Known values on top of the pattern, so the test also reads fields by name after the load and
  // not only raw bytes.
  WriteFixedText(record_->ServerPath, "/srv/torvane/TorvaneServer");
  record_->RestartSeconds = 60;
  record_->AutoMessageSeconds[0] = 120;
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("Demo.scg"), *record_, &error)) << error;

  std::string image;
  ASSERT_TRUE(platform::ReadWholeFile(Path("Demo.scg"), &image, &error)) << error;
  ASSERT_EQ(image.size(), 34212u);
  EXPECT_EQ(std::memcmp(image.data(), record_.get(), 34212), 0);

  // Loads into the second record, which has not been written so far, so a match can only come from
  // the file.
  ASSERT_EQ(LoadConfigFile(Path("Demo.scg"), *other_, &error), LoadResult::kLoaded) << error;
  EXPECT_EQ(std::memcmp(other_.get(), record_.get(), sizeof(ConfigRecord)), 0);
  EXPECT_EQ(ReadFixedText(other_->ServerPath), "/srv/torvane/TorvaneServer");
  EXPECT_EQ(other_->RestartSeconds, 60);
}

TEST_F(ConfigFileTest, IntegersAreStoredLittleEndian) {
  // Four different bytes, so any other order would show. The lowest byte, 04, must come first, at
  // offset 9312 where MapCount lies.
  record_->MapCount = 0x01020304;
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("x.scg"), *record_, &error)) << error;
  std::string image;
  ASSERT_TRUE(platform::ReadWholeFile(Path("x.scg"), &image, &error)) << error;
  EXPECT_EQ(image.substr(9312, 4), std::string("\x04\x03\x02\x01", 4));
}

TEST_F(ConfigFileTest, SaveReplacesALongerFile) {
  // Longer than a record: if the save only overwrote the start, the file would stay at 50000 bytes
  // and a later load would refuse it for its size.
  WriteFile(Path("x.scg"), std::string(50000, 'z'));
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("x.scg"), *record_, &error)) << error;
  // The word struct is needed here because the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(stat(Path("x.scg").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 34212);
}

TEST_F(ConfigFileTest, ASavedFileIsReadableByItsOwnerOnly) {
  WriteFile(Path("open.scg"), "old");
  // The file exists with wider rights, so the save must not take over the old mode. The new file
  // covers the case where no mode existed before.
  ASSERT_EQ(chmod(Path("open.scg").c_str(), 0644), 0);
  std::string error;
  for (const char* name : {"new.scg", "open.scg"}) {
    ASSERT_TRUE(SaveConfigFile(Path(name), *record_, &error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(Path(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(ConfigFileTest, SaveReplacesTheFileWholeThroughARename) {
  // Salts 1 and 2 make the two images differ in every byte, so a mixture of old and new could not
  // pass for either.
  FillPattern(*record_, 1);
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("x.scg"), *record_, &error)) << error;
  // A reader that has the old file open keeps seeing it whole: the new image
  // went into another file that took the name.
  int reader = open(Path("x.scg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  FillPattern(*other_, 2);
  ASSERT_TRUE(SaveConfigFile(Path("x.scg"), *other_, &error)) << error;
  // The descriptor stays tied to the old file after the rename. Had the save written in place,
  // this read would return the second image.
  std::string old_image(34212, '\0');
  ASSERT_EQ(pread(reader, old_image.data(), old_image.size(), 0), 34212);
  close(reader);
  EXPECT_EQ(std::memcmp(old_image.data(), record_.get(), 34212), 0);
  // record_ is reused as the target only now, after it has served as the reference for the old
  // image.
  ASSERT_EQ(LoadConfigFile(Path("x.scg"), *record_, &error), LoadResult::kLoaded) << error;
  EXPECT_EQ(std::memcmp(record_.get(), other_.get(), 34212), 0);
  // Nothing but the file itself is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"x.scg"});
}

TEST_F(ConfigFileTest, AFileOfTheWrongSizeIsRefusedAndChangesNothing) {
  FillPattern(*record_, 11);
  std::memcpy(other_.get(), record_.get(), sizeof(ConfigRecord));
  // Besides empty and far too long, the sizes include one byte less and one byte more than 34212,
  // so a test for "at least" or "at most" would not be enough.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{34211}, std::size_t{34213},
                           std::size_t{40000}}) {
    WriteFile(Path("odd.scg"), std::string(size, 'A'));
    std::string error;
    EXPECT_EQ(LoadConfigFile(Path("odd.scg"), *record_, &error), LoadResult::kWrongSize) << size;
    // The message must give both the size found and the size expected.
    EXPECT_NE(error.find(std::to_string(size) + " bytes"), std::string::npos) << error;
    EXPECT_NE(error.find("34212"), std::string::npos) << error;
    EXPECT_EQ(std::memcmp(record_.get(), other_.get(), sizeof(ConfigRecord)), 0) << size;
  }
}

TEST_F(ConfigFileTest, AMissingFileFailsAndChangesNothing) {
  FillPattern(*record_, 9);
  std::memcpy(other_.get(), record_.get(), sizeof(ConfigRecord));
  std::string error;
  EXPECT_EQ(LoadConfigFile(Path("missing.scg"), *record_, &error), LoadResult::kCannotOpen);
  EXPECT_NE(error.find("missing.scg"), std::string::npos) << error;
  EXPECT_EQ(std::memcmp(record_.get(), other_.get(), sizeof(ConfigRecord)), 0);
  EXPECT_FALSE(platform::FileExists(Path("missing.scg")));  // a load never creates
}

// Opening a folder for reading can succeed on Linux, yet the load must report that it cannot open
// it, not that the size is wrong.
TEST_F(ConfigFileTest, AFolderCannotBeLoaded) {
  std::string error;
  EXPECT_EQ(LoadConfigFile(dir_, *record_, &error), LoadResult::kCannotOpen);
  EXPECT_FALSE(error.empty());
}

// Root may read any file, so these run the load as an unprivileged user, in
// a folder under /tmp that the user can reach whatever TMPDIR is.
class ConfigFileAccessTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    // The base fixture creates its folder under TMPDIR first. That one is removed here because
    // TearDown only knows the folder named by dir_ at the end.
    ConfigFileTest::SetUp();
    std::string folder = "/tmp/tvn-access-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::system(("rm -rf '" + dir_ + "'").c_str());
    dir_ = folder;
    // mkdtemp creates the folder for its owner alone; without the wider mode the other user could
    // not reach any file in it.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }

  // Loads name as user "nobody" (when running as root) into a fresh record
  // whose first byte was 'x'; the child's exit code is the load's result
  // (LoadResult) times 10 plus, when loaded, 1 for a first byte 'R'.
  int LoadAsUnprivilegedUser(const char* name) {
    // The load runs in a child because giving up root cannot be undone; the parent keeps its
    // rights for the clean-up.
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      // The group has to change first: once the user is no longer root, setgid would be refused.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
      auto record = std::make_unique<ConfigRecord>();
      record->ServerPath[0] = 'x';
      std::string error;
      const LoadResult result = LoadConfigFile(Path(name), *record, &error);
      // _exit ends the child at once, without the exit handlers it shares with the parent and
      // without running the fixture's TearDown, which would delete the folder under the parent.
      _exit(static_cast<int>(result) * 10 + (record->ServerPath[0] == 'R' ? 1 : 0));
    }
    int status = 0;
    // A child that was killed by a signal has no exit code, so it counts as -1, like a failed
    // fork.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
};

TEST_F(ConfigFileAccessTest, AReadOnlyFileIsLoadedWithoutBeingWritten) {
  WriteFile(Path("ro.scg"), std::string(34212, 'R'));
  // Mode 0444 allows reading but not writing, so a load that opened the file for both would fail
  // here.
  ASSERT_EQ(chmod(Path("ro.scg").c_str(), 0444), 0);
  EXPECT_EQ(LoadAsUnprivilegedUser("ro.scg"), static_cast<int>(LoadResult::kLoaded) * 10 + 1);
}

TEST_F(ConfigFileAccessTest, AnUnreadableFileIsRefusedAndChangesNothing) {
  WriteFile(Path("secret.scg"), std::string(34212, 'R'));
  ASSERT_EQ(chmod(Path("secret.scg").c_str(), 0600), 0);
  // The last digit is 0: the record's first byte did not become 'R', so nothing of the file
  // reached it.
  EXPECT_EQ(LoadAsUnprivilegedUser("secret.scg"), static_cast<int>(LoadResult::kCannotOpen) * 10);
}

// The save does not create missing folders, and its error names the path it was given.
TEST_F(ConfigFileTest, SaveIntoAMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(SaveConfigFile(Path("nowhere/x.scg"), *record_, &error));
  EXPECT_NE(error.find("nowhere/x.scg"), std::string::npos) << error;
}

}  // namespace
}  // namespace config
