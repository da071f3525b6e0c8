// tvn_sql DATABASE [SCRIPT]: runs the SQL text of SCRIPT (standard input
// when absent) against DATABASE, a database file created when missing or
// "MEMORY" for the memory database, and prints each statement's result.
// Exit status: 0 when every statement ran, 1 when any failed, 2 for a
// wrong call or an unreadable script. --help (-h) and --version print and
// touch no database; any other word starting with "-" is a wrong call (a
// database file of such a name is reached as ./-name).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "tools/tvn_sql/sql_script_runner.h"

namespace {

constexpr int kAllRan = 0;
constexpr int kSomeFailed = 1;
constexpr int kWrongCall = 2;

void PrintUsage(std::ostream& out) {
  out << "usage: tvn_sql DATABASE [SCRIPT]\n"
      << "  DATABASE  a database file (created when missing) or MEMORY\n"
      << "  SCRIPT    a file of SQL statements ending in ';' (default: standard input)\n"
      << "       tvn_sql --help | -h | --version\n";
}

// The engine's version without the padding it is stored with.
std::string EngineVersion() {
  std::string version = qbx::TQBXDataSet::kCurrentVersion;
  while (!version.empty() && version.back() == ' ') version.pop_back();
  return version;
}

bool ReadAll(std::istream& in, std::string& text) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    PrintUsage(std::cout);
    return kAllRan;
  }
  if (argc == 2 && first == "--version") {
    std::cout << "tvn_sql, database engine " << EngineVersion() << '\n';
    return kAllRan;
  }
  if (argc < 2 || argc > 3 || first.starts_with('-')) {
    PrintUsage(std::cerr);
    return kWrongCall;
  }
  std::string text;
  if (argc == 3) {
    std::ifstream file(argv[2], std::ios::binary);
    if (!file || !ReadAll(file, text)) {
      std::cerr << "tvn_sql: cannot read " << argv[2] << ": " << std::strerror(errno) << '\n';
      return kWrongCall;
    }
  } else if (!ReadAll(std::cin, text)) {
    std::cerr << "tvn_sql: cannot read standard input\n";
    return kWrongCall;
  }
  qbx::StartEngine();
  const bool all_ran = tvn_sql::RunSQLScript(argv[1], text, std::cout);
  qbx::ShutdownEngine();
  std::cout.flush();
  return all_ran ? kAllRan : kSomeFailed;
}
