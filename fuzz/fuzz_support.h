// What the fuzz targets share: the bytes of one input as an engine stream,
// the engine's refusals as the expected answer to damaged bytes, and the
// seeds each target writes with the engine itself.
//
// Every target defines LLVMFuzzerTestOneInput and WriteFuzzSeeds. Run with
// TVN_FUZZ_WRITE_SEEDS=<folder> in the environment, a target writes its
// seeds there and exits; scripts/fuzz.sh makes each target's corpus so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"

namespace qbx::fuzzing {

// Fills stream with the input and rewinds it.
void FillStream(TQBXMemoryStream& stream, const std::uint8_t* data, std::size_t size);

// Runs a read of damaged bytes. The engine refuses damage by raising its own
// errors, which end the read here; anything else (a crash, a sanitizer
// report, another exception) fails the run.
template <typename Read>
void ReadRefusingDamage(Read&& read) {
  try {
    read();
  } catch (const EQBXException&) {
  } catch (const EHostError&) {
  }
}

// Reads a T (a type with LoadFromStream / SaveToStream) from the input and,
// when it loads, writes it back.
template <typename T>
void ReadAndWriteBack(const std::uint8_t* data, std::size_t size) {
  TQBXMemoryStream stream;
  FillStream(stream, data, size);
  ReadRefusingDamage([&] {
    T object;
    object.LoadFromStream(stream);
    TQBXMemoryStream again;
    object.SaveToStream(again);
  });
}

// A file of this process under $TMPDIR for one input (role_<pid><suffix>),
// removed when the object goes.
class ScratchFile {
 public:
  ScratchFile(const char* role, const char* suffix);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Where a target's seeds go.
class FuzzSeeds {
 public:
  explicit FuzzSeeds(std::string folder) : folder_(std::move(folder)) {}
  void Add(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // The stream's whole contents.
  void Add(const std::string& name, TQBXMemoryStream& stream);
  // One seed per text, named prefix_1, prefix_2, ...
  void AddTexts(const std::string& prefix, std::initializer_list<const char*> texts);

 private:
  std::string folder_;
};

}  // namespace qbx::fuzzing

// Defined by each target: inputs the engine itself wrote.
void WriteFuzzSeeds(qbx::fuzzing::FuzzSeeds& seeds);
