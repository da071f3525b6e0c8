// A power-cut recorder: records every write, resize, sync, creation and
// removal the engine makes to the files of one folder, and rebuilds what a
// disk could hold had the power gone before operation n. What a file held
// at its last sync before n is on the disk; each later operation survives
// whole, not at all, or (writes) sector by sector, as the image's fate
// says. Files a hook cannot see change (directory entries) are taken as
// the engine leaves them: creation durable, removal as fate decides.
//
// Thread safety: operations are recorded under a mutex; building images
// while recording is not supported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_operation_hook.h"

namespace qbx::test {

// What became of the operations after each file's last sync.
enum class PowerCutFate {
  kKeepAll,  // all reached the disk: what a killed process leaves
  kDropAll,  // none did
  kSectors,  // each 512-byte sector of a write, each resize and removal by a draw
};

class PowerCutRecorder final : public platform::FileOperationHook {
 public:
  static constexpr std::size_t kSectorSize = 512;

  // Records the files directly inside folder from now on, starting from
  // what they hold now; installs itself as the process's hook.
  explicit PowerCutRecorder(std::string folder);
  ~PowerCutRecorder() override;  // uninstalls
  PowerCutRecorder(const PowerCutRecorder&) = delete;
  PowerCutRecorder& operator=(const PowerCutRecorder&) = delete;

  // Operations recorded so far; a cut point lies in [0, OperationCount()].
  std::size_t OperationCount() const;
  // Writes into image_folder (created when missing, emptied of the recorded
  // names) the files as a cut before operation cut could leave them.
  // seed drives the draws of kSectors.
  void BuildImage(std::size_t cut, PowerCutFate fate, std::uint32_t seed,
                  const std::string& image_folder) const;

  // Operation i as "name kind offset+count" text, for failure messages.
  std::string OperationText(std::size_t i) const;

  int Before(const platform::FileOperationEvent& event) override;

 private:
  struct Operation {
    std::string name;  // file name inside the folder
    platform::FileOperation kind{};
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::int64_t size = 0;
  };
  struct FileImage {
    bool exists = false;
    std::vector<std::uint8_t> bytes;
  };
  // The file's name inside the folder, or "" for a file elsewhere.
  std::string NameOf(const std::string& path) const;
  static void Apply(const Operation& operation, FileImage& file, const std::vector<bool>* sectors);

  std::string folder_;
  std::map<std::string, FileImage> initial_;  // what the files held when recording began
  mutable std::mutex mutex_;                  // guards operations_
  std::vector<Operation> operations_;
  platform::FileOperationHook* replaced_ = nullptr;
};

}  // namespace qbx::test
