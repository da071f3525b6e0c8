// Number formats of text objects: a printf-like pattern such as "%.2f",
// always with "." as decimal separator whatever the locale.
#pragma once

#include <string>

namespace report {

// Formats value with a pattern holding one conversion "%[.precision]X",
// X one of d (rounded whole number), f (fixed), e (scientific), g (shortest
// of the two); "%%" is a percent sign and other characters are copied. A
// pattern without a conversion, or with an unknown one, gives the value in
// its shortest form (as an empty pattern does).
std::string FormatNumber(double value, const std::string& pattern);

}  // namespace report
