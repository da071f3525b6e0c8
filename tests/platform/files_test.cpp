// The small file-system helpers, in a fresh temporary folder per test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace platform {
namespace {

// Each test gets a folder of its own, made before it and removed with its contents afterwards, so
// the tests can reuse file names freely.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tvn-files-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer, and the name is taken over only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

// A slash is added only where one is missing: a folder that ends in one gets no second, and an
// empty folder leaves the name relative.
TEST(JoinPathTest, JoinsWithOneSlash) {
  EXPECT_EQ(JoinPath("/srv/mgr", "Player.qbd"), "/srv/mgr/Player.qbd");
  EXPECT_EQ(JoinPath("/srv/mgr/", "logs"), "/srv/mgr/logs");
  EXPECT_EQ(JoinPath("", "startup.xml"), "startup.xml");
  EXPECT_EQ(JoinPath("/", "tmp"), "/tmp");
}

TEST_F(FilesTest, WriteThenReadGivesTheSameBytes) {
  const std::string path = JoinPath(dir_, "Foulwords.txt");
  // The length is given because the text holds a NUL: 4 + 3 + 1 + 6 = 14 bytes. Without it the
  // string would end after "two".
  const std::string contents("one\ntwo\0three\n", 14);
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, contents, &error)) << error;
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, &read, &error)) << error;
  EXPECT_EQ(read, contents);
  EXPECT_TRUE(FileExists(path));
}

TEST_F(FilesTest, WriteReplacesAndLeavesNoTemporaryFile) {
  const std::string path = JoinPath(dir_, "startup.xml");
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, std::string(100000, 'a'), &error)) << error;
  // Much shorter than the first contents, so any tail of the old file left in place would show.
  ASSERT_TRUE(WriteWholeFile(path, "short", &error)) << error;
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, &read, &error)) << error;
  EXPECT_EQ(read, "short");
  std::string listing;
  // The -A option lists dot files too, so a hidden temporary file would also be found.
  FILE* ls = popen(("ls -A '" + dir_ + "'").c_str(), "r");
  ASSERT_NE(ls, nullptr);
  char buffer[256];
  while (fgets(buffer, sizeof buffer, ls) != nullptr) listing += buffer;
  pclose(ls);
  EXPECT_EQ(listing, "startup.xml\n");
}

TEST_F(FilesTest, ReadOfAMissingFileFailsWithTheReason) {
  std::string read = "unchanged", error;
  EXPECT_FALSE(ReadWholeFile(JoinPath(dir_, "missing.txt"), &read, &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // A failed read leaves the caller's text as it was.
  EXPECT_EQ(read, "unchanged");
}

TEST_F(FilesTest, WriteIntoAMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(WriteWholeFile(JoinPath(dir_, "logs/1000000000.log"), "x", &error));
  EXPECT_FALSE(error.empty());
  // Writing does not create the missing parent folder on the way.
  EXPECT_FALSE(DirectoryExists(JoinPath(dir_, "logs")));
}

TEST_F(FilesTest, EnsureDirectoryCreatesOnceAndAcceptsAnExistingOne) {
  const std::string logs = JoinPath(dir_, "logs");
  std::string error;
  EXPECT_FALSE(DirectoryExists(logs));
  ASSERT_TRUE(EnsureDirectory(logs, &error)) << error;
  EXPECT_TRUE(DirectoryExists(logs));
  EXPECT_FALSE(FileExists(logs));
  EXPECT_TRUE(EnsureDirectory(logs, &error)) << error;
}

// A plain file of that name is not taken for an existing folder, and only the last part of a path
// is created, so "a/b" fails while "a" is missing.
TEST_F(FilesTest, EnsureDirectoryFailsOverAFileOrAMissingParent) {
  const std::string file = JoinPath(dir_, "plain");
  std::string error;
  ASSERT_TRUE(WriteWholeFile(file, "x", &error)) << error;
  EXPECT_FALSE(EnsureDirectory(file, &error));
  EXPECT_FALSE(error.empty());
  // Cleared so that the next check proves the second call gave a reason of its own.
  error.clear();
  EXPECT_FALSE(EnsureDirectory(JoinPath(dir_, "a/b"), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FilesTest, ExistenceTestsTellFilesFromFolders) {
  EXPECT_TRUE(DirectoryExists(dir_));
  EXPECT_FALSE(FileExists(dir_));
  EXPECT_FALSE(FileExists(JoinPath(dir_, "nothing")));
  EXPECT_FALSE(DirectoryExists(JoinPath(dir_, "nothing")));
}

TEST_F(FilesTest, CurrentDirectoryIsTheWorkingFolder) {
  const std::string before = CurrentDirectory();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  char resolved[4096];
  // The temporary folder may be reached through a symbolic link, while the working folder is
  // reported with links resolved, so the comparison needs the real path.
  ASSERT_NE(realpath(dir_.c_str(), resolved), nullptr);
  EXPECT_EQ(CurrentDirectory(), resolved);
  // The working folder is shared by the whole process. Without this step TearDown would delete the
  // folder that later tests run in.
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST_F(FilesTest, AnOwnerOnlyFileIsCreatedAndReplacedAs0600) {
  const std::string path = JoinPath(dir_, "x.scg");
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, "shared", &error)) << error;
  // chmod sets the mode whatever the umask is, so the old file is certainly readable by others
  // before it is replaced.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // A temporary file left over by a crash must not lend its mode either.
  const std::string leftover = path + ".tmp" + std::to_string(getpid());
  ASSERT_TRUE(WriteWholeFile(leftover, "stale", &error)) << error;
  ASSERT_EQ(chmod(leftover.c_str(), 0666), 0);
  ASSERT_TRUE(WriteWholeFile(path, "private", &error, FilePermissions::kOwnerOnly)) << error;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The leftover has the name the write uses for its own temporary file, so a successful write
  // takes it away. If that naming changed, the stale file would remain and this check would fail.
  EXPECT_FALSE(FileExists(leftover));
}

}  // namespace
}  // namespace platform
