// Keeps administrator passwords out of what the log window shows and saves.
//
// A player logs in as administrator by saying "sa-pass <password>" in chat,
// so the server prints the password in its console line. The parser needs
// that line as it came; the window and the log files get it with everything
// after "sa-pass" replaced by asterisks.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr char kMaskedPassword[] = "********";

// The line as it may be shown: a chat line (tokens 2, 3 and 5 "Game",
// "message:", "(All):") whose chat begins with the word "sa-pass" keeps
// everything up to that word and its blank, then kMaskedPassword. Any other
// line comes back as it is.
std::string MaskAdminPassword(std::string_view line);

}  // namespace app
