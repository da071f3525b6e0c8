// The "[...]" references inside a text object's text, compiled once per
// preparation and evaluated for every band printed.
//
//   [Line#]             the data band's line number, from 1
//   [Date]              the date of the preparation
//   [Page#]             the page number, from 1
//   [Players."Kills"]   a field of the dataset named Players
//   [Players.Kills]     the same without quotes
//   [Kills]             a field of the band's own dataset
//
// A "[" without its "]" is literal text.
#pragma once

#include <string>
#include <vector>

#include "report/report_preparer.h"

namespace host {
class TField;
}

namespace report {

struct TextPart {
  enum class Kind { kLiteral, kLine, kDate, kPage, kField };
  Kind kind = Kind::kLiteral;
  std::string literal;
  host::TField* field = nullptr;  // kField: borrowed from its open dataset
};

struct CompiledText {
  std::vector<TextPart> parts;
};

struct TextContext {
  int line = 0;
  int page = 1;
  const std::string* date = nullptr;
};

struct EvaluatedText {
  std::string text;
  bool numeric = false;  // the whole text is one number
  double number = 0;
};

// Compiles text; false with *error naming an unknown reference, dataset or field.
bool CompileText(const std::string& text, const std::string& band_dataset,
                 const DatasetMap& datasets, CompiledText* result, std::string* error);

// The text for the datasets' current records. Numeric field values and the
// line number go through number_format when it is not empty.
EvaluatedText EvaluateText(const CompiledText& text, const std::string& number_format,
                           const TextContext& context);

}  // namespace report
