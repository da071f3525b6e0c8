// The moderation's thresholds and banned-word matching.
#include "stats/moderation_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace stats {
namespace {

// Runs TeamKillThreshold and HasBannedWord over tables of cases, with no database or console
// behind them. The first turns the number of players online into a count of team kills: 2 up to
// four players, 3 from five to eight, 4 at nine and at forty, with zero and negative counts given
// the lowest value.
TEST(ModerationRulesTest, TeamKillThresholdFollowsThePlayersOnline) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {-3, 2}, {0, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {40, 4}};
  for (const auto& [online, threshold] : cases) {
    EXPECT_EQ(TeamKillThreshold(online), threshold) << online << " online";
  }
}

struct WordCase {
  const char* name;
  std::vector<std::string> banned;
  std::vector<std::string> chat;
  bool hit;
};

TEST(ModerationRulesTest, BannedWordMatchesWholeWordsIgnoringAsciiCase) {
  const std::vector<WordCase> cases = {
      {"same word", {"darn"}, {"you", "darn", "fool"}, true},
      {"other case", {"DaRn"}, {"dARN"}, true},
      {"comma attached", {"darn"}, {"darn,"}, false},
      {"longer word", {"darn"}, {"darned"}, false},
      {"empty line never matches", {"", "x"}, {"", "y"}, false},
      {"second line", {"heck", "darn"}, {"darn"}, true},
      {"no chat", {"darn"}, {}, false},
      {"non-ASCII letters keep their case", {"\xC3\xA9t\xC3\xA9"}, {"\xC3\x89T\xC3\x89"}, false},
  };
  // A hit needs a whole word: "darned" and "darn," both miss "darn".
  for (const WordCase& c : cases) {
    EXPECT_EQ(HasBannedWord(c.banned, c.chat), c.hit) << c.name;
  }
}

}  // namespace
}  // namespace stats
