// Fuzz target: the stream form of a query parameter (name, then value).
#include "engine/core/sql_text/sql_params.h"
#include "fuzz/fuzz_support.h"

using namespace qbx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ReadAndWriteBack<TQBXSQLParam>(data, size);
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  // The first name is the seed's and the second the parameter's own. The setter is a template
  // argument, so each call can pass a different lambda, run after the name is set.
  const auto write = [&](const char* name, const char* param_name, auto set) {
    TQBXSQLParam param;
    param.SetName(param_name);
    set(param);
    TQBXMemoryStream stream;
    param.SaveToStream(stream);
    seeds.Add(name, stream);
  };
  // The setter does nothing, so this seed is a parameter with no value assigned.
  write("unnamed_null", "", [](TQBXSQLParam&) {});
  write("integer", "Level", [](TQBXSQLParam& p) { p.SetAsInteger(7); });
  write("string", "Player Name", [](TQBXSQLParam& p) { p.SetAsString("O'Brien"); });
  write("double", "Ratio", [](TQBXSQLParam& p) { p.SetAsDouble(0.5); });
}
