// tvn_sql as a process: a script from a file or standard input against a
// database file the test fills through the engine, the printed results,
// the error lines, and the exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "platform/files.h"
#include "tool_runner.h"

// Runs tvn_sql as a separate process and compares its exit status and exact standard output. The
// fixture fills a database file through the engine and closes it again; RunScript then saves a
// script beside it and RunTool starts the tool on both. Runs in one folder share a single output
// file that is emptied at the start, so its text is copied into the ToolRun before the next run.
// In these tests 0 means that all went well, 1 that a statement or the script failed, and 2 that
// the call itself was wrong.
extern char** environ;

namespace tools_test {
namespace {

struct ToolRun {
  int status = -1;     // exit status, -1 when it did not run
  std::string output;  // standard output
};

// Runs tvn_sql with args, standard input from the file input (or
// /dev/null), standard output into a file the result reads back.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& folder,
                const std::optional<std::string>& input = std::nullopt) {
  const std::string out_path = platform::JoinPath(folder, "out.txt");
  std::vector<std::string> argv_text = {platform::JoinPath(BinDir(), "tvn_sql")};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // posix_spawn wants pointers to writable characters. They point into argv_text, which therefore
  // must not change or go away before the spawn.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  // The null pointer marks the end of the argument list.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions take effect in the child, not in the test. Without input, /dev/null gives an
  // immediate end of file, so the tool cannot wait on the test's own input.
  posix_spawn_file_actions_addopen(&actions, 0, input ? input->c_str() : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Standard error is dropped, so an error line seen in a result was written to standard output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ToolRun run;
  pid_t pid = -1;
  // The program is named by its path, as posix_spawn does not search PATH. The child inherits the
  // test's environment.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  // Waits without a time limit until the tool has ended, so the output file is complete when it is
  // read. A tool ended by a signal keeps the status -1.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return run;
  run.status = WEXITSTATUS(status);
  std::string error;
  platform::ReadWholeFile(out_path, &run.output, &error);
  return run;
}

class TvnSqlTest : public ::testing::Test {
 protected:
  // A database file with table Players (Name, Kills, Ratio) of four rows.
  TvnSqlTest() {
    // The engine is started before the first database object is made. The members are initialised
    // before this body runs, so database_path_ is ready to use.
    qbx::StartEngine();
    qbx::TQBXDatabase database;
    database.SetDatabaseName("Fill");
    database.SetDatabaseFileName(database_path_);
    database.CreateDatabase();
    database.Open();
    qbx::TQBXTable players;
    // The table finds its database through this name, which has to equal the one given to the
    // database above.
    players.SetDatabaseName("Fill");
    players.SetTableName("Players");
    players.FieldDefs().Add("Name", host::ftString, 20);
    players.FieldDefs().Add("Kills", host::ftInteger);
    players.FieldDefs().Add("Ratio", host::ftFloat);
    players.CreateTable();
    players.Open();
    // Values follow the order of the field definitions. The rows cover a null in either number
    // column, a tab inside a name and a quote inside a name.
    players.AppendRecord({host::Variant("ann"), host::Variant(7), host::Variant(1.5)});
    players.AppendRecord({host::Variant("bob"), host::Variant(2), host::Variant::Null()});
    players.AppendRecord({host::Variant("tab\there"), host::Variant(9), host::Variant(0.25)});
    players.AppendRecord({host::Variant("it's"), host::Variant::Null(), host::Variant(3.0)});
    // The table is closed before its database, and both before a test starts the tool, which opens
    // the same file from another process.
    players.Close();
    database.Close();
  }

  std::string WriteScript(const std::string& text) {
    const std::string path = platform::JoinPath(folder_.Text(), "script.sql");
    std::string error;
    // Non-fatal, because a fatal assertion cannot be used in a function that returns a value. A
    // second call replaces the script of the first.
    EXPECT_TRUE(platform::WriteWholeFile(path, text, &error)) << error;
    return path;
  }

  // Runs text as a script file against the players' database.
  ToolRun RunScript(const std::string& text) {
    return RunTool({database_path_, WriteScript(text)}, folder_.Text());
  }

  tvn::test_support::TemporaryFolder folder_{"tvn-sql"};
  // Built from folder_, so it has to be declared after it.
  std::string database_path_ = platform::JoinPath(folder_.Text(), "players.qbd");
};

TEST_F(TvnSqlTest, EachResultIsAHeaderAndTabSeparatedRows) {
  // The semicolons in the comment and in the quoted text do not end a statement, and the last
  // statement runs without one.
  const ToolRun run = RunScript(
      "SELECT Name, Kills FROM Players WHERE Kills > 5 ORDER BY Kills DESC;\n"
      "-- a comment; with a semicolon\n"
      "SELECT Name, Ratio FROM Players WHERE Name <> 'x;y' ORDER BY Name");
  EXPECT_EQ(run.status, 0);
  // Kills above 5 leaves 9 and 7, highest first; the row with a null fails the comparison. A tab
  // in a value is printed as a backslash and t, so it cannot be taken for a column break, and a
  // blank line closes each result.
  EXPECT_EQ(run.output,
            "Name\tKills\n"
            "tab\\there\t9\n"
            "ann\t7\n"
            "\n"
            "Name\tRatio\n"
            "ann\t1.5\n"
            "bob\tNULL\n"
            "it's\t3\n"
            "tab\\there\t0.25\n"
            "\n");
}

// An expression's random column name is shown as Expr and its place; an
// alias stays as written.
TEST_F(TvnSqlTest, ExpressionColumnsHaveNamesThatStayFromRunToRun) {
  const std::string script =
      "SELECT Kills + 1, Name, COUNT(*) AS Total FROM Players WHERE Name = 'ann' GROUP BY Kills, "
      "Name";
  const ToolRun first = RunScript(script);
  EXPECT_EQ(first.status, 0);
  // The row for ann has 7 kills, so the first column is 7 + 1 = 8, and its group holds one row.
  EXPECT_EQ(first.output, "Expr1\tName\tTotal\n8\tann\t1\n\n");
  EXPECT_EQ(RunScript(script).output, first.output);
}

TEST_F(TvnSqlTest, EachErrorIsOneLineAndTheNextStatementStillRuns) {
  const ToolRun run = RunScript(
      "SELECT * FROM Nowhere;\n"
      "SELEKT 1;\n"
      "SELECT Name FROM Players WHERE Kills IS NULL;\n");
  // One failed statement is enough for status 1, even though the last one succeeds.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "ERROR 10303: Cannot open table Nowhere, InMemory = 0\n"
            "ERROR 30154: SQL token expected, but 'SELEKT' found at line 1, column 1\n"
            "Name\n"
            "it's\n"
            "\n");
}

TEST_F(TvnSqlTest, ChangesPrintTheRowsTheyAffectedAndTableStatementsPrintNothing) {
  const ToolRun run = RunScript(
      "CREATE TABLE Log (Line INTEGER, Text VARCHAR(20));\n"
      "INSERT INTO Log VALUES (1, 'one');\n"
      // INSERT ... SELECT fills the target's fields by name.
      "INSERT INTO Log SELECT Kills AS Line, Name AS Text FROM Players WHERE Kills IS NOT NULL;\n"
      "UPDATE Log SET Text = 'many' WHERE Line > 1;\n"
      "DELETE FROM Log WHERE Line = 9;\n"
      "SELECT Line, Text FROM Log ORDER BY Line;\n");
  EXPECT_EQ(run.status, 0);
  // Three players have a kill count (7, 2 and 9), so three rows are copied. The update changes the
  // same three, as the first row's 1 is not above 1, and the delete removes the 9. The CREATE
  // TABLE leaves no line.
  EXPECT_EQ(run.output,
            "Rows affected: 1\n"
            "Rows affected: 3\n"
            "Rows affected: 3\n"
            "Rows affected: 1\n"
            "Line\tText\n"
            "1\tone\n"
            "2\tmany\n"
            "7\tmany\n"
            "\n");
}

// A failure the dataset layer passes on keeps the engine's code, and the
// statement that failed part-way changed nothing.
TEST_F(TvnSqlTest, AnErrorPassedOnByTheDatasetKeepsItsCode) {
  // V holds 10, 5 and 6. Raising 5 to 6 meets the 6 that is still there, although the finished
  // update (11, 6, 7) would have no duplicate. The final SELECT shows 10, 5 and 6 again.
  const ToolRun run = RunScript(
      "CREATE TABLE U (K INTEGER, V INTEGER);\n"
      "CREATE UNIQUE INDEX UV ON U (V);\n"
      "INSERT INTO U VALUES (1, 10);\n"
      "INSERT INTO U VALUES (2, 5);\n"
      "INSERT INTO U VALUES (3, 6);\n"
      "UPDATE U SET V = V + 1;\n"
      "SELECT K, V FROM U ORDER BY K;\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "Rows affected: 1\nRows affected: 1\nRows affected: 1\n"
            "ERROR 30320: Constraint unique 'UV' violated. Duplicate found.\n"
            "K\tV\n1\t10\n2\t5\n3\t6\n\n");
}

TEST_F(TvnSqlTest, LastAutoIncGivesTheValueThisRunHandedOut) {
  // Insert and queries share one script because the value belongs to the run that handed it out.
  const ToolRun run = RunScript(
      "CREATE TABLE A (ID AUTOINC, Name VARCHAR(10));\n"
      "INSERT INTO A (Name) VALUES ('one');\n"
      "SELECT ID FROM A WHERE ID = LASTAUTOINC(A, ID);\n"
      "SELECT LASTAUTOINC(A, ID) AS LastId FROM A;\n"
      "SELECT LASTAUTOINC(A, Nope) FROM A;\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "Rows affected: 1\n"
            "ID\n"
            "1\n"
            "\n"
            "LastId\n"
            "1\n"
            "\n"
            "ERROR 30337: Field 'Nope' not found\n");
}

TEST_F(TvnSqlTest, AnUnreadableScriptRunsNothing) {
  const ToolRun run = RunScript("SELECT Name FROM Players;\nSELECT 'unterminated");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ERROR 30061: Unterminated string at line 2, column 8\n");
}

TEST_F(TvnSqlTest, StandardInputAndAMissingDatabaseFile) {
  const std::string script = WriteScript("SELECT Name FROM Players");
  const std::string fresh = platform::JoinPath(folder_.Text(), "fresh.qbd");
  // With no script argument the tool reads the statements from standard input.
  const ToolRun run = RunTool({fresh}, folder_.Text(), script);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ERROR 10303: Cannot open table Players, InMemory = 0\n");
  // Opening a path that does not exist creates the database, even though the statement then fails.
  EXPECT_TRUE(platform::FileExists(fresh));
  // The memory database starts empty in each process.
  const ToolRun memory = RunTool({"memory"}, folder_.Text(), script);
  EXPECT_EQ(memory.status, 1);
  EXPECT_EQ(memory.output, "ERROR 11505: Table 'Players' does not exist\n");
}

// Help and version print to standard output and create no database file,
// nor does an option the tool does not know.
TEST_F(TvnSqlTest, OptionsPrintAndCreateNothing) {
  struct Case {
    const char* option;
    int status;
    const char* output_starts;
  };
  const std::vector<Case> cases = {{"--help", 0, "usage: tvn_sql DATABASE [SCRIPT]\n"},
                                   {"-h", 0, "usage: tvn_sql DATABASE [SCRIPT]\n"},
                                   {"--version", 0, "tvn_sql, database engine 4.20\n"},
                                   {"--nonsense", 2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const ToolRun run = RunTool({c.option}, folder_.Text());
    EXPECT_EQ(run.status, c.status);
    // rfind with position 0 tests whether the output begins with the given text.
    EXPECT_EQ(run.output.rfind(c.output_starts, 0), 0u) << run.output;
    // The tool runs in the test's working folder.
    EXPECT_FALSE(platform::FileExists(c.option));
  }
}

TEST_F(TvnSqlTest, AWrongCallSaysHowToCallIt) {
  // A missing database argument and a script file that does not exist both give 2, which keeps
  // them apart from a script that ran and failed with 1.
  EXPECT_EQ(RunTool({}, folder_.Text()).status, 2);
  EXPECT_EQ(RunTool({database_path_, platform::JoinPath(folder_.Text(), "none.sql")}, folder_.Text())
                .status,
            2);
}

}  // namespace
}  // namespace tools_test
