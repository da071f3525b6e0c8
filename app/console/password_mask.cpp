#include "app/console/password_mask.h"

#include <vector>

namespace app {

namespace {

constexpr char kBlank = ' ';
constexpr std::string_view kLoginCommand = "sa-pass";
// Tokens of a chat line: 0 and 1 the stamp, 4 the speaker, 6 the first chat word.
constexpr int kChatWordToken = 6;

struct Token {
  std::string_view text;
  std::size_t end;  // offset just past the token in the line
};

// The first count tokens split at single blanks, as the console parser splits.
std::vector<Token> LeadingTokens(std::string_view line, int count) {
  std::vector<Token> tokens;
  std::size_t start = 0;
  while (static_cast<int>(tokens.size()) < count && start <= line.size()) {
    std::size_t end = line.find(kBlank, start);
    if (end == std::string_view::npos) end = line.size();
    tokens.push_back({line.substr(start, end - start), end});
    if (end == line.size()) break;
    start = end + 1;
  }
  return tokens;
}

}  // namespace

std::string MaskAdminPassword(std::string_view line) {
  const std::vector<Token> tokens = LeadingTokens(line, kChatWordToken + 1);
  const bool login = tokens.size() == static_cast<std::size_t>(kChatWordToken + 1) &&
                     tokens[2].text == "Game" && tokens[3].text == "message:" &&
                     tokens[5].text == "(All):" && tokens[kChatWordToken].text == kLoginCommand;
  if (!login) return std::string(line);
  const std::size_t kept = tokens[kChatWordToken].end;
  if (kept >= line.size()) return std::string(line);  // nothing said after it
  return std::string(line.substr(0, kept + 1)) + kMaskedPassword;
}

}  // namespace app
