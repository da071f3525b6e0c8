/*
 * Runs three database and table pairs on one player file. The constructor only configures the
 * pairs; opening or creating a file first closes all of them, then gives each database component
 * the same path, and opens databases before the tables that depend on them. Creation goes through
 * the first pair, and the others join once the table exists. New records are also written through
 * the first table.
 */
#include "stats/player_database.h"

#include <array>
#include <utility>

#include "platform/files.h"
#include "stats/player_fields.h"
#include "stats/player_name.h"
#include "stats/player_schema.h"

namespace stats {

namespace {

constexpr std::array<PlayerConnection, kPlayerConnectionCount> kConnections = {
    PlayerConnection::kEvents, PlayerConnection::kBrowser, PlayerConnection::kWalks};

void SetUpDatabase(qbx::TQBXDatabase& database, const PlayerConnectionSettings& settings) {
  database.SetDatabaseName(settings.DatabaseName);
  database.SetSessionName(settings.Database.SessionName);
  database.SetExclusive(settings.Database.Exclusive);
  ApplyPlayerDatabaseParams(settings.Database, database.LockParams(), database.Options(),
                            database.CryptoParams());
}

// The table gets the same database name as its database component in SetUpDatabase, and the same
// session name. That pair of names is what binds the two, so they must change together.
void SetUpTable(qbx::TQBXTable& table, const PlayerConnectionSettings& settings) {
  table.SetDatabaseName(settings.DatabaseName);
  table.SetSessionName(settings.Database.SessionName);
  table.StoreDefs = settings.Table.StoreDefs;
  table.SetInMemory(settings.Table.InMemory);
  table.SetReadOnly(settings.Table.ReadOnly);
  table.Exclusive = settings.Table.Exclusive;
  table.SetFiltered(settings.Table.Filtered);
  table.SetFilterOptions(settings.Table.FilterOptions);
  table.MemoryTableAllocBy = settings.Table.MemoryTableAllocBy;
}

}  // namespace

PlayerDatabase::PlayerDatabase(std::string base_directory)
    : base_directory_(std::move(base_directory)) {
  for (const PlayerConnection connection : kConnections) {
    const PlayerConnectionSettings settings = PlayerConnectionSettingsOf(connection);
    SetUpDatabase(Database(connection), settings);
    SetUpTable(Table(connection), settings);
  }
}

PlayerDatabase::~PlayerDatabase() {
  try {
    // Close may raise, and an exception leaving a destructor would end the program.
    Close();
  } catch (...) {
    // Closing only releases; the components' own destructors finish the job.
  }
}

qbx::TQBXDatabase& PlayerDatabase::Database(PlayerConnection connection) {
  switch (connection) {
    case PlayerConnection::kEvents: return QBXDatabase1;
    case PlayerConnection::kBrowser: return QBXDatabase2;
    case PlayerConnection::kWalks: break;
  }
  return QBXDatabase3;
}

qbx::TQBXTable& PlayerDatabase::Table(PlayerConnection connection) {
  switch (connection) {
    case PlayerConnection::kEvents: return QBXTable1;
    case PlayerConnection::kBrowser: return QBXTable2;
    case PlayerConnection::kWalks: break;
  }
  return QBXTable3;
}

void PlayerDatabase::Close() {
  // All tables close before the first database does, so no table is left open on a closed
  // database.
  for (const PlayerConnection connection : kConnections) Table(connection).Close();
  for (const PlayerConnection connection : kConnections) Database(connection).Close();
}

void PlayerDatabase::SetFileName(const std::string& path) {
  for (const PlayerConnection connection : kConnections) {
    Database(connection).SetDatabaseFileName(path);
  }
}

void PlayerDatabase::OpenPlayerDatabase(const std::string& stem) {
  const std::string path = PlayerDatabasePath(base_directory_, stem);
  // Closing comes first so that no component is still open on an earlier file when the path
  // changes.
  Close();
  SetFileName(path);
  for (const PlayerConnection connection : kConnections) Database(connection).Open();
  for (const PlayerConnection connection : kConnections) {
    Table(connection).SetTableName(kPlayerTableName);
    Table(connection).Open();
  }
}

CreateOutcome PlayerDatabase::CreatePlayerDatabase(const std::string& stem) {
  const std::string path = PlayerDatabasePath(base_directory_, stem);
  // Runs before the existence check, so kAlreadyExists also leaves a previously opened database
  // closed.
  Close();
  if (platform::FileExists(path)) return CreateOutcome::kAlreadyExists;

  SetFileName(path);
  // Only the first connection makes the file and its table. The other two open afterwards, because
  // they need the file, and their tables need "TVNPlayers" to exist in it.
  QBXDatabase1.CreateDatabase();
  QBXDatabase1.Open();
  CreatePlayerTable();
  QBXTable1.Open();
  QBXDatabase2.Open();
  QBXDatabase3.Open();
  QBXTable2.SetTableName(kPlayerTableName);
  QBXTable3.SetTableName(kPlayerTableName);
  QBXTable2.Open();
  QBXTable3.Open();
  return CreateOutcome::kCreated;
}

void PlayerDatabase::CreatePlayerTable() {
  QBXTable1.Close();
  QBXTable1.SetTableName(kPlayerTableName);
  // Deletes the old table with all its records; the definitions filled in below then describe the
  // new one, so they must be complete before CreateTable.
  if (QBXTable1.Exists()) QBXTable1.DeleteTable(true);
  DefinePlayerFields(QBXTable1.FieldDefs());
  DefinePlayerIndexes(QBXTable1.IndexDefs());
  QBXTable1.CreateTable();
}

void PlayerDatabase::InsertNewPlayer(const NewPlayerInputs& inputs) {
  NewPlayerInputs named = inputs;
  // The stored name passes through PlayerNameOf just as the names PlayerEvents looks up do;
  // otherwise a later lookup could miss this record.
  named.PlayerName = PlayerNameOf(inputs.PlayerName);
  QBXTable1.Append();
  try {
    // The ID is not among these values, so it stays unset here for the engine to number.
    for (const PlayerFieldValue& value : NewPlayerValues(named)) {
      QBXTable1.FieldByName(value.FieldName)->SetAsVariant(value.Value);
    }
    QBXTable1.Post();
  } catch (...) {
    // A refused record must not stay half-made in insert state, where the
    // next event's lookup would trip over it.
    QBXTable1.Cancel();
    throw;
  }
}

}  // namespace stats
