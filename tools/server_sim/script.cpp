// Parser of the simulator's scenario scripts: a directive word, one blank,
// then the directive's argument taken as is.
#include "script.h"

#include <charconv>
#include <map>

namespace sim {
namespace {

// Turns script text into directives, stopping at the first line it cannot accept. ParseScript cuts
// the text into lines, looks the first word up in kWords and checks the argument by the rule of
// that directive, using ParseNumber for ranges and ParseRoster, which calls ParsePlayers, for the
// two factions. The helpers work on views into the source and report failure as false; ParseScript
// alone words the error. Directives from lines before the bad one stay in *script.
bool ParseNumber(std::string_view text, long low, long high, long* value) {
  if (text.empty()) return false;
  // from_chars takes no leading blank or plus sign and reports overflow; the end check below
  // refuses trailing text, as in "12x".
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value >= low && *value <= high;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// separator must not be empty, or the loop would never advance.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

// "a,b" or "a=10,b=3" into players; "-" is an empty faction.
bool ParsePlayers(std::string_view list, bool with_scores, std::vector<Player>* players) {
  if (list == "-") return true;
  for (std::string_view item : Split(list, ",")) {
    Player player;
    std::size_t equals = item.find('=');
    if (with_scores) {
      if (equals == std::string_view::npos ||
          !ParseNumber(item.substr(equals + 1), -1000000, 1000000, &player.score)) {
        return false;
      }
      item = item.substr(0, equals);
    } else if (equals != std::string_view::npos) {
      return false;
    }
    // Refuses "a,,b" and, with scores, "=5", whose name is empty once the score is cut off.
    if (item.empty()) return false;
    player.name = std::string(item);
    players->push_back(std::move(player));
  }
  return true;
}

// "APR <list> UFLL <list>"; either list may be left out or given as "-".
bool ParseRoster(std::string_view argument, bool with_scores, Roster* roster) {
  std::vector<std::string_view> words;
  for (std::string_view word : Split(argument, " ")) {
    if (!word.empty()) words.push_back(word);
  }
  std::size_t at = 0;
  auto faction = [&](std::string_view tag, std::vector<Player>* players) {
    if (at >= words.size() || words[at] != tag) return false;
    ++at;
    // The next tag in place of a list means an empty faction: "APR UFLL c" leaves apr empty and
    // puts c in ufll.
    if (at < words.size() && words[at] != "UFLL") {
      if (!ParsePlayers(words[at], with_scores, players)) return false;
      ++at;
    }
    return true;
  };
  // Both tags must be present in this order, and a leftover word, as in "APR a UFLL b c", fails
  // the line.
  return faction("APR", &roster->apr) && faction("UFLL", &roster->ufll) && at == words.size();
}

}  // namespace

bool ParseScript(std::string_view source, std::vector<Directive>* script, std::string* error) {
  static const std::map<std::string_view, Op, std::less<>> kWords = {
      {"line", Op::kLine},       {"event", Op::kEvent},
      {"sleep", Op::kSleep},     {"split", Op::kSplit},
      {"long", Op::kLong},       {"crlf", Op::kCrlf},
      {"burst", Op::kBurst},     {"map", Op::kMap},
      {"players", Op::kPlayers}, {"scores", Op::kScores},
      {"silent-map", Op::kSilentMap}, {"wait-command", Op::kWaitCommand},
      {"freeze", Op::kFreeze},   {"crash", Op::kCrash},
      {"end", Op::kEnd},
  };
  int number = 0;
  for (std::string_view line : Split(source, "\n")) {
    // Counted before the skips, so the number in an error is the line's place in the source.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::size_t blank = line.find(' ');
    std::string_view word = line.substr(0, blank);
    // Only the first blank separates: "line  a" keeps one blank before a, while "sleep  5" fails
    // because ParseNumber gets " 5".
    std::string_view argument = blank == std::string_view::npos ? "" : line.substr(blank + 1);
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why + ": " + std::string(line);
      return false;
    };

    auto found = kWords.find(word);
    if (found == kWords.end()) return fail("unknown directive");
    Directive directive;
    directive.op = found->second;
    switch (directive.op) {
      case Op::kLine:
      case Op::kEvent:
      case Op::kCrlf:
      case Op::kMap:
        directive.text = std::string(argument);
        break;
      case Op::kWaitCommand:
        // An empty awaited command counts as none in Simulator::HandleCommand, so the wait could
        // end only when standard input closes.
        if (argument.empty()) return fail("wait-command needs a command");
        directive.text = std::string(argument);
        break;
      case Op::kSleep:
        if (!ParseNumber(argument, 0, 86400000, &directive.number)) return fail("bad milliseconds");
        break;
      case Op::kSplit: {
        std::size_t space = argument.find(' ');
        if (space == std::string_view::npos ||
            !ParseNumber(argument.substr(0, space), 0, 86400000, &directive.number)) {
          return fail("split needs milliseconds and a text");
        }
        directive.text = std::string(argument.substr(space + 1));
        break;
      }
      case Op::kLong:
        if (!ParseNumber(argument, 0, 16 * 1024 * 1024, &directive.number)) return fail("bad length");
        break;
      case Op::kCrash:
        if (!ParseNumber(argument, 0, 255, &directive.number)) return fail("exit code 0..255 expected");
        break;
      case Op::kBurst:
        // The blanks belong to the separator: "a | b" is two lines, "a|b" is one.
        for (std::string_view part : Split(argument, " | ")) directive.lines.emplace_back(part);
        break;
      case Op::kPlayers:
      case Op::kScores:
        if (!ParseRoster(argument, directive.op == Op::kScores, &directive.roster)) {
          return fail(directive.op == Op::kScores ? "expected: scores APR a=1,b=2 UFLL c=3"
                                                  : "expected: players APR a,b UFLL c,d");
        }
        break;
      case Op::kSilentMap:
      case Op::kFreeze:
      case Op::kEnd:
        if (!argument.empty()) return fail("takes no argument");
        break;
    }
    script->push_back(std::move(directive));
  }
  return true;
}

}  // namespace sim
