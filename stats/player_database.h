// The player database "Player.qbd" on its three connections: three database
// components on the one file and one table component "TVNPlayers" on each,
// named as the main window names them. It opens or creates the file, makes
// the table and adds new players; the statistics code uses the tables.
//
//   QBXDatabase1 / QBXTable1  the main grid, event updates, chat lookups
//   QBXDatabase2 / QBXTable2  the statistics browser and the reports
//   QBXDatabase3 / QBXTable3  walks over all or the online players
//
// The online list is not kept here: whoever opens or creates the database
// clears it afterwards.
//
// The database components take the fixed names of PlayerConnectionSettingsOf
// in the default session, so one PlayerDatabase exists at a time.
// REQUIRES: qbx::StartEngine() ran before one is made, and ShutdownEngine()
// runs only after it is gone.
//
// Thread safety: used by the thread that owns the components.
#pragma once

#include <string>

#include "engine/dataset/components/database.h"
#include "engine/dataset/table/table.h"
#include "stats/new_player.h"
#include "stats/player_connections.h"

namespace stats {

// What CreatePlayerDatabase did.
enum class CreateOutcome {
  kCreated,
  kAlreadyExists,  // nothing was made and nothing is open
};

// The message box the main window shows for kAlreadyExists.
inline constexpr char kDatabaseExistsText[] = "Player Database already Exists.";
inline constexpr char kDatabaseExistsCaption[] = "Create Abort";

class PlayerDatabase {
 public:
  // Closed components, set up as the connections' settings say; the file
  // lives in base_directory.
  explicit PlayerDatabase(std::string base_directory);
  // Closes the tables, then the databases.
  ~PlayerDatabase();
  PlayerDatabase(const PlayerDatabase&) = delete;
  PlayerDatabase& operator=(const PlayerDatabase&) = delete;

  // Opens base_directory/stem.qbd on all three connections, each table on
  // "TVNPlayers". Raises what the components raise (a missing or damaged
  // file, a missing table); what opened before the failure stays open.
  void OpenPlayerDatabase(const std::string& stem);
  // Creates base_directory/stem.qbd with the player table and opens all
  // three connections. An existing file is left alone: kAlreadyExists with
  // everything closed.
  CreateOutcome CreatePlayerDatabase(const std::string& stem);
  // On the first connection, replaces any table "TVNPlayers" by a new,
  // empty one; QBXTable1 is left closed. REQUIRES: QBXDatabase1 is open.
  void CreatePlayerTable();
  // Appends and posts a new player's record on QBXTable1, the name cut by
  // the name rule (player_name.h). A name already present raises the
  // unique index's error and leaves the table in browse mode.
  // REQUIRES: QBXTable1 is open and its filter is off.
  void InsertNewPlayer(const NewPlayerInputs& inputs);
  // Closes QBXTable1 .. QBXTable3, then QBXDatabase1 .. QBXDatabase3.
  void Close();

  const std::string& BaseDirectory() const { return base_directory_; }
  qbx::TQBXDatabase& Database(PlayerConnection connection);
  qbx::TQBXTable& Table(PlayerConnection connection);

  qbx::TQBXDatabase QBXDatabase1;
  qbx::TQBXDatabase QBXDatabase2;
  qbx::TQBXDatabase QBXDatabase3;
  qbx::TQBXTable QBXTable1;
  qbx::TQBXTable QBXTable2;
  qbx::TQBXTable QBXTable3;

 private:
  void SetFileName(const std::string& path);

  std::string base_directory_;
};

}  // namespace stats
