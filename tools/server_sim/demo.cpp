// The demo builds each match as a short script and plays it through the same
// directives a scenario uses, so the demo's lines are the scenario's lines.
#include "demo.h"

#include <algorithm>
#include <random>
#include <vector>

namespace sim {
namespace {

// Builds an endless run of made-up matches and has the simulator carry it out. Run queues the
// start-up lines and the first players, then repeats two steps: Match appends one whole match to
// script_, and Execute plays the queue directive by directive until one returns an exit code.
// Lines, pauses, listings and map changes all go through script_, so their order there is their
// order on the console. online_ runs ahead: it holds the end state of a match before that match's
// first line is printed.
const char* const kNames[] = {"Alice", "Bob", "Carol", "Dave", "Erin", "Frank", "Grace", "Heidi"};
// Maps of the game's list, as the demo configuration selects them.
const char* const kMaps[] = {"mp_01_dirtywork", "mp_02_lastbastion", "mp_07_riotcontrol", "mp_11_torvane"};
const char* const kChat[] = {"gg", "pc-wkill", "pc-stats", "nice shot", "pc-wstats", "lag?"};

struct Online {
  std::string name;
  int peer_id = 0;
  bool apr = true;
  long kills = 0;
};

class Demo {
 public:
  Demo(Simulator& simulator, std::chrono::milliseconds pace)
      : simulator_(simulator), pace_(pace), random_(std::random_device{}()) {}

  int Run(const std::string& config_path) {
    Event("Torvane dedicated server (simulator) starting");
    Event("Reading configuration " + (config_path.empty() ? std::string("(none)") : config_path));
    Event("Type = E_SESSION_TYPE_ONLINE");
    Directive map;
    map.op = Op::kMap;
    map.text = kMaps[0];
    script_.push_back(map);
    for (int i = 0; i < 4; ++i) Connect();
    for (;;) {
      Match();
      for (const Directive& directive : script_) {
        // Of the directives queued here only a pause can end the run: it reads standard input and
        // yields 0 when that has closed.
        if (auto code = simulator_.Execute(directive)) return *code;
      }
      script_.clear();
    }
  }

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  void Event(const std::string& text) {
    Directive event;
    event.op = Op::kEvent;
    event.text = text;
    script_.push_back(std::move(event));
    Directive pause;
    pause.op = Op::kSleep;
    // Half the pace plus a random part below one pace keeps the mean near pace: 2000 gives 1000 to
    // 2999 ms. The max keeps Pick's count at 1 for a pace of 0, which gives no pause.
    pause.number = pace_.count() / 2 + Pick(static_cast<int>(std::max<long long>(1, pace_.count())));
    script_.push_back(pause);
  }

  void Connect() {
    std::vector<std::string> free;
    for (const char* name : kNames) {
      if (std::none_of(online_.begin(), online_.end(), [&](const Online& o) { return o.name == name; })) {
        free.emplace_back(name);
      }
    }
    if (free.empty()) return;
    Online player;
    player.name = free[Pick(static_cast<int>(free.size()))];
    player.peer_id = ++last_peer_id_;
    // Joins APR unless it already has more than half of the players. With nobody online that is
    // APR; with one, 2 <= 1 fails and gives UFLL; at one each, APR again. The first four end up
    // two and two.
    player.apr = std::count_if(online_.begin(), online_.end(), [](const Online& o) { return o.apr; }) * 2 <=
                 static_cast<long>(online_.size());
    const std::string id = std::to_string(player.peer_id);
    Event("SessionManager accepting new connection from 10.0.0." + id + ":" + std::to_string(27000 + player.peer_id));
    Event("Client joined account 7656119" + id + ", with PeerId: " + id + " Seq: " + id + ", name " + player.name);
    Event("Game message: " + player.name + " connected to the server.");
    online_.push_back(player);
    Event("Game message: " + player.name + " joined the match.");
  }

  void Disconnect() {
    // Two players must stay, so that Match has someone to pick and a kill can have a victim other
    // than its actor.
    if (online_.size() <= 2) return;
    auto leaving = online_.begin() + Pick(static_cast<int>(online_.size()));
    // Queued before the erase, which invalidates leaving.
    Event("Game message: " + leaving->name + " disconnected from the server.");
    online_.erase(leaving);
  }

  Roster MakeRoster(bool with_scores) const {
    Roster roster;
    for (const Online& player : online_) {
      Player entry{player.name, with_scores ? player.kills : 0};
      (player.apr ? roster.apr : roster.ufll).push_back(entry);
    }
    return roster;
  }

  void SetRoster(Op op) {
    Directive directive;
    directive.op = op;
    directive.roster = MakeRoster(op == Op::kScores);
    script_.push_back(std::move(directive));
  }

  void Match() {
    for (Online& player : online_) player.kills = 0;
    SetRoster(Op::kPlayers);
    Event("Game message: Match started!");
    const int events = 8 + Pick(6);
    for (int i = 0; i < events; ++i) {
      Online& actor = online_[Pick(static_cast<int>(online_.size()))];
      int kind = Pick(10);
      if (kind < 6) {
        Online* victim = &online_[Pick(static_cast<int>(online_.size()))];
        // Names are unique online, so this is the actor itself; the round passes without a line.
        if (victim->name == actor.name) continue;
        ++actor.kills;
        Event("Game message: " + actor.name + " killed " + victim->name + ".");
      } else if (kind < 8) {
        Event("Game message: " + actor.name + " (All): " + kChat[Pick(std::size(kChat))]);
      } else if (kind < 9) {
        Event("Game message: " + actor.name + " committed suicide.");
      } else {
        int yes = Pick(4), no = Pick(4);
        Event("Game message: " + actor.name + " wants to skip map. Yes: " + std::to_string(yes) +
              " No: " + std::to_string(no));
      }
    }
    SetRoster(Op::kScores);
    Event("Game message: Match ended!");
    Event("Game message: Entering lobby!");
    Directive map;
    map.op = Op::kMap;
    // Run set entry 0, so the first match ends on entry 1; after the fourth, 4 % 4 = 0 starts the
    // list over.
    map.text = kMaps[++map_index_ % std::size(kMaps)];
    script_.push_back(map);
    // Leaving comes first, so a freed name can return at once under a new peer id.
    if (Pick(3) == 0) Disconnect();
    if (online_.size() < 6 && Pick(2) == 0) Connect();
  }

  Simulator& simulator_;
  std::chrono::milliseconds pace_;
  std::mt19937 random_;
  std::vector<Online> online_;
  std::vector<Directive> script_;  // the part of the demo not yet played
  int last_peer_id_ = 0;
  std::size_t map_index_ = 0;
};

}  // namespace

int RunDemo(Simulator& simulator, const std::string& config_path, std::chrono::milliseconds pace) {
  Demo demo(simulator, pace);
  return demo.Run(config_path);
}

}  // namespace sim
