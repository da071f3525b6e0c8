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
                   "  TVN_SIM_DEMO_PACE_MS=<ms>   mean time between demo lines (2000)\n");
      return 0;
    }
  }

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
