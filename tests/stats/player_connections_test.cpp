// The settings of the three connections to the player database.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/session_params.h"
#include "stats/player_connections.h"
#include "stats/player_fields.h"
#include "tests/engine/support/inert_session.h"

namespace stats {
namespace {

const std::vector<PlayerConnection> kConnections = {
    PlayerConnection::kEvents, PlayerConnection::kBrowser, PlayerConnection::kWalks};

TEST(PlayerConnectionsTest, EachTableHasAConnectionOfItsOwnWithTheSameSettings) {
  std::set<std::string> database_names;
  for (const PlayerConnection connection : kConnections) {
    const PlayerConnectionSettings settings = PlayerConnectionSettingsOf(connection);
    EXPECT_FALSE(settings.DatabaseName.empty());
    // A repeated name would be dropped by the set, so the size check after the loop passes only if
    // all the names differ.
    database_names.insert(settings.DatabaseName);

    const PlayerDatabaseSettings& database = settings.Database;
    EXPECT_DOUBLE_EQ(database.FormatVersion, 4.2);
    EXPECT_FALSE(database.Exclusive);
    EXPECT_EQ(database.SessionName, "Default");
    EXPECT_EQ(database.LockParams.Delay, 500);
    EXPECT_EQ(database.LockParams.RetryCount, 10);
    EXPECT_EQ(database.Options.PageSize, 4096);
    EXPECT_EQ(database.Options.ExtentPageCount, 8);
    EXPECT_EQ(database.Options.MaxSessionCount, 367);
    EXPECT_EQ(database.Options.RandomSearchRetryCount, 10);
    EXPECT_EQ(database.CryptoAlgorithm, qbx::craNone);

    const PlayerTableSettings& table = settings.Table;
    EXPECT_EQ(table.TableName, "TVNPlayers");
    EXPECT_TRUE(table.StoreDefs);
    EXPECT_FALSE(table.InMemory || table.ReadOnly || table.Exclusive);
    EXPECT_TRUE(table.Filtered);
    EXPECT_EQ(table.MemoryTableAllocBy, 1000);
  }
  EXPECT_EQ(database_names.size(), kConnections.size());
}

TEST(PlayerConnectionsTest, AppliedParamsReachTheSessionOverEarlierValues) {
  // Each editor starts with values other than the expected ones, for example a delay of 1 against
  // 500. A parameter that ApplyPlayerDatabaseParams failed to write would therefore reach the
  // session with its old value.
  qbx::TQBXLockParamsEditor lock_params;
  lock_params.SetDelay(1);
  lock_params.SetRetryCount(3);
  qbx::TQBXOptionsEditor options;
  options.SetPageSize(8192);
  options.SetExtentPageCount(16);
  options.SetMaxSessionCount(8);
  options.SetRandomSearchRetryCount(3);
  qbx::TQBXCryptoParamsEditor crypto_params;
  crypto_params.SetCryptoAlgorithm(qbx::craBlowfish);

  ApplyPlayerDatabaseParams(PlayerConnectionSettingsOf(PlayerConnection::kWalks).Database,
                            lock_params, options, crypto_params);
  qbx::testing_support::InertSession session;
  // The session receives what the editors hold at this moment, so the export has to follow the
  // apply call.
  qbx::ExportParamsToSession(lock_params, options, crypto_params, session);

  EXPECT_EQ(session.Delay, 500);
  EXPECT_EQ(session.RetryCount, 10);
  EXPECT_EQ(session.PageSize, 4096);
  EXPECT_EQ(session.ExtentPageCount, 8);
  EXPECT_EQ(session.MaxSessionCount, 367);
  EXPECT_EQ(session.RandomSearchRetryCount, 10);
  EXPECT_EQ(session.CryptoInfo.Algorithm, qbx::craNone);
}

TEST(PlayerConnectionsTest, DatabasePathJoinsFolderStemAndExtension) {
  // The folder gets a slash and the stem gets ".qbd", so "base" and "Other" give "base/Other.qbd".
  EXPECT_EQ(PlayerDatabasePath("/srv/tvn", kPlayerDatabaseStem), "/srv/tvn/Player.qbd");
  EXPECT_EQ(PlayerDatabasePath("base", "Other"), "base/Other.qbd");
}

}  // namespace
}  // namespace stats
