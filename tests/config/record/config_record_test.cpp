// The configuration record's layout, its fixed texts and its ".scg" file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/record/config_record.h"
#include "platform/files.h"
#include "tests/support/temporary_folder.h"

namespace config {
namespace {

struct FieldOffset {
  const char* name;
  std::size_t actual;
  std::size_t expected;
};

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
  EXPECT_EQ(sizeof(ConfigRecord), 34212u);
}

TEST(ConfigRecordLayoutTest, ArrayEntriesAreContiguous) {
  auto record = std::make_unique<ConfigRecord>();
  const char* base = reinterpret_cast<const char*>(record.get());
  EXPECT_EQ(reinterpret_cast<const char*>(&record->MapNames[127]) - base, 9596 + 127 * 128);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->RestartEvents[2]) - base, 25984 + 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->ReportFtpUpload[7]) - base, 26092 + 28);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->FtpHostFolder[3]) - base, 29196 + 3 * 256);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->AutoMessageSeconds[5]) - base, 33804 + 20);
  EXPECT_EQ(reinterpret_cast<const char*>(&record->AutoMessageTexts[5][63]) - base, 34211);
}

TEST(ConfigRecordTest, TheProcessRecordStartsAllZero) {
  const ConfigRecord& record = TheConfigRecord();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(&TheConfigRecord(), &record);
}

// ---- fixed texts ---------------------------------------------------------

TEST(FixedTextTest, ReadStopsAtTheFirstZero) {
  char field[8] = {'a', 'b', 0, 'c', 'd', 0, 0, 0};
  EXPECT_EQ(ReadFixedText(field), "ab");
  char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(ReadFixedText(full), "wxyz");
}

TEST(FixedTextTest, WriteFitsAndTerminates) {
  char field[8];
  std::memset(field, 'Q', sizeof field);
  EXPECT_TRUE(WriteFixedText(field, "abc"));
  EXPECT_EQ(std::string(field, 8), std::string("abc\0QQQQ", 8));
  EXPECT_EQ(ReadFixedText(field), "abc");
}

TEST(FixedTextTest, WriteKeepsTheBytesAfterTheTerminator) {
  char field[8];
  ASSERT_TRUE(WriteFixedText(field, "abcdefg"));
  ASSERT_TRUE(WriteFixedText(field, "xy"));
  EXPECT_EQ(std::string(field, 8), std::string("xy\0defg\0", 8));
}

struct CutCase {
  const char* text;
  const char* stored;  // what an 8-byte field holds afterwards (at most 7 bytes)
};

TEST(FixedTextTest, WriteCutsOnACharacterBoundary) {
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
    std::memset(field, 'Q', sizeof field);
    bool whole = WriteFixedText(field, c.text);
    EXPECT_EQ(ReadFixedText(field), c.stored) << c.text;
    EXPECT_EQ(whole, std::strlen(c.text) == std::strlen(c.stored)) << c.text;
  }
}

TEST(FixedTextTest, WriteStopsAtAZeroInTheText) {
  char field[8];
  EXPECT_TRUE(WriteFixedText(field, std::string_view("ab\0cd", 5)));
  EXPECT_EQ(ReadFixedText(field), "ab");
}

TEST(FixedTextTest, WriteIntoAOneByteFieldKeepsOnlyTheTerminator) {
  char field[1] = {'x'};
  EXPECT_FALSE(WriteFixedText(field, "a"));
  EXPECT_EQ(field[0], '\0');
}

TEST(FixedTextTest, RecordFieldsTakeTextsCutToTheirWidth) {
  auto record = std::make_unique<ConfigRecord>();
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
    folder_.emplace("tvn-scg");
    record_ = std::make_unique<ConfigRecord>();
    other_ = std::make_unique<ConfigRecord>();
  }
  std::string Dir() const { return folder_->Text(); }
  std::string Path(const char* name) const { return folder_->File(name); }

  void WriteFile(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(platform::WriteWholeFile(path, bytes, &error)) << error;
  }

  // A record with every byte set from its offset, so any moved byte shows.
  static void FillPattern(ConfigRecord& record, unsigned char salt) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + salt);
  }

  static const unsigned char* Bytes(const ConfigRecord& record) {
    return reinterpret_cast<const unsigned char*>(&record);
  }

  std::optional<tvn::test_support::TemporaryFolder> folder_;
  std::unique_ptr<ConfigRecord> record_;
  std::unique_ptr<ConfigRecord> other_;
};

TEST_F(ConfigFileTest, SaveThenLoadRoundTrips) {
  FillPattern(*record_, 3);
  WriteFixedText(record_->ServerPath, "/srv/torvane/TorvaneServer");
  record_->RestartSeconds = 60;
  record_->AutoMessageSeconds[0] = 120;
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("Demo.scg"), *record_, &error)) << error;

  std::string image;
  ASSERT_TRUE(platform::ReadWholeFile(Path("Demo.scg"), &image, &error)) << error;
  ASSERT_EQ(image.size(), 34212u);
  EXPECT_EQ(std::memcmp(image.data(), record_.get(), 34212), 0);

  ASSERT_TRUE(LoadConfigFile(Path("Demo.scg"), *other_, &error)) << error;
  EXPECT_EQ(std::memcmp(other_.get(), record_.get(), sizeof(ConfigRecord)), 0);
  EXPECT_EQ(ReadFixedText(other_->ServerPath), "/srv/torvane/TorvaneServer");
  EXPECT_EQ(other_->RestartSeconds, 60);
}

TEST_F(ConfigFileTest, IntegersAreStoredLittleEndian) {
  record_->MapCount = 0x01020304;
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("x.scg"), *record_, &error)) << error;
  std::string image;
  ASSERT_TRUE(platform::ReadWholeFile(Path("x.scg"), &image, &error)) << error;
  EXPECT_EQ(image.substr(9312, 4), std::string("\x04\x03\x02\x01", 4));
}

TEST_F(ConfigFileTest, SaveReplacesALongerFile) {
  WriteFile(Path("x.scg"), std::string(50000, 'z'));
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("x.scg"), *record_, &error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(Path("x.scg").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 34212);
}

TEST_F(ConfigFileTest, AShortFileChangesOnlyItsOwnLength) {
  FillPattern(*record_, 11);
  std::memcpy(other_.get(), record_.get(), sizeof(ConfigRecord));
  WriteFile(Path("short.scg"), std::string(100, 'A'));
  std::string error;
  ASSERT_TRUE(LoadConfigFile(Path("short.scg"), *record_, &error)) << error;
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(Bytes(*record_)[i], 'A') << i;
  EXPECT_EQ(std::memcmp(Bytes(*record_) + 100, Bytes(*other_) + 100, sizeof(ConfigRecord) - 100), 0);
}

TEST_F(ConfigFileTest, AnEmptyFileChangesNothing) {
  FillPattern(*record_, 5);
  std::memcpy(other_.get(), record_.get(), sizeof(ConfigRecord));
  WriteFile(Path("empty.scg"), "");
  std::string error;
  ASSERT_TRUE(LoadConfigFile(Path("empty.scg"), *record_, &error)) << error;
  EXPECT_EQ(std::memcmp(record_.get(), other_.get(), sizeof(ConfigRecord)), 0);
}

TEST_F(ConfigFileTest, ALongerFileIsReadOnlyToTheRecordsEnd) {
  std::string image(40000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i % 251);
  WriteFile(Path("long.scg"), image);
  std::string error;
  ASSERT_TRUE(LoadConfigFile(Path("long.scg"), *record_, &error)) << error;
  EXPECT_EQ(std::memcmp(record_.get(), image.data(), sizeof(ConfigRecord)), 0);
}

TEST_F(ConfigFileTest, AMissingFileFailsAndChangesNothing) {
  FillPattern(*record_, 9);
  std::memcpy(other_.get(), record_.get(), sizeof(ConfigRecord));
  std::string error;
  EXPECT_FALSE(LoadConfigFile(Path("missing.scg"), *record_, &error));
  EXPECT_NE(error.find("missing.scg"), std::string::npos) << error;
  EXPECT_EQ(std::memcmp(record_.get(), other_.get(), sizeof(ConfigRecord)), 0);
  EXPECT_FALSE(platform::FileExists(Path("missing.scg")));  // a load never creates
}

TEST_F(ConfigFileTest, AFolderCannotBeLoaded) {
  std::string error;
  EXPECT_FALSE(LoadConfigFile(Dir(), *record_, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ConfigFileTest, AReadOnlyFileCannotBeLoaded) {
  // Root may write any file, so the check runs as an unprivileged user then,
  // in a folder that user can reach whatever TMPDIR is.
  folder_.emplace("tvn-ro", "/tmp");
  WriteFile(Path("ro.scg"), std::string(34212, 'R'));
  ASSERT_EQ(chmod(Path("ro.scg").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    auto record = std::make_unique<ConfigRecord>();
    std::string contents, error;
    if (!platform::ReadWholeFile(Path("ro.scg"), &contents, &error)) _exit(11);  // readable
    if (LoadConfigFile(Path("ro.scg"), *record, &error)) _exit(12);             // yet not loadable
    if (error.find("Permission denied") == std::string::npos) _exit(13);
    if (record->ServerPath[0] != '\0') _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ConfigFileTest, AFileInUseCannotBeOpenedAgain) {
  std::string error;
  ASSERT_TRUE(SaveConfigFile(Path("busy.scg"), *record_, &error)) << error;
  // Another holder of the file's share lock, as a second manager would be.
  int fd = open(Path("busy.scg").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t{1} << 62;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_FALSE(LoadConfigFile(Path("busy.scg"), *record_, &error));
  EXPECT_FALSE(SaveConfigFile(Path("busy.scg"), *record_, &error));
  close(fd);
  EXPECT_TRUE(LoadConfigFile(Path("busy.scg"), *record_, &error)) << error;
}

TEST_F(ConfigFileTest, SaveIntoAMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(SaveConfigFile(Path("nowhere/x.scg"), *record_, &error));
  EXPECT_NE(error.find("nowhere/x.scg"), std::string::npos) << error;
}

}  // namespace
}  // namespace config
