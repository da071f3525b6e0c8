// Shared fuzz helpers and the seed-writing start-up of every target.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine/core/base/memory_manager.h"

namespace qbx::fuzzing {

namespace {

// A damaged image or stream may state fields or records of up to a
// gigabyte, and the engine allocates what a definition it accepts asks for
// (a memory table's record buffers, one per cursor). The runs bound the
// engine's memory as an operator bounds it, with the memory manager's limit,
// well under the fuzzer's own 2 GB: such an input is then refused with the
// limit's error instead of ending the run out of memory.
constexpr std::uint32_t kEngineMemoryLimit = std::uint32_t{512} << 20;

}  // namespace

void FillStream(TQBXMemoryStream& stream, const std::uint8_t* data, std::size_t size) {
  if (size > 0) stream.WriteBuffer(data, static_cast<std::int32_t>(size));
  stream.SetPosition(0);
}

ScratchFile::ScratchFile(const char* role, const char* suffix) {
  const char* folder = std::getenv("TMPDIR");
  path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tvn_" + role + "_" +
          std::to_string(::getpid()) + suffix;
}

ScratchFile::~ScratchFile() { ::unlink(path_.c_str()); }

void FuzzSeeds::Add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write seed %s/%s\n", folder_.c_str(), name.c_str());
    std::exit(1);
  }
}

void FuzzSeeds::Add(const std::string& name, TQBXMemoryStream& stream) {
  Add(name, std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize()));
}

void FuzzSeeds::AddTexts(const std::string& prefix, std::initializer_list<const char*> texts) {
  int n = 0;
  for (const char* text : texts) {
    const std::string bytes(text);
    Add(prefix + "_" + std::to_string(++n), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
}

}  // namespace qbx::fuzzing

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qbx::MemoryManager().SetLimit(qbx::fuzzing::kEngineMemoryLimit);
  if (const char* folder = std::getenv("TVN_FUZZ_WRITE_SEEDS")) {
    qbx::fuzzing::FuzzSeeds seeds(folder);
    WriteFuzzSeeds(seeds);
    std::exit(0);
  }
  return 0;
}
