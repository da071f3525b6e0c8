// Recording file operations and rebuilding the disk after a power cut.
#include "tests/engine/support/power_cut_recorder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

namespace qbx::test {
namespace {

// Captures the file operations made in one folder and replays a prefix of them onto in-memory
// copies of the files, to write out one possible disk state. The constructor takes the starting
// bytes before it installs the hook, and events then join a list in order of arrival, so a cut is
// simply an index into that list. Building an image walks the list twice: once to find each file's
// last sync, and once to apply every operation whole, in part or not at all.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

PowerCutRecorder::PowerCutRecorder(std::string folder) : folder_(std::move(folder)) {
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat st {};
      const std::string path = folder_ + "/" + name;
      // Skips subdirectories, "." and "..", as only regular files belong to the starting state.
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      initial_[name] = FileImage{true, ReadFileBytes(path)};
    }
    ::closedir(dir);
  }
  // Installed after the starting bytes are read, so a change made to the folder in between would
  // be in neither; construct the recorder while the files are at rest.
  replaced_ = platform::SetFileOperationHook(this);
}

// Puts back the hook found at construction, so nested recorders must be destroyed in reverse
// order.
PowerCutRecorder::~PowerCutRecorder() { platform::SetFileOperationHook(replaced_); }

std::size_t PowerCutRecorder::OperationCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return operations_.size();
}

std::string PowerCutRecorder::OperationText(std::size_t i) const {
  using platform::FileOperation;
  std::lock_guard<std::mutex> guard(mutex_);
  // A cut equal to the number of operations has no operation behind it, hence "end".
  if (i >= operations_.size()) return "end";
  const Operation& operation = operations_[i];
  switch (operation.kind) {
    case FileOperation::kWrite:
      return operation.name + " write " + std::to_string(operation.offset) + "+" +
             std::to_string(operation.bytes.size());
    case FileOperation::kResize:
      return operation.name + " resize " + std::to_string(operation.size);
    case FileOperation::kSync:
      return operation.name + " sync";
    case FileOperation::kCreate:
      return operation.name + " create";
    case FileOperation::kRemove:
      return operation.name + " remove";
  }
  return "";
}

std::string PowerCutRecorder::NameOf(const std::string& path) const {
  // The match is purely textual, so folder and event paths must be spelled alike, with no trailing
  // slash on the folder. For folder "/t/db", "/t/db/x" gives "x", while "/t/db2/x" fails on the
  // separator. The length test comes first and keeps the index in range.
  if (path.size() <= folder_.size() + 1 || path.compare(0, folder_.size(), folder_) != 0 ||
      path[folder_.size()] != '/') {
    return "";
  }
  const std::string name = path.substr(folder_.size() + 1);
  return name.find('/') == std::string::npos ? name : "";
}

int PowerCutRecorder::Before(const platform::FileOperationEvent& event) {
  const std::string name = NameOf(event.path);
  if (name.empty()) return 0;
  Operation operation;
  operation.name = name;
  operation.kind = event.operation;
  operation.offset = event.offset;
  operation.size = event.size;
  if (event.operation == platform::FileOperation::kWrite) {
    const auto* bytes = static_cast<const std::uint8_t*>(event.bytes);
    // Copies the bytes, so the record doesn't depend on the writer's buffer after this call
    // returns.
    operation.bytes.assign(bytes, bytes + event.count);
  }
  std::lock_guard<std::mutex> guard(mutex_);
  operations_.push_back(std::move(operation));
  return 0;
}

void PowerCutRecorder::Apply(const Operation& operation, FileImage& file,
                             const std::vector<bool>* sectors) {
  using platform::FileOperation;
  switch (operation.kind) {
    case FileOperation::kWrite: {
      file.exists = true;
      const auto start = static_cast<std::size_t>(operation.offset);
      for (std::size_t i = 0; i < operation.bytes.size(); ++i) {
        // Sectors are counted on the disk, from the file's start.
        if (sectors != nullptr && !(*sectors)[(start + i) / kSectorSize - start / kSectorSize]) {
          continue;
        }
        // Grows the file only for bytes that survive: a lost sector before a surviving one reads
        // as zeros beyond the old end, or keeps its old bytes within it, and a lost tail leaves
        // the file shorter.
        if (file.bytes.size() <= start + i) file.bytes.resize(start + i + 1, 0);
        file.bytes[start + i] = operation.bytes[i];
      }
      break;
    }
    case FileOperation::kResize:
      file.exists = true;
      file.bytes.resize(static_cast<std::size_t>(operation.size), 0);
      break;
    case FileOperation::kCreate:
      file.exists = true;
      file.bytes.clear();
      break;
    case FileOperation::kRemove:
      file.exists = false;
      file.bytes.clear();
      break;
    // Changes no bytes; a sync counts only through the durability test in BuildImage.
    case FileOperation::kSync:
      break;
  }
}

void PowerCutRecorder::BuildImage(std::size_t cut, PowerCutFate fate, std::uint32_t seed,
                                  const std::string& image_folder) const {
  using platform::FileOperation;
  std::lock_guard<std::mutex> guard(mutex_);
  cut = std::min(cut, operations_.size());
  // The last sync of each file before the cut: what came before it is on the disk.
  std::map<std::string, std::size_t> synced_until;
  for (std::size_t i = 0; i < cut; ++i) {
    // Later syncs overwrite earlier ones, so the last one stays. A sync covers its own file only.
    if (operations_[i].kind == FileOperation::kSync) synced_until[operations_[i].name] = i;
  }
  // Works on a copy, so one recording can yield many images.
  std::map<std::string, FileImage> files = initial_;
  std::mt19937 draw(seed);
  for (std::size_t i = 0; i < cut; ++i) {
    const Operation& operation = operations_[i];
    const auto synced = synced_until.find(operation.name);
    // A creation gets its directory flushed by the engine; it stands.
    const bool durable = (synced != synced_until.end() && i < synced->second) ||
                         operation.kind == FileOperation::kCreate;
    // A name new to the map starts as not existing, so a file whose operations are all dropped
    // doesn't appear in the image.
    FileImage& file = files[operation.name];
    if (durable || fate == PowerCutFate::kKeepAll) {
      Apply(operation, file, nullptr);
      continue;
    }
    if (fate == PowerCutFate::kDropAll) continue;
    if (operation.kind != FileOperation::kWrite) {
      // Each operation has its own draw, so a later one may survive while an earlier one to the
      // same file is lost.
      if (draw() % 2 == 0) Apply(operation, file, nullptr);
      continue;
    }
    const auto start = static_cast<std::size_t>(operation.offset);
    const std::size_t end = start + operation.bytes.size();
    // Counts the disk sectors touched, not length / 512: offset 1000 with 100 bytes gives 3 - 1 =
    // 2 flags.
    std::vector<bool> sectors((end + kSectorSize - 1) / kSectorSize - start / kSectorSize);
    for (std::size_t s = 0; s < sectors.size(); ++s) sectors[s] = draw() % 2 == 0;
    Apply(operation, file, &sectors);
  }
  ::mkdir(image_folder.c_str(), 0755);
  for (const auto& [name, file] : files) {
    const std::string path = image_folder + "/" + name;
    ::unlink(path.c_str());
    // A file that doesn't exist at the cut has only its old image removed.
    if (!file.exists) continue;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
  }
}

}  // namespace qbx::test
