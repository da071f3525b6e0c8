// tvn_server_sim: a stand-in for the game's dedicated server.
//
//   tvn_server_sim -dedicated <config path> -noredirectstdin
//
// Without TVN_SIM_SCENARIO it plays an endless demo; with it, it runs that
// scenario script. See README.md beside this file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "script.h"
#include "simulator.h"

namespace {

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

int RunScenario(sim::Simulator& simulator, const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "tvn_server_sim: cannot read scenario %s: %s\n", path, std::strerror(errno));
    return 2;
  }
  std::stringstream source;
  source << file.rdbuf();
  std::vector<sim::Directive> script;
  std::string error;
  if (!sim::ParseScript(source.str(), &script, &error)) {
    std::fprintf(stderr, "tvn_server_sim: %s: %s\n", path, error.c_str());
    return 2;
  }
  for (const sim::Directive& directive : script) {
    if (auto code = simulator.Execute(directive)) return *code;
  }
  sim::Directive end;  // a script without "end" still answers commands
  end.op = sim::Op::kEnd;
  return simulator.Execute(end).value_or(0);
}

// Copies the configuration file the simulator was started with to copy_path,
// byte for byte, so a test can see what a launched server would have read.
// Nothing is written when the configuration cannot be read.
void CopyConfiguration(const std::string& config_path, const char* copy_path) {
  std::ifstream file(config_path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "tvn_server_sim: cannot read configuration %s: %s\n", config_path.c_str(),
                 std::strerror(errno));
    return;
  }
  std::stringstream contents;
  contents << file.rdbuf();
  const std::string bytes = contents.str();
  // The configuration may hold passwords: the copy is the owner's alone. It
  // takes its name only once whole, so a reader never sees half of it.
  const std::string part_path = std::string(copy_path) + ".part";
  int fd = ::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "tvn_server_sim: cannot write %s: %s\n", part_path.c_str(), std::strerror(errno));
    return;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  if (::close(fd) != 0 || written != bytes.size() || ::rename(part_path.c_str(), copy_path) != 0) {
    std::fprintf(stderr, "tvn_server_sim: cannot write %s: %s\n", copy_path, std::strerror(errno));
    ::unlink(part_path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-dedicated" && i + 1 < argc) {
      config_path = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::fprintf(stderr,
                   "usage: tvn_server_sim -dedicated <config path> -noredirectstdin\n"
                   "  TVN_SIM_SCENARIO=<file>     run a scenario script instead of the demo\n"
                   "  TVN_SIM_COMMAND_LOG=<file>  append every command read to this file\n"
                   "  TVN_SIM_DEMO_PACE_MS=<ms>   mean time between demo lines (2000)\n"
                   "  TVN_SIM_CONFIG_COPY=<file>  copy the configuration file to this file at start\n");
      return 0;
    }
  }

  if (const char* copy_path = Environment("TVN_SIM_CONFIG_COPY")) CopyConfiguration(config_path, copy_path);

  int command_log = -1;
  if (const char* log_path = Environment("TVN_SIM_COMMAND_LOG")) {
    command_log = ::open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (command_log < 0) {
      std::fprintf(stderr, "tvn_server_sim: cannot open command log %s: %s\n", log_path, std::strerror(errno));
    }
  }
  sim::Simulator simulator(command_log);

  if (const char* scenario = Environment("TVN_SIM_SCENARIO")) return RunScenario(simulator, scenario);

  long pace = 2000;
  if (const char* text = Environment("TVN_SIM_DEMO_PACE_MS")) {
    long value = 0;
    auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    if (error == std::errc() && *end == '\0' && value >= 0 && value <= 600000) pace = value;
  }
  return sim::RunDemo(simulator, config_path, std::chrono::milliseconds(pace));
}
