// A full disk, two ways: a file-operation hook that gives the files of one
// folder a budget of free 4 KiB blocks, as a file system allocates them
// (a write into a block not yet allocated, a hole included, needs a free
// one; a resize allocates nothing; a cut or a removal gives blocks back),
// and a small tmpfs mounted for real (the tests run as root).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/file_operation_hook.h"

namespace qbx::durability_testing {

class FullDiskHook final : public platform::FileOperationHook {
 public:
  static constexpr std::int64_t kBlockSize = 4096;

  // The files now in folder keep the blocks their sizes need; free_blocks
  // more are left. Installs itself.
  FullDiskHook(std::string folder, std::int64_t free_blocks);
  ~FullDiskHook() override;  // uninstalls
  FullDiskHook(const FullDiskHook&) = delete;
  FullDiskHook& operator=(const FullDiskHook&) = delete;

  // Writes refused with ENOSPC so far.
  std::int32_t Refusals() const;

  int Before(const platform::FileOperationEvent& event) override;

 private:
  void FreeFrom(std::set<std::int64_t>& blocks, std::int64_t first_block);

  std::string folder_;
  mutable std::mutex mutex_;
  std::int64_t free_blocks_;
  std::map<std::string, std::set<std::int64_t>> allocated_;  // path -> its allocated blocks
  std::int32_t refusals_ = 0;
  platform::FileOperationHook* replaced_ = nullptr;
};

// A tmpfs of size_kib mounted at a new folder, unmounted when it goes.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& folder, int size_kib);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace qbx::durability_testing
