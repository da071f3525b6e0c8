// The console line being parsed, split at one separator byte into a table of
// 64 slots of 128 bytes (at most 63 filled, each at most 127 bytes before its
// terminator), and the small text helpers the phrase tests use on tokens.
//
// Slot layout (one slot, 128 bytes):
//   +--------------------------------+----+------------------+
//   | token bytes (0..127)           | 00 | unused (zero)    |
//   +--------------------------------+----+------------------+
//
// A token longer than 127 bytes is cut at 127 bytes, backed off to the last
// whole UTF-8 character; the rest of it is skipped up to the next separator.
// Lines of any length are split (there is no 255-byte work buffer), so a long
// chat line still yields its first 63 words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

class TokenTable {
 public:
  static constexpr int kSlotCount = 64;
  static constexpr int kSlotSize = 128;
  static constexpr int kFilledSlotLimit = 63;  // slots 0..62 are ever filled

  TokenTable() { Clear(); }

  // The token in slot index; the empty string for an empty slot or an index
  // outside 0..63.
  std::string_view Token(int index) const;
  // True when slot index holds exactly text.
  bool Is(int index, std::string_view text) const { return Token(index) == text; }
  // Replaces the token in slot index (cut at 127 bytes on a character boundary).
  // REQUIRES: 0 <= index < 64.
  void SetToken(int index, std::string_view text);
  // Ends the token in slot index before its first c; a token without c stays.
  void CutAt(int index, char c);
  // Removes the last UTF-8 character of the token in slot index, if any.
  void RemoveLastCharacter(int index);
  // Zeroes every slot, whole slots.
  void Clear();

  // Raw slot access for the tokenizer.
  char* Slot(int index) { return slots_[index]; }

 private:
  char slots_[kSlotCount][kSlotSize];  // zero-terminated tokens
};

// Splits line at separator into table, starting with slot 0. Returns 1 when
// the whole line was split, 0 when it stopped at the 63-slot limit.
// REQUIRES: table is empty (ClearTokens), as after every parsed line.
std::int32_t TokenizeLine(TokenTable& table, char separator, std::string_view line);

// Empties every slot of table.
void ClearTokens(TokenTable& table);

// The C library's string-to-long reading (leading blanks, optional sign,
// digits up to the first other byte; 0 without digits), saturated to int32.
std::int32_t DecimalValue(std::string_view text);

// The longest prefix of text of at most max_bytes that does not split a UTF-8
// character.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes);

}  // namespace app
