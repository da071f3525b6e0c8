// The scenario script of the game-server simulator: one directive per line.
// The grammar is described in README.md beside this file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Op {
  kLine,         // line <text>: print text as is
  kEvent,        // event <text>: print the two-token stamp, a blank, then text
  kSleep,        // sleep <ms>: wait, answering commands
  kSplit,        // split <ms> <text>: first half, pause, rest with the line feed
  kLong,         // long <n>: a line of n characters
  kCrlf,         // crlf <text>: text ended by "\r\n"
  kBurst,        // burst <text> | <text> ...: several lines in one write
  kMap,          // map <words>: what net_GetCurrentMapName answers
  kPlayers,      // players APR a,b UFLL c,d: the team listing
  kScores,       // scores APR a=10,b=3 UFLL c=7: the score listing
  kSilentMap,    // silent-map: stop answering net_GetCurrentMapName
  kWaitCommand,  // wait-command <text>: answer commands until text arrives
  kFreeze,       // freeze: stop reading, printing and answering
  kCrash,        // crash <code>: exit with code
  kEnd,          // end: answer commands until standard input closes
};

struct Player {
  std::string name;
  long score = 0;
};

// The two factions of a listing, in the order they are printed.
struct Roster {
  std::vector<Player> apr;
  std::vector<Player> ufll;
};

struct Directive {
  Op op = Op::kEnd;
  std::string text;                // line, event, split, crlf, map, wait-command
  std::vector<std::string> lines;  // burst
  long number = 0;                 // sleep and split milliseconds, long count, crash code
  Roster roster;                   // players, scores
};

// Parses a whole script. Blank lines and lines starting with "#" are skipped.
// On the first bad line returns false with *error naming its number.
bool ParseScript(std::string_view source, std::vector<Directive>* script, std::string* error);

}  // namespace sim
