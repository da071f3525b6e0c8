// Text from outside (the server's console output, files, the operator's
// typing) on its way into a command line for the game server. The server
// reads a command up to its line feed, so a control byte inside a name or a
// message could end the command early, start another one or reach a
// terminal as an escape sequence.
//
// Names printed by the server have their control bytes replaced by a mark
// where they enter, so two names differing only there stay two players and
// a marked name is never taken for another player's; a text with the mark
// cannot address its player on the server. Every command line written to
// the server loses whatever control bytes are left.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// U+FFFD in UTF-8: stands where a name held a control byte.
inline constexpr std::string_view kControlMark = "\xEF\xBF\xBD";

// True for the C0 control bytes (0x00..0x1F) and DEL (0x7F).
bool IsControlByte(char c);
// text with each control byte replaced by kControlMark.
std::string MarkControlBytes(std::string_view text);
// text without its control bytes.
std::string DropControlBytes(std::string_view text);
// True when text holds neither a control byte nor kControlMark, so it stands
// in a command exactly as the server printed it.
bool IsIntactText(std::string_view text);
// One line for the server's console: text without its control bytes (its
// own line feed included), then one line feed.
std::string CommandLine(std::string_view text);

}  // namespace platform
