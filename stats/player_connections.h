// The settings of the three connections to the player database: each a
// database component and a table component bound to it by a database name
// of its own, all on one file. The file options and the encryption setting
// take effect when the file is created; an existing file keeps its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dataset/crypto_params.h"
#include "engine/dataset/lock_params.h"
#include "engine/dataset/options_params.h"
#include "dataset_base/data_types.h"
#include "stats/player_fields.h"

namespace stats {

inline constexpr char kPlayerDatabaseStem[] = "Player";
inline constexpr char kPlayerDatabaseExtension[] = ".qbd";

enum class PlayerConnection {
  kEvents,   // QBXDatabase1 / QBXTable1: the main grid, event updates, chat lookups
  kBrowser,  // QBXDatabase2 / QBXTable2: the statistics browser and the reports
  kWalks,    // QBXDatabase3 / QBXTable3: walks over all or the online players
};
inline constexpr int kPlayerConnectionCount = 3;

struct PlayerDatabaseSettings {
  double FormatVersion = 4.2;  // what the component reports for the file
  bool Exclusive = false;
  std::string SessionName = "Default";
  qbx::TQBXLockParams LockParams{.RetryCount = 10, .Delay = 500};
  qbx::TQBXOptionsRecord Options{
      .MaxSessionCount = 367, .PageSize = 4096, .ExtentPageCount = 8, .RandomSearchRetryCount = 10};
  qbx::TQBXCryptoAlgorithm CryptoAlgorithm = qbx::craNone;
};

struct PlayerTableSettings {
  std::string TableName = kPlayerTableName;
  bool StoreDefs = true;
  bool InMemory = false;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool Filtered = true;  // the first table's online filter is on from the start
  // Player names are literals: a name ending in "*" never selects the
  // players whose names start with the rest.
  host::TFilterOptions FilterOptions = host::foNoPartialCompare;
  std::int32_t MemoryTableAllocBy = 1000;
};

struct PlayerConnectionSettings {
  std::string DatabaseName;  // binds the table component to its database component
  PlayerDatabaseSettings Database;
  PlayerTableSettings Table;
};

// The settings of one connection.
PlayerConnectionSettings PlayerConnectionSettingsOf(PlayerConnection connection);

// Gives a database component's parameter groups the settings' lock
// parameters, file options and encryption.
void ApplyPlayerDatabaseParams(const PlayerDatabaseSettings& settings,
                               qbx::TQBXLockParamsEditor& lock_params,
                               qbx::TQBXOptionsEditor& options,
                               qbx::TQBXCryptoParamsEditor& crypto_params);

// base_directory + "/" + stem + ".qbd".
std::string PlayerDatabasePath(const std::string& base_directory, const std::string& stem);

}  // namespace stats
