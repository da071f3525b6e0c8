// Fuzz target: the filter parser over any text, whole and as a partial filter.
#include <string>

#include "engine/core/expressions/expression.h"
#include "fuzz/fuzz_support.h"

using namespace qbx;

// Parses the input twice, with the partial flag off and then on. Each parse has a new expression
// and its own guarded call, so a refusal of the first does not prevent the second.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built with an explicit length, so zero bytes inside the input stay in the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool partial : {false, true}) {
    fuzzing::ReadRefusingDamage([&] {
      TQBXExpression expression;
      expression.ParseFilter(nullptr, text, false, partial);
    });
  }
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  seeds.AddTexts("filter", {"Name = 'Ann' and Score > 10", "(A + 2) * 3 >= B or not C",
                            "Name like 'pl%' and Kills between 1 and 9",
                            "Score in (1, 2, 3) or Team is null", "upper(Name) = 'X' and -A < 1.5e3",
                            "Joined > '1/2/2024' and Name <> \"O'Brien\""});
}
