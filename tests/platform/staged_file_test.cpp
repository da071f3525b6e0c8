// A staged file flushed a range at a time: the target appears only at the
// commit, whole, whichever way the file was written and however the flush
// was sliced.
#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

bool AlwaysOutOfTime(std::chrono::steady_clock::duration) { return true; }

std::string Read(const std::string& path) {
  std::string contents, error;
  EXPECT_TRUE(ReadWholeFile(path, &contents, &error)) << error;
  return contents;
}

// 5 MiB: three ranges of the flush.
std::string Contents() {
  std::string bytes(5 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

TEST(StagedFileTest, AFlushARangeASliceThenTheCommitPutsTheWholeFileInPlace) {
  tvn::test_support::TemporaryFolder folder{"tvn-staged"};
  const std::string path = folder.File("report.html");
  const std::string bytes = Contents();
  // Written through the descriptor, or by name with the descriptor released.
  for (const bool by_name : {false, true}) {
    SCOPED_TRACE(by_name ? "by name" : "through the descriptor");
    std::ofstream(path) << "the last good report";
    StagedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    if (by_name) {
      ::close(file.ReleaseDescriptor());
      std::ofstream(file.TemporaryPath(), std::ios::binary) << bytes;
    } else {
      ASSERT_EQ(::write(file.Descriptor(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int slices = 1;
    SliceProgress progress;
    while ((progress = file.Flush(AlwaysOutOfTime, &error)) == SliceProgress::kMore) ++slices;
    ASSERT_EQ(progress, SliceProgress::kDone) << error;
    EXPECT_EQ(slices, 3) << "a range a slice";
    EXPECT_EQ(Read(path), "the last good report") << "nothing shows before the commit";
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_EQ(Read(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(file.TemporaryPath()));
  }
}

}  // namespace
}  // namespace platform
