// Which texts may stand in a command line to the game server, and what is
// left of the others.
#include "platform/console_text.h"

#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Made a std::string so that the table can join it to literals with +.
const std::string kMark(kControlMark);

// Bytes below the space and 0x7F count as control bytes, the tab among them. Bytes above 0x7F
// stay, so UTF-8 names pass unchanged. The NUL case gives its length because a plain literal would
// end at the NUL.
TEST(ConsoleTextTest, ControlBytesAreMarkedOrDroppedAndEverythingElseKept) {
  const struct {
    std::string text;
    std::string marked;
    std::string dropped;
  } cases[] = {
      {"", "", ""},
      {"O'Neil \"x\" ; net_EndMatch", "O'Neil \"x\" ; net_EndMatch", "O'Neil \"x\" ; net_EndMatch"},
      {"[Clan]*%?", "[Clan]*%?", "[Clan]*%?"},
      {"J\xC3\xBCrgen", "J\xC3\xBCrgen", "J\xC3\xBCrgen"},
      {"Evil\rquit", "Evil" + kMark + "quit", "Evilquit"},
      {"a\nb", "a" + kMark + "b", "ab"},
      {"tab\there", "tab" + kMark + "here", "tabhere"},
      {"Esc\x1B[2J", "Esc" + kMark + "[2J", "Esc[2J"},
      {"del\x7F", "del" + kMark, "del"},
      {"\x01x", kMark + "x", "x"},
      {std::string("nul\0x", 5), "nul" + kMark + "x", "nulx"},
      {"\x1F ~", kMark + " ~", " ~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MarkControlBytes(c.text), c.marked);
    EXPECT_EQ(DropControlBytes(c.text), c.dropped);
    EXPECT_EQ(IsIntactText(c.text), c.text == c.dropped);
    // A text that had to be marked does not pass as intact afterwards, so the mark itself must
    // make IsIntactText fail.
    EXPECT_FALSE(IsIntactText(c.marked) && c.marked != c.text);
    EXPECT_EQ(CommandLine(c.text), c.dropped + "\n");
  }
}

TEST(ConsoleTextTest, ACommandLineEndsWithExactlyOneLineFeed) {
  EXPECT_EQ(CommandLine("say hi\n"), "say hi\n");
  EXPECT_EQ(CommandLine("say hi"), "say hi\n");
  EXPECT_EQ(CommandLine("say a\rquit\n"), "say aquit\n");
  // The inner line feed is dropped like any other control byte, so what followed it cannot become
  // a command of its own.
  EXPECT_EQ(CommandLine("net_KickClient x\nquit\n"), "net_KickClient xquit\n");
}

}  // namespace
}  // namespace platform
