/*
 * Supplies the settings with which PlayerDatabase sets up its components, and the path of the file
 * they share. The three connections differ only in their database name.
 */
#include "stats/player_connections.h"

namespace stats {

namespace {

// Each table component finds its own database component by one of these
// names, so every table has a connection of its own.
const char* DatabaseNameOf(PlayerConnection connection) {
  switch (connection) {
    case PlayerConnection::kEvents: return "PlayerDatabase1";
    case PlayerConnection::kBrowser: return "PlayerDatabase2";
    case PlayerConnection::kWalks: return "PlayerDatabase3";
  }
  return "";
}

}  // namespace

// All other settings keep the defaults of their structs, so a changed default reaches all three
// connections.
PlayerConnectionSettings PlayerConnectionSettingsOf(PlayerConnection connection) {
  PlayerConnectionSettings settings;
  settings.DatabaseName = DatabaseNameOf(connection);
  return settings;
}

// Covers only the three parameter groups; SetUpDatabase sets the names and the exclusive flag on
// the component itself.
void ApplyPlayerDatabaseParams(const PlayerDatabaseSettings& settings,
                               qbx::TQBXLockParamsEditor& lock_params,
                               qbx::TQBXOptionsEditor& options,
                               qbx::TQBXCryptoParamsEditor& crypto_params) {
  lock_params.SetRetryCount(settings.LockParams.RetryCount);
  lock_params.SetDelay(settings.LockParams.Delay);
  options.SetMaxSessionCount(settings.Options.MaxSessionCount);
  options.SetPageSize(settings.Options.PageSize);
  options.SetExtentPageCount(settings.Options.ExtentPageCount);
  options.SetRandomSearchRetryCount(settings.Options.RandomSearchRetryCount);
  crypto_params.SetCryptoAlgorithm(settings.CryptoAlgorithm);
}

std::string PlayerDatabasePath(const std::string& base_directory, const std::string& stem) {
  // Nothing is normalised: "data" and "Player" give "data/Player.qbd", and an empty base directory
  // gives "/Player.qbd".
  return base_directory + "/" + stem + kPlayerDatabaseExtension;
}

}  // namespace stats
