// A file written under a temporary name beside its final one and renamed
// over it only when complete, so a reader sees the old file or the whole
// new one, never half of it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/time_slice.h"

namespace platform {

class StagedFile {
 public:
  StagedFile() = default;
  // Removes the temporary file unless it was committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates "<path>.tmp<pid>" for writing (0666 less the umask); false with
  // *error naming the file and the cause.
  bool Open(const std::string& path, std::string* error);

  // The temporary file, for writers that open files by name.
  const std::string& TemporaryPath() const { return temporary_; }
  // The open descriptor, -1 once released.
  int Descriptor() const { return fd_; }
  // Hands the descriptor to a writer that closes it itself.
  int ReleaseDescriptor();

  // Writes the temporary file's data to disk a range at a time (2 MiB),
  // asking out_of_time between ranges, so that Commit finds little left to
  // wait for; kMore until every range is on disk. Call once writing is done.
  SliceProgress Flush(const OutOfTime& out_of_time, std::string* error);

  // Flushes the temporary file to disk and renames it to the final path;
  // false with *error on failure, when the final file stays as it was.
  bool Commit(std::string* error);

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
  off_t flushed_ = 0;            // bytes from the start that Flush has put on disk
  LongestPiece longest_range_;  // of Flush's ranges so far, over all its calls
};

}  // namespace platform
