// The game server's child process and the line-by-line reading of its output.
#include "app/console/server_host.h"

#include "app/console/log_document.h"
#include "app/console/services/configuration_services.h"
#include "app/console/supervisor_ui.h"
#include "app/console/token_table.h"
#include "platform/console_text.h"

namespace app {

namespace {

constexpr char kLaunchFailure[] = "TVN Server Failed to Start";
constexpr std::size_t kReadChunk = 4096;
// Most bytes one poll reads while looking for a line feed, so a server that
// floods without line feeds cannot hold the poll.
constexpr std::size_t kPollReadLimit = 64 * 1024;
// Most bytes a drain before a save moves, so a server that never stops
// writing cannot hold a relaunch.
constexpr std::size_t kDrainReadLimit = 4 * 1024 * 1024;

}  // namespace

ServerHost::ServerHost(SupervisorUi& ui, const ConfigurationServices& config, LogDocument& log,
                       std::unique_ptr<ServerProcess> process)
    : ui_(ui),
      config_(config),
      log_(log),
      process_(process ? std::move(process) : MakeChildServerProcess()) {}

ServerHost::~ServerHost() = default;

bool ServerHost::LaunchServer() {
  // Whatever an earlier server left unread belongs to its log, which the
  // callers have saved or cleared by now.
  inbox_.clear();
  partial_line_.clear();
  dropping_rest_ = false;
  return StartServerProcess();
}

std::vector<std::string> ServerHost::ServerCommandLine() const {
  // No shell and no length limit: the paths go to the server whole, never cut.
  return {config_.ServerPath(), "-dedicated", ui_.SelectedConfigPath() + ".cfg",
          "-noredirectstdin"};
}

bool ServerHost::StartServerProcess() {
  const std::vector<std::string> command_line = ServerCommandLine();
  std::string error;
  if (process_->Start(command_line, &error)) {
    failure_shown_ = false;
    return true;
  }
  const std::string& path = command_line.front();
  const std::string reason = path.empty() ? "no server path is set" : "\"" + path + "\": " + error;
  log_.AppendLine(std::string(kLaunchFailure) + ": " + reason);
  // Automatic restarts try again every period; one box tells the operator,
  // the log window counts the rest.
  if (!failure_shown_) {
    failure_shown_ = true;
    ui_.ShowMessage(std::string(kLaunchFailure) + "\n" + reason, "Error");
  }
  return false;
}

void ServerHost::KillServer() { process_->Terminate(); }

void ServerHost::SendServerCommand(const std::string& text) {
  if (text.empty()) return;
  process_->WriteStdin(platform::CommandLine(text), write_budget_);
}

bool ServerHost::FillInbox() {
  char buffer[kReadChunk];
  std::size_t count = process_->ReadStdout(buffer, sizeof(buffer));
  inbox_.append(buffer, count);
  bytes_received_ += count;
  return count > 0;
}

bool ServerHost::TakeLine(std::string* line) {
  std::size_t used = 0;
  bool complete = false;
  for (; used < inbox_.size(); ++used) {
    char c = inbox_[used];
    if (c == '\n') {
      complete = true;
      ++used;
      break;
    }
    if (dropping_rest_) continue;
    if (partial_line_.size() < kMaxLineLength) {
      partial_line_ += c;
    } else {
      // One byte too many: the line is over-long. Keep its first
      // kMaxLineLength bytes as whole characters and skip to the line feed.
      std::string probe = partial_line_ + c;
      partial_line_.assign(Utf8Prefix(probe, kMaxLineLength));
      dropping_rest_ = true;
    }
  }
  inbox_.erase(0, used);
  if (!complete) return false;
  line->swap(partial_line_);
  partial_line_.clear();
  dropping_rest_ = false;
  return true;
}

void ServerHost::AppendLine(const std::string& line) { log_.AppendLine(line); }

std::int32_t ServerHost::PollServer() {
  bool alive = process_->IsRunning();
  if (alive) process_->DrainStderr();
  std::string line;
  std::size_t read_before = 0;
  bool have_line = TakeLine(&line);
  bool pipe_empty = false;
  while (!have_line && read_before < kPollReadLimit) {
    std::size_t before = inbox_.size();
    if (!FillInbox()) {
      pipe_empty = true;
      break;
    }
    read_before += inbox_.size() - before;
    have_line = TakeLine(&line);
  }
  if (have_line) {
    AppendLine(line);
  } else if (!alive && pipe_empty && HasPartialLine()) {
    // The process is gone and nothing more is coming: its last, unterminated
    // line still belongs in the log.
    DrainOutput(true);
  }
  return alive ? 0 : 1;
}

void ServerHost::DrainOutput(bool flush_partial) {
  std::string line;
  std::size_t read = 0;
  for (;;) {
    while (TakeLine(&line)) AppendLine(line);
    if (read >= kDrainReadLimit) break;
    std::size_t before = inbox_.size();
    if (!FillInbox()) break;
    read += inbox_.size() - before;
  }
  if (flush_partial && HasPartialLine()) {
    AppendLine(partial_line_);
    partial_line_.clear();
    dropping_rest_ = false;
  }
}

}  // namespace app
