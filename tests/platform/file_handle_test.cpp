// The engine's file handle over real files in a private temporary folder.
#include "platform/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

class FileHandleTest : public ::testing::Test {
 protected:
  tvn::test_support::TemporaryFolder folder_{"qbx_fh"};
  std::string dir_ = folder_.Text();
  std::string path_ = folder_.File("data.bin");
};

TEST_F(FileHandleTest, CreateWriteReadTruncateSync) {
  FileHandle file;
  ASSERT_TRUE(file.Open(path_, FileOpenMode::kCreateTruncate));
  EXPECT_TRUE(fcntl(file.fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(file.WriteAt(0, "hello world", 11), 11);
  EXPECT_EQ(file.WriteAt(20, "!", 1), 1);  // a hole reads as zeros
  EXPECT_EQ(file.Size(), 21);
  char buffer[32] = {};
  EXPECT_EQ(file.ReadAt(6, buffer, 32), 15);  // short only at the end of the file
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(buffer[10], '\0');
  EXPECT_EQ(buffer[14], '!');
  EXPECT_TRUE(file.Truncate(5));
  EXPECT_EQ(file.Size(), 5);
  EXPECT_TRUE(file.Sync());
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileHandleTest, CreateTruncateEmptiesAnExistingFile) {
  {
    FileHandle file;
    ASSERT_TRUE(file.Open(path_, FileOpenMode::kCreateTruncate));
    file.WriteAt(0, "abc", 3);
  }
  FileHandle again;
  ASSERT_TRUE(again.Open(path_, FileOpenMode::kCreateTruncate));
  EXPECT_EQ(again.Size(), 0);
}

TEST_F(FileHandleTest, FailuresCarryErrnoAndItsText) {
  FileHandle file;
  FileError error;
  EXPECT_FALSE(file.Open(dir_ + "/missing.bin", FileOpenMode::kReadWrite, &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_NE(error.message.find("missing.bin"), std::string::npos);
  EXPECT_NE(error.message.find("No such file or directory"), std::string::npos);

  ASSERT_TRUE(file.Open(path_, FileOpenMode::kCreateTruncate));
  file.Close();
  ASSERT_TRUE(file.Open(path_, FileOpenMode::kReadOnly));
  EXPECT_EQ(file.WriteAt(0, "x", 1, &error), -1);
  EXPECT_EQ(error.code, EBADF);
  EXPECT_EQ(file.ReadAt(-1, nullptr, 1, &error), -1);
  EXPECT_EQ(error.code, EINVAL);
}

TEST_F(FileHandleTest, MoveHandsOverTheDescriptor) {
  FileHandle a;
  ASSERT_TRUE(a.Open(path_, FileOpenMode::kCreateTruncate));
  const int fd = a.fd();
  FileHandle b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.fd(), fd);
  EXPECT_EQ(b.path(), path_);
}

TEST_F(FileHandleTest, RemoveFileDeletes) {
  {
    FileHandle file;
    ASSERT_TRUE(file.Open(path_, FileOpenMode::kCreateTruncate));
  }
  EXPECT_TRUE(RemoveFile(path_));
  FileError error;
  EXPECT_FALSE(RemoveFile(path_, &error));
  EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
}  // namespace platform
