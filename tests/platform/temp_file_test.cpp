// Temporary files: mkstemp names with the "QBX" prefix, mode 0600, and the
// unlinked variant that leaves no name behind.
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

// Gives each test a folder of its own. dir_ is initialized from folder_, so folder_ must stay
// declared first: members are built in declaration order.
class TempFileTest : public ::testing::Test {
 protected:
  tvn::test_support::TemporaryFolder folder_{"qbx_tf"};
  std::string dir_ = folder_.Text();
};

TEST_F(TempFileTest, MakeTempFileCreatesAPrivateEmptyFile) {
  std::string path;
  ASSERT_TRUE(MakeTempFile(&path, nullptr, dir_));
  // rfind with start position 0 can match only at the very beginning, which makes this a prefix
  // check on folder and name together.
  EXPECT_EQ(path.rfind(dir_ + "/QBX", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  std::string second;
  ASSERT_TRUE(MakeTempFile(&second, nullptr, dir_));
  EXPECT_NE(path, second);
  unlink(path.c_str());
  unlink(second.c_str());
}

TEST_F(TempFileTest, UnlinkedFileIsUsableButHasNoName) {
  FileHandle handle;
  ASSERT_TRUE(OpenUnlinkedTempFile(&handle, nullptr, dir_));
  EXPECT_EQ(handle.WriteAt(0, "spill", 5), 5);
  char buffer[5];
  EXPECT_EQ(handle.ReadAt(0, buffer, 5), 5);
  struct stat st {};
  // The handle still reports a path, but no file is found there; fstat reaches the open file
  // through its descriptor instead.
  EXPECT_NE(stat(handle.path().c_str(), &st), 0);
  EXPECT_EQ(fstat(handle.fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempFileTest, MissingFolderFails) {
  std::string path;
  FileError error;
  EXPECT_FALSE(MakeTempFile(&path, &error, dir_ + "/none"));
  EXPECT_NE(error.code, 0);
}

TEST(TempDirectory, FollowsTmpdir) {
  const char* old = getenv("TMPDIR");
  // Copied before the first setenv, since changing the variable may invalidate the pointer getenv
  // returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TempDirectory(), "/var/tmp");
  // A variable that is set but empty gives the same fallback folder, /tmp.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempDirectory(), "/tmp");
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace platform
