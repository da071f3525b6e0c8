// Power cuts, rebuilt from the engine's own writes and flushes: a cut at
// any file operation of a change the engine flushes (a table created,
// changed, renamed or dropped; a transaction committed) leaves a file that
// opens with the state before the change or after it, and once the change
// has returned, with the state after it; scans, indexes and counts agree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "tests/engine/sql/durability/database_image.h"
#include "tests/engine/support/power_cut_recorder.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx {
namespace {

using durability_testing::DescribeDatabase;
using test::PowerCutFate;
using test::PowerCutRecorder;

constexpr const char kFile[] = "players.qbd";
const std::vector<std::string> kTables = {"players", "teams", "squads"};

class PowerCutTest : public ::testing::Test {
 protected:
  PowerCutTest() {
    StartEngine();
    ::mkdir(LiveFolder().c_str(), 0755);
    database_.SetDatabaseName("LIVE");
    database_.SetDatabaseFileName(LiveFolder() + "/" + kFile);
    database_.CreateDatabase();
    database_.Open();
  }
  ~PowerCutTest() override { database_.Close(); }

  std::string LiveFolder() const { return folder_.path() + "/live"; }
  std::string ImageFolder() const { return folder_.path() + "/image"; }

  void Run(const std::string& sql) {
    TQBXLocalSQLProcessor processor(nullptr, StandardStatements());
    processor.DatabaseName = "LIVE";
    processor.SetSQLText(sql.c_str());
    processor.Execute();
  }

  std::string DescribeImage(const PowerCutRecorder& recorder, std::size_t cut, PowerCutFate fate,
                            std::uint32_t seed) {
    recorder.BuildImage(cut, fate, seed, ImageFolder());
    return DescribeDatabase(ImageFolder() + "/" + kFile, kTables);
  }

  test::ScratchFolder folder_;
  TQBXDatabase database_;
};

std::vector<std::string> Inserts(const char* table, int first, int count) {
  std::vector<std::string> statements;
  for (int id = first; id < first + count; ++id) {
    statements.push_back(std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(id) +
                         ", 'player number " + std::to_string(id) + "', " +
                         std::to_string(id * 37 % 101) + ")");
  }
  return statements;
}

std::vector<std::string> InTransaction(std::vector<std::string> statements) {
  statements.insert(statements.begin(), "START TRANSACTION");
  statements.push_back("COMMIT");
  return statements;
}

const char* FateName(PowerCutFate fate) {
  switch (fate) {
    case PowerCutFate::kKeepAll:
      return "every write kept";
    case PowerCutFate::kDropAll:
      return "every unflushed write lost";
    case PowerCutFate::kSectors:
      return "sectors kept at random";
  }
  return "";
}

TEST_F(PowerCutTest, ACutDuringAFlushedChangeLeavesTheStateBeforeOrAfterIt) {
  // Each step is one change the engine flushes; inside a transaction the
  // growth of the file and the index splits come before the commit.
  const std::vector<std::vector<std::string>> steps = {
      {"CREATE TABLE players (id INTEGER PRIMARY KEY, name VARCHAR(30), score INTEGER)"},
      {"CREATE INDEX by_score ON players (score)"},
      InTransaction(Inserts("players", 1, 150)),
      InTransaction({"UPDATE players SET score = score + 1000 WHERE id < 40",
                     "DELETE FROM players WHERE id >= 100"}),
      {"CREATE TABLE teams (id INTEGER PRIMARY KEY, name VARCHAR(30), score INTEGER)"},
      InTransaction([] {
        auto both = Inserts("teams", 1, 20);
        for (auto& s : Inserts("players", 200, 20)) both.push_back(s);
        return both;
      }()),
      {"RENAME TABLE teams TO squads"},
      {"DROP INDEX players.by_score"},
      {"DROP TABLE squads"},
  };
  PowerCutRecorder recorder(LiveFolder());
  std::vector<std::size_t> bounds = {recorder.OperationCount()};
  for (const auto& step : steps) {
    for (const std::string& sql : step) Run(sql);
    bounds.push_back(recorder.OperationCount());
  }
  std::vector<std::string> states;
  for (std::size_t bound : bounds) {
    states.push_back(DescribeImage(recorder, bound, PowerCutFate::kKeepAll, 0));
  }
  for (std::size_t k = 1; k < states.size(); ++k) {
    ASSERT_EQ(states[k].find("disagree"), std::string::npos) << states[k];
    ASSERT_EQ(states[k].find("error"), std::string::npos) << states[k];
    ASSERT_NE(states[k], states[k - 1]) << "step " << k - 1 << " changed nothing";
  }

  int bad_images = 0;
  for (std::size_t k = 0; k < steps.size() && bad_images < 5; ++k) {
    for (std::size_t cut = bounds[k]; cut <= bounds[k + 1] && bad_images < 5; ++cut) {
      // Before the change began only the old state; once it returned only
      // the new one; in between either.
      std::set<std::string> allowed;
      if (cut < bounds[k + 1]) allowed.insert(states[k]);
      if (cut > bounds[k]) allowed.insert(states[k + 1]);
      for (PowerCutFate fate :
           {PowerCutFate::kKeepAll, PowerCutFate::kDropAll, PowerCutFate::kSectors}) {
        const std::string got = DescribeImage(recorder, cut, fate, static_cast<std::uint32_t>(cut));
        if (allowed.count(got) != 0) continue;
        ++bad_images;
        ADD_FAILURE() << "step " << k << " (" << steps[k].front() << "), cut before operation "
                      << cut << " of " << bounds[k] << ".." << bounds[k + 1] << " (after "
                      << (cut > 0 ? recorder.OperationText(cut - 1) : "none") << "), "
                      << FateName(fate) << ":\n" << got << "\nbefore:\n" << states[k]
                      << "\nafter:\n" << states[k + 1];
      }
    }
  }
}

}  // namespace
}  // namespace qbx
