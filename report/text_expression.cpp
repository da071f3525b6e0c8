// Compiling and evaluating a text object's references.
#include "report/text_expression.h"

#include "dataset_base/dataset.h"
#include "dataset_base/field.h"
#include "report/number_format.h"

namespace report {
namespace {

// Decides which fields EvaluateText passes through the number format and may report as a number; a
// type not listed is treated as plain text.
bool IsNumericType(host::TFieldType type) {
  switch (type) {
    case host::ftSmallint:
    case host::ftInteger:
    case host::ftWord:
    case host::ftFloat:
    case host::ftCurrency:
    case host::ftBCD:
    case host::ftAutoInc:
    case host::ftLargeint:
      return true;
    default:
      return false;
  }
}

// Removes one enclosing pair of quotes. The size check keeps a lone quote, which is both front and
// back, from being taken for a pair.
std::string Unquote(const std::string& name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    return name.substr(1, name.size() - 2);
  }
  return name;
}

// The three built-in names are tested first, so they win over fields of the same name in the
// band's dataset; such a field is still reached with its dataset in front, as in [Players.Date].
bool CompileReference(const std::string& reference, const std::string& band_dataset,
                      const DatasetMap& datasets, TextPart* part, std::string* error) {
  if (reference == "Line#") {
    part->kind = TextPart::Kind::kLine;
    return true;
  }
  if (reference == "Date") {
    part->kind = TextPart::Kind::kDate;
    return true;
  }
  if (reference == "Page#") {
    part->kind = TextPart::Kind::kPage;
    return true;
  }
  std::string dataset_name = band_dataset;
  std::string field_name = reference;
  // Only the first dot separates, so a field name may contain dots itself: Players."A.B" gives the
  // dataset Players and the field A.B.
  const std::size_t dot = reference.find('.');
  if (dot != std::string::npos) {
    dataset_name = reference.substr(0, dot);
    field_name = Unquote(reference.substr(dot + 1));
  }
  if (dataset_name.empty()) {
    *error = "[" + reference + "] names no dataset";
    return false;
  }
  auto found = datasets.find(dataset_name);
  if (found == datasets.end() || found->second == nullptr) {
    *error = "[" + reference + "]: there is no dataset \"" + dataset_name + "\"";
    return false;
  }
  if (!found->second->Active()) {
    *error = "[" + reference + "]: the dataset \"" + dataset_name + "\" is not open";
    return false;
  }
  host::TField* field = found->second->FindField(field_name);
  if (field == nullptr) {
    *error = "[" + reference + "]: the dataset \"" + dataset_name + "\" has no field \"" +
             field_name + "\"";
    return false;
  }
  part->kind = TextPart::Kind::kField;
  // The pointer is borrowed, so the compiled text may be evaluated only while the dataset keeps
  // its fields.
  part->field = field;
  return true;
}

}  // namespace

// Cuts the text into literal and reference parts. In "Kills: [Kills]!" the brackets stand at 7 and
// 13: the literal "Kills: " comes first, then the reference Kills, and the scan goes on at 14 with
// "!". *result is replaced only when every reference compiles.
bool CompileText(const std::string& text, const std::string& band_dataset,
                 const DatasetMap& datasets, CompiledText* result, std::string* error) {
  CompiledText compiled;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('[', at);
    // With no "[" left, close becomes npos too, so one test covers both a missing "[" and one that
    // is never closed; the rest is then literal.
    const std::size_t close = open == std::string::npos ? open : text.find(']', open);
    if (close == std::string::npos) {
      compiled.parts.push_back({TextPart::Kind::kLiteral, text.substr(at), nullptr});
      break;
    }
    if (open > at) compiled.parts.push_back({TextPart::Kind::kLiteral, text.substr(at, open - at), nullptr});
    TextPart part;
    if (!CompileReference(text.substr(open + 1, close - open - 1), band_dataset, datasets, &part,
                          error)) {
      return false;
    }
    compiled.parts.push_back(part);
    at = close + 1;
  }
  *result = std::move(compiled);
  return true;
}

EvaluatedText EvaluateText(const CompiledText& text, const std::string& number_format,
                           const TextContext& context) {
  EvaluatedText result;
  int numbers = 0;
  bool other_text = false;
  // Keeps the unformatted value beside the text, so number does not lose the digits that
  // formatting drops. With several numbers the last one stays, which is harmless as numeric is
  // then false.
  auto number = [&](double value, const std::string& plain) {
    ++numbers;
    result.number = value;
    result.text += number_format.empty() ? plain : FormatNumber(value, number_format);
  };
  for (const TextPart& part : text.parts) {
    switch (part.kind) {
      case TextPart::Kind::kLiteral:
        result.text += part.literal;
        other_text = true;
        break;
      case TextPart::Kind::kLine:
        number(context.line, std::to_string(context.line));
        break;
      case TextPart::Kind::kPage:
        // The page number is added as text: it skips the number format and keeps the result from
        // being numeric.
        result.text += std::to_string(context.page);
        other_text = true;
        break;
      case TextPart::Kind::kDate:
        if (context.date != nullptr) result.text += *context.date;
        other_text = true;
        break;
      case TextPart::Kind::kField:
        // A null field adds nothing but still counts as other text, so a lone null reference gives
        // an empty, non-numeric result instead of a number 0.
        if (part.field->IsNull()) {
          other_text = true;
        } else if (IsNumericType(part.field->DataType())) {
          number(part.field->AsFloat(), part.field->AsString());
        } else {
          result.text += part.field->AsString();
          other_text = true;
        }
        break;
    }
  }
  // True for "[Line#]" alone, false for "No. [Line#]" or for two numbers side by side, where
  // number would not stand for the whole text.
  result.numeric = numbers == 1 && !other_text;
  return result;
}

}  // namespace report
