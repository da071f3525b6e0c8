/*
 * Moves text between fixed-size field buffers and strings, and converts between UTF-8 and UTF-16.
 * The narrow field's typed reads all start from AsString, so a text supplied by the dataset takes
 * precedence over the stored bytes there too; its setters all end in SetAsString, which fits the
 * text to Size before SetData. The wide field keeps UTF-16 units in its buffer and converts only
 * where UTF-8 is asked for or given. Number, boolean and date reads take empty text as zero or
 * false and hand text they cannot parse to ConvertError.
 */
#include "dataset_base/text_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dataset_base/dataset.h"
#include "platform/casing.h"
#include "platform/format_settings.h"

namespace host {

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that cannot
    // start a sequence, such as a stray continuation byte.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
                                 : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // Checking the length first keeps the loop below from reading past the end when the text stops
    // inside a sequence.
    bool ok = extra >= 0 && i + extra < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out.push_back(u'\uFFFD');
      // Only one byte is skipped, so decoding picks up again at the next possible lead byte: a
      // text ending in E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits 0x3D give
      // D83D and lower bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // The increment consumes the low surrogate, so the loop does not see it again. D83D DE00
      // becomes 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      // A surrogate without its partner has no UTF-8 form and is replaced.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte dropped, and it exists because the text is longer than max_bytes.
  // Cutting 61 C3 A9 to 2 bytes finds A9 there, steps back to C3 and keeps only 61.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut code point.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string TStringField::AsString() const {
  std::string text;
  TDataSet* dataset = DataSet();
  const std::size_t most = static_cast<std::size_t>(std::max(Size(), 0));
  // The dataset may supply the text itself, with Size passed as the limit; only when it declines
  // is the field's buffer read.
  if (dataset != nullptr && dataset->GetFieldText(const_cast<TStringField*>(this), most, text)) {
    return text;
  }
  // Read once per value shown: a text of a usual size is read on the stack.
  constexpr std::size_t kOnStack = 256;
  // One byte more than DataSize, so a Size of up to 254 still fits the stack buffer.
  const auto size = static_cast<std::size_t>(std::max(DataSize(), 0)) + 1;
  char small[kOnStack];
  std::vector<char> large;
  char* data = small;
  if (size > kOnStack) {
    large.resize(size);
    data = large.data();
  }
  // Bytes that GetData leaves unwritten then read as terminators.
  std::memset(data, 0, size);
  // One named result on every path, so it is built in place.
  text.clear();
  if (GetData(data)) text.assign(data, strnlen(data, static_cast<std::size_t>(Size())));
  return text;
}

std::int32_t TStringField::AsInteger() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  const auto parsed = platform::ParseInt32(text);
  // The dereference below relies on ConvertError not returning.
  if (!parsed) ConvertError(text);
  return *parsed;
}

std::int64_t TStringField::AsLargeInt() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  const auto parsed = platform::ParseInt64(text);
  if (!parsed) ConvertError(text);
  return *parsed;
}

double TStringField::AsFloat() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  const auto parsed = platform::ParseFloat(text);
  if (!parsed) ConvertError(text);
  return static_cast<double>(*parsed);
}

bool TStringField::AsBoolean() const {
  // Both sides are upper-cased, so the configured words and the single letters match in any case.
  const std::string text = platform::UpperUtf8(AsString());
  if (text.empty()) return false;
  const auto& settings = platform::CurrentFormatSettings();
  if (text == platform::UpperUtf8(settings.true_word) || text == "T" || text == "Y") return true;
  if (text == platform::UpperUtf8(settings.false_word) || text == "F" || text == "N") return false;
  // The text is fetched again so that the error shows it as stored, not upper-cased.
  ConvertError(AsString());
}

TDateTime TStringField::AsDateTime() const {
  const std::string text = AsString();
  if (text.empty()) return 0;
  const auto parsed = TextToDateTime(text, platform::CurrentFormatSettings());
  if (!parsed) ConvertError(text);
  return *parsed;
}

Variant TStringField::AsVariant() const {
  // Keeps Null apart from an empty string, which AsString alone cannot do.
  return IsNull() ? Variant::Null() : Variant(AsString());
}

void TStringField::SetAsString(const std::string& value) {
  // DataSize is Size + 1 and the buffer starts zeroed, so a text that fills Size still ends in a
  // zero byte.
  std::vector<char> data(DataSize(), '\0');
  const std::string_view cut = CutUtf8(value, static_cast<std::size_t>(Size()));
  std::memcpy(data.data(), cut.data(), cut.size());
  SetData(data.data());
}

void TStringField::SetAsFloat(double value) {
  SetAsString(platform::FormatFloatGeneral(value, 15,
                                           platform::CurrentFormatSettings().decimal_separator));
}

void TStringField::SetAsBoolean(bool value) {
  const auto& settings = platform::CurrentFormatSettings();
  SetAsString(value ? settings.true_word : settings.false_word);
}

void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateTimeToText(value, platform::CurrentFormatSettings()));
}

std::u16string TWideStringField::AsWideString() const {
  // Counted in char16_t units, not bytes; this holds more than the (Size + 1) * 2 bytes of
  // DataSize.
  std::vector<char16_t> data(Size() + 2, u'\0');
  if (!GetData(data.data())) return std::u16string();
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(Size()) && data[length] != u'\0') ++length;
  return std::u16string(data.data(), length);
}

void TWideStringField::SetAsWideString(const std::u16string& value) {
  std::vector<char16_t> data(Size() + 1, u'\0');
  // With Size 2, the letter a followed by D83D DE00 is first cut after D83D; the check below then
  // drops that half and stores just the letter.
  std::size_t length = std::min(value.size(), static_cast<std::size_t>(Size()));
  // Never keep half of a surrogate pair.
  if (length > 0 && length < value.size() && value[length - 1] >= 0xD800 &&
      value[length - 1] < 0xDC00) {
    --length;
  }
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length), data.begin());
  SetData(data.data());
}

std::string TWideStringField::AsString() const { return Utf16ToUtf8(AsWideString()); }

Variant TWideStringField::AsVariant() const {
  // The variant carries the UTF-16 text itself, not the UTF-8 form that AsString gives.
  return IsNull() ? Variant::Null() : Variant(AsWideString());
}

void TWideStringField::SetAsString(const std::string& value) {
  SetAsWideString(Utf8ToUtf16(value));
}

}  // namespace host
