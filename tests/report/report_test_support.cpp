/*
 * Runs outside programs for the report tests through one path: the public helpers build a shell
 * command line, and RunCommand() collects its output and exit code. ShellQuote() keeps paths and
 * arguments whole on that line. The Qt application and the file reader stand apart from this path.
 */
#include "tests/report/report_test_support.h"

#include <QApplication>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>

#include "tests/support/temporary_folder.h"

namespace report::testing {
namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ToolRun RunCommand(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  // The result keeps its exit code of -1 and empty output when no process could be started.
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit code and is reported as -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

void EnsureApplication() {
  // Static, because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "tvn_report_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own statics go first, and an application
  // holding loaded fonts would crash removing them.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

ToolRun RunPython(const std::string& script, const std::vector<std::string>& arguments) {
  tvn::test_support::TemporaryFolder folder("tvn-reader");
  const std::string path = folder.File("reader.py");
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python opens it.
  std::ofstream(path) << script;
  std::string command = "/usr/bin/python3 " + ShellQuote(path);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  return RunCommand(command);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = ShellQuote(program);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  return RunCommand(command);
}

bool PythonHasModule(const std::string& module) {
  return RunCommand("/usr/bin/python3 -c 'import " + module + "' 2>/dev/null").exit_code == 0;
}

bool ProgramExists(const std::string& program) {
  return RunCommand("command -v " + ShellQuote(program) + " >/dev/null 2>&1").exit_code == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  out << in.rdbuf();
  return out.str();
}

}  // namespace report::testing
