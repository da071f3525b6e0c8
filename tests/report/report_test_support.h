// What the report tests share: the Qt application reports paint with, the
// players dataset, and outside readers (Python, poppler) run on
// exported files.
#pragma once

#include <string>
#include <vector>

#include "tests/report/players_dataset.h"

namespace report::testing {

// The one Qt application of the test program, made on first use.
void EnsureApplication();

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
