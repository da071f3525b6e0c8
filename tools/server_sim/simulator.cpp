// The simulated console: single-threaded, with poll() on standard input so
// that commands are answered while a script sleeps.
#include "simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <thread>

namespace sim {
namespace {

// Plays directives on a simulated console and answers commands from the same thread. Execute
// writes to standard output, changes the state that later answers are made from, or waits.
// Standard input is read only during sleep, wait-command and end, so commands sent at other times
// stay unread until then. ReadCommands gathers the bytes in input_ and hands each whole line to
// HandleCommand. Input found closed during a wait ends the run with exit code 0.
bool Matches(const std::string& pattern, const std::string& command) {
  if (!pattern.empty() && pattern.back() == '*') {
    // "say*" accepts "say" and "say hi" but not "sa", which is shorter than the prefix; "*" alone
    // accepts every command.
    return command.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == command;
}

// A write may take only part of the bytes, so the rest is tried again; on an error other than
// EINTR what is left is dropped without notice.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "[%m/%d/%y %H:%M:%S]", &local);
  return text;
}

void Simulator::Write(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

void Simulator::PrintEvent(std::string_view text) {
  std::string line = Stamp();
  line += ' ';
  line += text;
  line += '\n';
  Write(line);
}

void Simulator::Listing(const Roster& roster, const char* label) {
  const std::string stamp = Stamp() + " ";
  std::string text = stamp + "TEAM APR:\n";
  auto players = [&](const std::vector<Player>& faction) {
    for (const Player& player : faction) {
      text += stamp + player.name + " " + label + " " + std::to_string(player.score) + "\n";
    }
  };
  players(roster.apr);
  text += stamp + "TEAM UFLL:\n";
  players(roster.ufll);
  text += stamp + "OTHERS:\n";
  Write(text);
}

void Simulator::HandleCommand(const std::string& command) {
  if (command_log_fd_ >= 0) WriteAll(command_log_fd_, command + "\n");
  // Compares the whole command with its arguments, while the answers below go by the first word
  // alone. The answer is still printed before the waiting script goes on.
  if (!awaited_.empty() && Matches(awaited_, command)) awaited_seen_ = true;

  std::string name = command.substr(0, command.find(' '));
  if (name == "net_GetCurrentMapName") {
    if (answer_map_) PrintEvent("Current map name is " + map_name_);
  } else if (name == "net_GetPlayerListByTeam") {
    Listing(players_, "ping:");
  } else if (name == "net_GetGameScoreStats") {
    Listing(scores_, "score:");
  }
}

bool Simulator::ReadCommands(int timeout_ms) {
  pollfd watch{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&watch, 1, timeout_ms);
  if (ready <= 0) return true;  // time is up, or a signal: the caller loops
  char buffer[4096];
  ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0) return errno == EINTR || errno == EAGAIN;
  if (count == 0) return false;
  input_.append(buffer, static_cast<std::size_t>(count));
  std::size_t end;
  // One read may hold several commands or part of one: "a\nb" handles a and keeps b in input_ for
  // the next read.
  while ((end = input_.find('\n')) != std::string::npos) {
    std::string command = input_.substr(0, end);
    input_.erase(0, end + 1);
    if (!command.empty() && command.back() == '\r') command.pop_back();
    HandleCommand(command);
  }
  return true;
}

bool Simulator::Serve(std::chrono::steady_clock::time_point deadline) {
  // At least one look at the input, so that even "sleep 0" answers what waits.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The lower bound matters as much as the upper: a negative timeout would make poll wait
    // without limit.
    if (!ReadCommands(static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)))) return false;
    if (std::chrono::steady_clock::now() >= deadline) return true;
  }
}

void Simulator::FreezeUntilInputCloses() {
  // No reading: the manager's writes pile up in the pipe as with a hung
  // server. Only the hang-up of the input is watched, so that a frozen
  // simulator does not outlive its manager.
  for (;;) {
    pollfd watch{STDIN_FILENO, 0, 0};
    // With no events asked for, poll still reports hang-up and errors, but not waiting data.
    if (::poll(&watch, 1, -1) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      ::_exit(0);
    }
  }
}

std::optional<int> Simulator::Execute(const Directive& directive) {
  switch (directive.op) {
    case Op::kLine:
      Write(directive.text + "\n");
      break;
    case Op::kEvent:
      PrintEvent(directive.text);
      break;
    case Op::kCrlf:
      Write(directive.text + "\r\n");
      break;
    case Op::kSleep:
      if (!Serve(std::chrono::steady_clock::now() + std::chrono::milliseconds(directive.number))) {
        return 0;
      }
      break;
    case Op::kSplit: {
      std::size_t half = directive.text.size() / 2;
      Write(std::string_view(directive.text).substr(0, half));
      // A plain sleep, not Serve, since an answer printed now would land in the middle of the
      // line. "hello" goes out as "he", then "llo".
      std::this_thread::sleep_for(std::chrono::milliseconds(directive.number));
      Write(directive.text.substr(half) + "\n");
      break;
    }
    case Op::kLong: {
      std::string line(static_cast<std::size_t>(directive.number) + 1, '\n');
      // The extra last character stays the line feed: 12 gives "012345678901" and its line end.
      for (long i = 0; i < directive.number; ++i) line[i] = static_cast<char>('0' + i % 10);
      Write(line);
      break;
    }
    case Op::kBurst: {
      std::string text;
      for (const std::string& line : directive.lines) text += line + "\n";
      Write(text);
      break;
    }
    case Op::kMap:
      map_name_ = directive.text;
      break;
    case Op::kPlayers:
      players_ = directive.roster;
      break;
    case Op::kScores:
      scores_ = directive.roster;
      break;
    case Op::kSilentMap:
      answer_map_ = false;
      break;
    case Op::kWaitCommand:
      awaited_ = directive.text;
      // Only a command handled from here on counts, not one answered during an earlier sleep.
      awaited_seen_ = false;
      while (!awaited_seen_) {
        if (!ReadCommands(-1)) return 0;
      }
      awaited_.clear();
      break;
    case Op::kFreeze:
      // Does not return, so control never reaches the crash case below.
      FreezeUntilInputCloses();
    case Op::kCrash:
      return static_cast<int>(directive.number);
    case Op::kEnd:
      while (ReadCommands(-1)) {
      }
      return 0;
  }
  return std::nullopt;
}

}  // namespace sim
