// Fuzz target: the stream form of a value (TQBXVariant), read and written back.
#include "engine/core/values/variant.h"
#include "fuzz/fuzz_support.h"

using namespace qbx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Loading and writing back share one guard, so a refusal while writing also counts as an
  // expected answer.
  fuzzing::ReadAndWriteBack<TQBXVariant>(data, size);
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  // Each call starts from a new variant and a new stream, so no seed carries anything over from
  // the one before.
  const auto write = [&](const char* name, auto set) {
    TQBXVariant value;
    set(value);
    TQBXMemoryStream stream;
    value.SaveToStream(stream);
    seeds.Add(name, stream);
  };
  // The variant is left as constructed, which gives the seed with no value assigned.
  write("null", [](TQBXVariant&) {});
  write("integer", [](TQBXVariant& v) { v.SetAsInteger(-123456); });
  // 2 to the power 40 is 1099511627776, too large for 32 bits, so the upper half of the value is
  // in use.
  write("large_int", [](TQBXVariant& v) { v.SetAsLargeInt(1LL << 40); });
  write("string", [](TQBXVariant& v) { v.SetAsString("Torvane player"); });
  write("wide_string", [](TQBXVariant& v) { v.SetAsWideString(u"wide text"); });
  write("double", [](TQBXVariant& v) { v.SetAsDouble(3.25); });
  write("extended", [](TQBXVariant& v) { v.SetAsExtended(2.5L); });
  write("boolean", [](TQBXVariant& v) { v.SetAsBoolean(true); });
  write("currency", [](TQBXVariant& v) { v.SetAsCurrency(12.34); });
  write("date_time", [](TQBXVariant& v) { v.SetAsDateTime(45000.5); });
}
