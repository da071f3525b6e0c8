// The engine's file handle over real files in a private temporary folder.
#include "platform/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_operation_hook.h"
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

// More pieces than one system call takes (IOV_MAX is 1024), of uneven
// sizes, empty ones among them: every byte lands where the pieces put it.
TEST_F(FileHandleTest, AGatheredWriteLaysItsPiecesSideBySide) {
  FileHandle file;
  ASSERT_TRUE(file.Open(path_, FileOpenMode::kCreateTruncate));
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 1500; ++i) {
    texts.push_back(i % 7 == 3 ? std::string() : std::string(1 + i % 5, static_cast<char>('a' + i % 26)));
    expected += texts.back();
  }
  std::vector<WritePiece> pieces;
  for (const std::string& text : texts) pieces.push_back({text.data(), text.size()});
  EXPECT_EQ(file.WriteGatheredAt(10, pieces), static_cast<std::int64_t>(expected.size()));
  std::string stored(expected.size(), '\0');
  EXPECT_EQ(file.ReadAt(10, stored.data(), stored.size()), static_cast<std::int64_t>(stored.size()));
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(file.Size(), 10 + static_cast<std::int64_t>(expected.size()));
}

// Tells the hook of every write, and refuses the one at one offset.
class RefuseWriteAt final : public FileOperationHook {
 public:
  explicit RefuseWriteAt(std::int64_t offset) : offset_(offset) { SetFileOperationHook(this); }
  ~RefuseWriteAt() override { SetFileOperationHook(nullptr); }
  int Before(const FileOperationEvent& event) override {
    if (event.operation != FileOperation::kWrite) return 0;
    told.emplace_back(event.offset, std::string(static_cast<const char*>(event.bytes), event.count));
    return event.offset == offset_ ? ENOSPC : 0;
  }
  std::vector<std::pair<std::int64_t, std::string>> told;

 private:
  std::int64_t offset_;
};

// The hook hears each piece at its own offset, so a power-cut recorder can
// cut inside the write; a piece it refuses leaves the write torn there:
// the pieces before it written, the rest not.
TEST_F(FileHandleTest, AGatheredWriteIsToldPieceByPieceAndARefusedPieceTearsIt) {
  FileHandle file;
  ASSERT_TRUE(file.Open(path_, FileOpenMode::kCreateTruncate));
  ASSERT_EQ(file.WriteAt(0, "............", 12), 12);
  const WritePiece pieces[] = {{"AAA", 3}, {"BBB", 3}, {"CCC", 3}};
  RefuseWriteAt refuse(6);
  FileError error;
  EXPECT_EQ(file.WriteGatheredAt(3, pieces, &error), -1);
  EXPECT_EQ(error.code, ENOSPC);
  const std::vector<std::pair<std::int64_t, std::string>> told = {{3, "AAA"}, {6, "BBB"}};
  EXPECT_EQ(refuse.told, told) << "the refusal ends the telling";
  char stored[12];
  ASSERT_EQ(file.ReadAt(0, stored, 12), 12);
  EXPECT_EQ(std::string(stored, 12), "...AAA......");
}

}  // namespace
}  // namespace platform
