// The full disks of the tests.
#include "tests/engine/sql/durability/full_disk.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qbx::durability_testing {

// Charges file writes in one folder against a count of free blocks, and separately mounts a small
// tmpfs. The constructor records the blocks of the files already there, then installs the hook;
// from then on Before checks and updates the per-path block sets and the shared free count under
// one mutex.
FullDiskHook::FullDiskHook(std::string folder, std::int64_t free_blocks)
    : folder_(std::move(folder)), free_blocks_(free_blocks) {
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string path = folder_ + "/" + entry->d_name;
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      auto& blocks = allocated_[path];
      // A size of 4097 gives blocks 0 and 1, an empty file none; free_blocks_ is not charged for
      // them.
      for (std::int64_t b = 0; b * kBlockSize < st.st_size; ++b) blocks.insert(b);
    }
    ::closedir(dir);
  }
  replaced_ = platform::SetFileOperationHook(this);
}

// Puts back the hook found at construction, so nested hooks must go in reverse order.
FullDiskHook::~FullDiskHook() { platform::SetFileOperationHook(replaced_); }

std::int32_t FullDiskHook::Refusals() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return refusals_;
}

// The caller holds mutex_.
void FullDiskHook::FreeFrom(std::set<std::int64_t>& blocks, std::int64_t first_block) {
  for (auto it = blocks.lower_bound(first_block); it != blocks.end();) {
    it = blocks.erase(it);
    ++free_blocks_;
  }
}

int FullDiskHook::Before(const platform::FileOperationEvent& event) {
  // The slash keeps a sibling such as "/t/ab" from matching folder "/t/a".
  if (event.path.compare(0, folder_.size() + 1, folder_ + "/") != 0) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  auto& blocks = allocated_[event.path];
  switch (event.operation) {
    case platform::FileOperation::kWrite: {
      // At offset 0 the division below would otherwise claim block 0 for no bytes.
      if (event.count == 0) return 0;
      const std::int64_t first = event.offset / kBlockSize;
      // Two bytes at offset 4095 touch blocks 0 and 1.
      const std::int64_t last = (event.offset + static_cast<std::int64_t>(event.count) - 1) / kBlockSize;
      std::int64_t needed = 0;
      for (std::int64_t b = first; b <= last; ++b) needed += blocks.count(b) == 0 ? 1 : 0;
      // Checked before any insert, so a refused write takes no blocks.
      if (needed > free_blocks_) {
        ++refusals_;
        return ENOSPC;
      }
      for (std::int64_t b = first; b <= last; ++b) blocks.insert(b);
      free_blocks_ -= needed;
      return 0;
    }
    case platform::FileOperation::kResize:
      // Rounded up: a cut to 4097 bytes keeps blocks 0 and 1.
      FreeFrom(blocks, (event.size + kBlockSize - 1) / kBlockSize);
      return 0;
    case platform::FileOperation::kCreate:
    case platform::FileOperation::kRemove:
      FreeFrom(blocks, 0);
      return 0;
    case platform::FileOperation::kSync:
      return 0;
  }
  return 0;
}

SmallTmpfs::SmallTmpfs(const std::string& folder, int size_kib) : folder_(folder) {
  ::mkdir(folder_.c_str(), 0755);
  const std::string options = "size=" + std::to_string(size_kib) + "k";
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH detaches the mount even while files on it are open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  ::rmdir(folder_.c_str());
}

}  // namespace qbx::durability_testing
