// The engine exception's text forms and the typed message formatter.
#include "engine/core/base/exception.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TEST(EngineException, CreateAppendsCodeWithFiveDigits) {
  const EQBXException e = EQBXException::Create(30005, "Invalid pointer");
  EXPECT_EQ(e.NativeError(), 30005);
  EXPECT_EQ(e.Message(), "Invalid pointer - Native error: 30005");
  EXPECT_STREQ(e.what(), "Invalid pointer - Native error: 30005");
}

// The arguments go into the format first and the code suffix follows, so the caller's format says
// nothing about the code.
TEST(EngineException, CreateFmtFormatsArgumentsThenCode) {
  const EQBXException e =
      EQBXException::CreateFmt(30004, "Memory limit exceeded (Limit = %d bytes)", {1000});
  EXPECT_EQ(e.NativeError(), 30004);
  EXPECT_EQ(e.Message(), "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
}

// An integer given for %s does not make CreateFmt fail. The format stays unexpanded, a note about
// the arguments follows it, and the code suffix still comes last, so a faulty call site cannot
// hide the original error.
TEST(EngineException, MismatchedArgumentsKeepTheRawFormat) {
  const EQBXException e = EQBXException::CreateFmt(10105, "Cannot open file. FileName = %s", {42});
  EXPECT_EQ(e.Message(), "Cannot open file. FileName = %s Arguments are invalid! - Native error: 10105");
}

// Create pads a short code with zeros (02011) and CreateFmt with a blank ( 2011). Five-digit codes
// look the same in both, so this takes a four-digit one.
TEST(EngineException, ShortCodesDifferOnlyInPadding) {
  EXPECT_EQ(EQBXException::Create(2011, "x").Message(), "x - Native error: 02011");
  EXPECT_EQ(EQBXException::CreateFmt(2011, "x", {}).Message(), "x - Native error:  2011");
}

struct FormatCase {
  const char* format;
  // Holds nullopt where FormatMessage must refuse the arguments.
  std::optional<std::string> expected;
  std::vector<FormatArg> args;
};

// An initializer list cannot be built from a vector at run time, hence one call per count. The
// last branch reads args[2], so a row with four arguments would lose its fourth unnoticed.
std::optional<std::string> Apply(const char* format, const std::vector<FormatArg>& args) {
  // FormatMessage takes an initializer list; the table holds up to three arguments.
  switch (args.size()) {
    case 0: return FormatMessage(format, {});
    case 1: return FormatMessage(format, {args[0]});
    case 2: return FormatMessage(format, {args[0], args[1]});
    default: return FormatMessage(format, {args[0], args[1], args[2]});
  }
}

TEST(FormatMessage, ConversionTable) {
  const std::string name = "Players";
  // Some rows need a second look: precision counts digits without the sign (-7 gives -00007), %u
  // shows -1 as a 32-bit unsigned value, %1:s picks an argument by zero-based index, and %*d takes
  // its width, 4, from the argument before the value.
  const std::vector<FormatCase> cases = {
      {"%s", "Players", {name}},
      {"%d", "-42", {-42}},
      {"%.5d", "02011", {2011}},
      {"%.5d", "-00007", {-7}},
      {"%5d", " 2011", {2011}},
      {"%-5d|", "12   |", {12}},
      {"%f", "1.50", {1.5}},
      {"%.3f", "2.000", {2.0}},
      {"%x", "FF", {255}},
      {"%u", "4294967295", {-1}},
      {"%e", "1.00000000000000E+003", {1000.0}},
      {"%g", "0.5", {0.5}},
      {"%n", "1,234,567.50", {1234567.5}},
      {"%.2s", "Pl", {name}},
      {"%8s", "  abcdef", {"abcdef"}},
      {"100%%", "100%", {}},
      {"%1:s %0:s", "b a", {"a", "b"}},
      {"%*d", "   7", {4, 7}},
      {"Table '%s' field %d", "Table 'T' field 3", {"T", 3}},
      // Mismatches: wrong kind, too few, too many, unknown conversion, dangling percent.
      {"%s", std::nullopt, {1}},
      {"%d", std::nullopt, {"text"}},
      {"%d", std::nullopt, {1.0}},
      {"%f", std::nullopt, {1}},
      {"%d %d", std::nullopt, {1}},
      {"%d", std::nullopt, {1, 2}},
      {"%q", std::nullopt, {1}},
      {"50%", std::nullopt, {}},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Apply(c.format, c.args), c.expected) << "format " << c.format;
  }
}

}  // namespace
}  // namespace qbx
