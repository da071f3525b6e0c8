// What the report tests share: the Qt application reports paint with, a
// players dataset in memory, and outside readers (Python, poppler) run on
// exported files.
#pragma once

#include <string>
#include <vector>

#include "tests/host/dataset/vector_dataset.h"

namespace report::testing {

// The one Qt application of the test program, made on first use.
void EnsureApplication();

struct Player {
  std::string name;
  int kills = 0;
  int deaths = 0;
  double ratio = 0;
  int suicides = 0;
};

// An open dataset with the fields the built-in report reads, holding the
// players in the order given.
class PlayersDataSet : public host::testing::VectorDataSet {
 public:
  explicit PlayersDataSet(const std::vector<Player>& players);
};

// "Player1", "Player2"...: n players whose numbers differ from line to line.
std::vector<Player> NumberedPlayers(int count);

struct ToolRun {
  int exit_code = -1;
  std::string output;  // standard output
};

// Runs a Python 3 script with the arguments; standard error goes to the
// test's log.
ToolRun RunPython(const std::string& script, const std::vector<std::string>& arguments);
// Runs a program found on PATH with the arguments.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Whether python3 can import the module ("PIL", "openpyxl").
bool PythonHasModule(const std::string& module);
bool ProgramExists(const std::string& program);

std::string ReadFile(const std::string& path);

}  // namespace report::testing
