// Splitting console lines into the token table and reading tokens back.
#include "app/console/token_table.h"

#include <climits>
#include <cstring>

namespace app {

namespace {

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence a lead byte announces; 1 for anything else.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back off over continuation bytes to the lead byte of the last character
  // that starts inside the limit, then keep it only when it ends inside too.
  std::size_t lead = end;
  while (lead > 0 && IsContinuationByte(static_cast<unsigned char>(text[lead - 1]))) --lead;
  if (lead > 0) {
    unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    if (c >= 0xC0 && (lead - 1) + SequenceLength(c) > end) end = lead - 1;
  }
  return text.substr(0, end);
}

std::string_view TokenTable::Token(int index) const {
  if (index < 0 || index >= kSlotCount) return {};
  return std::string_view(slots_[index], strnlen(slots_[index], kSlotSize));
}

void TokenTable::SetToken(int index, std::string_view text) {
  std::string_view kept = Utf8Prefix(text, kSlotSize - 1);
  std::memset(slots_[index], 0, kSlotSize);
  std::memcpy(slots_[index], kept.data(), kept.size());
}

void TokenTable::CutAt(int index, char c) {
  if (index < 0 || index >= kSlotCount) return;
  std::string_view token = Token(index);
  std::size_t at = token.find(c);
  if (at != std::string_view::npos) std::memset(slots_[index] + at, 0, kSlotSize - at);
}

void TokenTable::RemoveLastCharacter(int index) {
  if (index < 0 || index >= kSlotCount) return;
  std::string_view token = Token(index);
  if (token.empty()) return;
  std::size_t start = token.size() - 1;
  while (start > 0 && IsContinuationByte(static_cast<unsigned char>(token[start]))) --start;
  std::memset(slots_[index] + start, 0, kSlotSize - start);
}

void TokenTable::Clear() { std::memset(slots_, 0, sizeof(slots_)); }

std::int32_t TokenizeLine(TokenTable& table, char separator, std::string_view line) {
  int slot = 0;
  std::size_t column = 0;
  bool overflowed = false;  // the current token passed 127 bytes
  auto finish_token = [&]() {
    char* text = table.Slot(slot);
    if (overflowed) {
      std::string_view kept = Utf8Prefix(std::string_view(text, column + 1), column);
      // column bytes were stored; one more byte existed, so the last stored
      // character may be incomplete: keep only whole characters.
      std::memset(text + kept.size(), 0, TokenTable::kSlotSize - kept.size());
    } else {
      text[column] = '\0';
    }
  };
  for (char c : line) {
    if (slot > TokenTable::kFilledSlotLimit - 1) return 0;
    if (c == separator) {
      finish_token();
      ++slot;
      column = 0;
      overflowed = false;
    } else if (column < TokenTable::kSlotSize - 1) {
      table.Slot(slot)[column++] = c;
    } else {
      overflowed = true;
    }
  }
  if (slot <= TokenTable::kFilledSlotLimit - 1) finish_token();
  return 1;
}

void ClearTokens(TokenTable& table) { table.Clear(); }

std::int32_t DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a magnitude and saturate at the int32 range, as a 32-bit
  // strtol does.
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > static_cast<std::int64_t>(INT32_MAX) + 1) magnitude = static_cast<std::int64_t>(INT32_MAX) + 1;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace app
