// Power cuts, rebuilt from the engine's own writes and flushes: a cut at
// any file operation of a change the engine flushes (a table created,
// changed, renamed or dropped; a transaction committed) leaves a file that
// opens with the state before the change or after it, and once the change
// has returned, with the state after it; scans, indexes and counts agree.
// An encrypted file, whose every page write draws a fresh vector, too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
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
  // Algorithm 0 makes a plain file.
  explicit PowerCutTest(const TQBXCryptoInfo& crypto = {}) : crypto_(crypto) {
    StartEngine();
    ::mkdir(LiveFolder().c_str(), 0755);
    database_.SetDatabaseName("LIVE");
    database_.SetDatabaseFileName(LiveFolder() + "/" + kFile);
    if (crypto.Algorithm != 0) database_.CryptoParams().Import(crypto);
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
    return DescribeDatabase(ImageFolder() + "/" + kFile, kTables, crypto_);
  }
  // For images that may be damaged: read in a child process.
  std::string DescribeImageInChild(const PowerCutRecorder& recorder, std::size_t cut,
                                   PowerCutFate fate, std::uint32_t seed) {
    recorder.BuildImage(cut, fate, seed, ImageFolder());
    return durability_testing::DescribeDatabaseInChild(ImageFolder() + "/" + kFile, kTables,
                                                       crypto_);
  }

  // Runs the steps, each a change the engine flushes, and rebuilds the
  // file as a cut before each of their file operations leaves it.
  void ExpectEveryCutToLeaveTheStateBeforeOrAfterItsStep(
      const std::vector<std::vector<std::string>>& steps);

  TQBXCryptoInfo crypto_;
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

void PowerCutTest::ExpectEveryCutToLeaveTheStateBeforeOrAfterItsStep(
    const std::vector<std::vector<std::string>>& steps) {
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
        // Read in a child: an image the fault under test tears may crash
        // the reader, and must show as a failure of this test only.
        const std::string got =
            DescribeImageInChild(recorder, cut, fate, static_cast<std::uint32_t>(cut));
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

TEST_F(PowerCutTest, ACutDuringAFlushedChangeLeavesTheStateBeforeOrAfterIt) {
  // Each step is one change the engine flushes; inside a transaction the
  // growth of the file and the index splits come before the commit.
  ExpectEveryCutToLeaveTheStateBeforeOrAfterItsStep({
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
  });
}

// A raw key: a password's many hashing rounds at every image's open would
// cost more than the cuts.
TQBXCryptoInfo RawKey(std::uint8_t algorithm, std::uint8_t mode) {
  TQBXCryptoInfo crypto;
  crypto.Algorithm = algorithm;
  crypto.Mode = mode;
  crypto.KeySize = 16;
  for (std::size_t i = 0; i < crypto.KeySize; ++i) crypto.Key[i] = static_cast<std::uint8_t>(i * 29 + 7);
  return crypto;
}

class EncryptedPowerCutTest : public PowerCutTest {
 protected:
  EncryptedPowerCutTest() : PowerCutTest(RawKey(craRijndael_128, qcmOFB)) {}
};

// The journal keeps each page as stored, write vector included, so a
// rollback puts back pages that decipher.
TEST_F(EncryptedPowerCutTest, ACutDuringAFlushedChangeLeavesTheStateBeforeOrAfterIt) {
  ExpectEveryCutToLeaveTheStateBeforeOrAfterItsStep({
      {"CREATE TABLE players (id INTEGER PRIMARY KEY, name VARCHAR(30), score INTEGER)"},
      InTransaction(Inserts("players", 1, 60)),
      InTransaction({"UPDATE players SET score = score + 1000 WHERE id < 20",
                     "DELETE FROM players WHERE id >= 50"}),
  });
}

// Record changes outside a transaction are never flushed, so a power cut
// may take any of them, and what it takes may be torn. A killed process
// loses none of them (every write stays in the system's cache); what a cut
// costs is counted and printed, for the README's figures.
TEST_F(PowerCutTest, RecordCommitsSurviveAKillAndACutCostsWhatItPrints) {
  Run("CREATE TABLE players (id INTEGER PRIMARY KEY, name VARCHAR(30), score INTEGER)");
  Run("CREATE INDEX by_score ON players (score)");
  std::vector<std::string> steps = Inserts("players", 1, 16);
  for (int id = 1; id <= 16; id += 4) {
    steps.push_back("UPDATE players SET score = score + 500 WHERE id = " + std::to_string(id));
    steps.push_back("DELETE FROM players WHERE id = " + std::to_string(id + 1));
  }
  PowerCutRecorder recorder(LiveFolder());
  std::vector<std::size_t> bounds = {recorder.OperationCount()};
  for (const std::string& sql : steps) {
    Run(sql);
    bounds.push_back(recorder.OperationCount());
  }
  std::vector<std::string> states;
  for (std::size_t bound : bounds) {
    states.push_back(DescribeImage(recorder, bound, PowerCutFate::kKeepAll, 0));
  }
  std::map<std::string, int> outcomes;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    for (std::size_t cut = bounds[k] + 1; cut <= bounds[k + 1]; ++cut) {
      const std::string killed = DescribeImage(recorder, cut, PowerCutFate::kKeepAll, 0);
      EXPECT_TRUE(killed == states[k] || killed == states[k + 1])
          << steps[k] << ", killed before operation " << cut << ":\n" << killed;
      for (PowerCutFate fate : {PowerCutFate::kDropAll, PowerCutFate::kSectors}) {
        const std::string got =
            DescribeImageInChild(recorder, cut, fate, static_cast<std::uint32_t>(cut));
        const auto committed = std::find(states.begin(), states.end(), got);
        std::string outcome;
        if (got == states[k] || got == states[k + 1]) {
          outcome = "the state before or after the commit";
        } else if (committed != states.end()) {
          outcome = "an earlier committed state (commits since the last flush lost)";
        } else if (got.rfind("crash", 0) == 0) {
          outcome = "the reader crashed or hung";
        } else if (got.find("error") != std::string::npos) {
          outcome = "refused: " + got.substr(got.find("error") + 6, 5);
        } else if (got.find("disagree") != std::string::npos) {
          outcome = "opens, but index, scan or count disagree";
        } else {
          outcome = "opens with a state never committed";
        }
        ++outcomes[std::string(FateName(fate)) + ": " + outcome];
      }
    }
  }
  std::printf("Power cuts during %zu record commits outside a transaction:\n", steps.size());
  for (const auto& [what, count] : outcomes) std::printf("%6d %s\n", count, what.c_str());
}

}  // namespace
}  // namespace qbx
