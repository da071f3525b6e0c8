// String function nodes: concatenation, case mapping, trimming, LENGTH,
// POSITION and SUBSTRING over UTF-8 and UTF-16 texts.
#include <string>
#include <type_traits>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_functions.h"
#include "platform/casing.h"

namespace qbx {
namespace {

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. Counting and stepping
// by characters both rest on this test.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::int32_t Utf8Length(std::string_view text) {
  std::int32_t count = 0;
  for (char c : text) {
    if (!IsUtf8Continuation(c)) ++count;
  }
  return count;
}

// Byte offset of character n (0-based) of text; text.size() past the end.
std::size_t Utf8Offset(std::string_view text, std::int64_t n) {
  // Each round steps over one lead byte and its continuation bytes, so the offset falls on the
  // start of a character. In "aéb" (four bytes) n = 2 gives 1 after "a" and 3 after "é".
  std::size_t i = 0;
  while (i < text.size() && n > 0) {
    ++i;
    while (i < text.size() && IsUtf8Continuation(text[i])) ++i;
    --n;
  }
  return i;
}

// Copy of at most count characters from the 1-based start (below 1 counts as 1).
template <typename Text>
Text CopyCharacters(const Text& text, std::int64_t start, std::int64_t count) {
  // Raising start does not shorten count: start -2 with count 3 still copies the first three
  // characters.
  if (start < 1) start = 1;
  // A negative count must stop here, since the cast to size_t below would turn it into a huge
  // length.
  if (count <= 0) return Text();
  if constexpr (std::is_same_v<Text, std::string>) {
    const std::size_t from = Utf8Offset(text, start - 1);
    // The second search begins at from, so its offset is relative and has to be added back.
    const std::size_t to = from + Utf8Offset(std::string_view(text).substr(from), count);
    return text.substr(from, to - from);
  } else {
    // substr throws when the start lies beyond the end. The UTF-8 branch needs no such test,
    // because Utf8Offset stops at text.size().
    if (static_cast<std::uint64_t>(start - 1) >= text.size()) return Text();
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
  }
}

template <typename Text>
Text TrimText(const Text& text, bool left, bool right) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // A negative char widens to a very large number, so UTF-8 bytes from 0x80 up are not blanks and
  // no character is cut apart.
  auto blank = [](auto c) { return static_cast<std::uint32_t>(c) <= 32; };
  if (left) {
    while (begin < end && blank(text[begin])) ++begin;
  }
  if (right) {
    while (end > begin && blank(text[end - 1])) --end;
  }
  return text.substr(begin, end - begin);
}

// The value as a text: unchanged when it is one, else converted to a
// single-byte string.
void TakeAsText(TQBXVariant& result, const TQBXVariant& value) {
  // A NULL text keeps its own string type, so a wide NULL stays wide; a NULL of another type
  // becomes a single-byte NULL.
  if (value.IsNull()) {
    result.Clear(value.IsString() ? value.DataType() : BaseFieldType{kBaseString});
    return;
  }
  result.Assign(value, true);
  if (!result.IsString()) result.ConvertTo(kBaseString);
}

std::int32_t TextLength(const TQBXVariant& value) {
  // NULL counts as length 0, so LENGTH answers 0 for it and not NULL.
  if (value.IsNull()) return 0;
  if (value.IsWide()) return static_cast<std::int32_t>(value.GetAsWideString().size());
  if (value.IsString()) return Utf8Length(value.GetAsString());
  // The conversion needs a variant of its own, since value is the operand's result and must not
  // change.
  TQBXVariant text(kBaseString);
  text.Assign(value, true);
  text.ConvertTo(kBaseString);
  return Utf8Length(text.GetAsString());
}

}  // namespace

TQBXExprNodeStringFunction::TQBXExprNodeStringFunction(std::uint8_t op) : TQBXExprNode(op) {}

TQBXVariant& TQBXExprNodeStringFunction::Evaluate() {
  switch (operator_) {
    case kOpLength:
      result_.SetAsInteger(TextLength(operands_[0]->Evaluate()));
      return result_;
    case kOpPosition: {
      result_.Clear(kBaseInt32);
      // Zero is the answer for a NULL operand and for a needle that is not found; only a match
      // overwrites it.
      result_.SetAsInteger(0);
      TQBXVariant needle;
      TakeAsText(needle, operands_[0]->Evaluate());
      TQBXVariant haystack;
      TakeAsText(haystack, operands_[1]->Evaluate());
      if (needle.IsNull() || haystack.IsNull()) return result_;
      // One wide text is enough to compare both as UTF-16, and the position then counts UTF-16
      // units.
      if (needle.IsWide() || haystack.IsWide()) {
        const std::u16string in = haystack.GetAsWideString();
        const std::size_t at = in.find(needle.GetAsWideString());
        if (at != std::u16string::npos) result_.SetAsInteger(static_cast<std::int32_t>(at) + 1);
      } else {
        const std::string in = haystack.GetAsString();
        const std::size_t at = in.find(needle.GetAsString());
        if (at != std::string::npos) {
          // find gives a byte offset, so the characters before it are counted. For "b" in "aéb"
          // the offset is 3, the two characters before it give 2, and the answer is 3.
          result_.SetAsInteger(Utf8Length(std::string_view(in).substr(0, at)) + 1);
        }
      }
      return result_;
    }
    case kOpConcat:
    case kOpUpper:
    case kOpLower:
    case kOpTrim:
    case kOpLTrim:
    case kOpRTrim:
    case kOpSubstring:
      break;
    default:
      throw EQBXException::CreateFmt(30131, "Unknown operator: '%s'",
                                     {OperatorCodeToText(operator_)});
  }
  TakeAsText(result_, operands_[0]->Evaluate());
  if (operator_ == kOpConcat) {
    // The first operand sets the type that the others are added to. Concatenation returns before
    // the NULL test below, so a NULL operand is left to Add.
    for (std::size_t i = 1; i < operands_.size(); ++i) result_.Add(operands_[i]->Evaluate());
    return result_;
  }
  // A NULL text ends here, before the start and length of SUBSTRING are evaluated, so a NULL among
  // those raises no error in that case.
  if (result_.IsNull()) return result_;
  const bool wide = result_.IsWide();
  if (operator_ == kOpSubstring) {
    const std::int64_t start = operands_[1]->Evaluate().GetAsInteger();
    // Without a length the count is that of the whole text, which reaches the end from any start.
    const std::int64_t count = operands_.size() > 2 ? operands_[2]->Evaluate().GetAsInteger()
                                                    : TextLength(result_);
    if (wide) {
      result_.SetAsWideString(CopyCharacters(result_.GetAsWideString(), start, count));
    } else {
      result_.SetAsString(CopyCharacters(result_.GetAsString(), start, count));
    }
    return result_;
  }
  // Both flags are false for UPPER and LOWER, which do not use them.
  const bool left = operator_ == kOpTrim || operator_ == kOpLTrim;
  const bool right = operator_ == kOpTrim || operator_ == kOpRTrim;
  if (wide) {
    const std::u16string text = result_.GetAsWideString();
    if (operator_ == kOpUpper) {
      result_.SetAsWideString(platform::UpperUtf16(text));
    } else if (operator_ == kOpLower) {
      result_.SetAsWideString(platform::LowerUtf16(text));
    } else {
      result_.SetAsWideString(TrimText(text, left, right));
    }
  } else {
    const std::string text = result_.GetAsString();
    if (operator_ == kOpUpper) {
      result_.SetAsString(platform::UpperUtf8(text));
    } else if (operator_ == kOpLower) {
      result_.SetAsString(platform::LowerUtf8(text));
    } else {
      result_.SetAsString(TrimText(text, left, right));
    }
  }
  return result_;
}

AdvancedFieldType TQBXExprNodeStringFunction::GetDataType() {
  if (operator_ == kOpLength || operator_ == kOpPosition) return kAdvInteger;
  return TQBXExprNode::GetDataType();
}

std::int32_t TQBXExprNodeStringFunction::GetDataSize() {
  switch (operator_) {
    case kOpConcat: {
      // The sum is kept in 64 bits and capped afterwards: two operands of 2000000000 give
      // 4000000000, which is returned as INT32_MAX and does not wrap to a negative size.
      std::int64_t total = 0;
      for (auto& operand : operands_) total += operand->GetDataSize();
      return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
    }
    case kOpUpper:
    case kOpLower:
    case kOpTrim:
    case kOpLTrim:
    case kOpRTrim:
    case kOpSubstring:
      return operands_[0]->GetDataSize();
    default:
      return 0;
  }
}

}  // namespace qbx
