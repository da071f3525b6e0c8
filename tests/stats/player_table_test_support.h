// The player table on a database file, reached the way the table component
// will reach it: host definitions converted to the engine's, a local session
// with a connection's settings, a local cursor on the table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/variant.h"
#include "engine/dataset/definitions/field_def_conversion.h"
#include "engine/dataset/definitions/index_def_conversion.h"
#include "engine/dataset/session/local_session.h"
#include "engine/dataset/session_params.h"
#include "dataset_base/variant.h"
#include "engine/dataset/cursor/local_cursor_registration.h"
#include "stats/new_player.h"
#include "stats/player_connections.h"
#include "stats/player_fields.h"
#include "stats/player_schema.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"
#include "tests/engine/support/scratch_folder.h"

namespace stats::testing {

// The engine's field, index and constraint definitions of the player table,
// made as the table component makes them when it creates a table.
struct PlayerEngineDefs {
  PlayerEngineDefs() {
    host::TFieldDefs host_fields(nullptr);
    host::TIndexDefs host_indexes(nullptr);
    DefinePlayerFields(host_fields);
    DefinePlayerIndexes(host_indexes);
    qbx::TQBXAdvFieldDefs adv_fields;
    qbx::FieldDefsToAdvFieldDefs(host_fields, adv_fields);
    qbx::IndexDefsToEngineIndexDefs(host_indexes, host_fields, adv_fields, indexes);
    qbx::AdvFieldDefsToEngineDefs(adv_fields, indexes, qbx::TableLifetime::kPermanent, fields,
                                  constraints);
  }

  qbx::TQBXFieldDefs fields;
  qbx::TQBXIndexDefs indexes;
  qbx::TQBXConstraintDefs constraints;
};

// A session (off) on the file with the connection's database settings.
inline std::unique_ptr<qbx::TQBXLocalSession> PlayerSession(const std::string& path,
                                                            PlayerConnection connection) {
  const PlayerConnectionSettings settings = PlayerConnectionSettingsOf(connection);
  qbx::TQBXLockParamsEditor lock_params;
  qbx::TQBXOptionsEditor options;
  qbx::TQBXCryptoParamsEditor crypto_params;
  ApplyPlayerDatabaseParams(settings.Database, lock_params, options, crypto_params);
  auto session = std::make_unique<qbx::TQBXLocalSession>();
  session->DatabaseName = settings.DatabaseName;
  session->DatabaseFileName = path;
  session->Exclusive = settings.Database.Exclusive;
  qbx::ExportParamsToSession(lock_params, options, crypto_params, *session);
  return session;
}

// Stores the host value into engine as a field is set from it.
inline void ToEngineValue(const host::Variant& value, qbx::TQBXVariant& engine) {
  switch (value.kind()) {
    case host::Variant::Kind::Boolean: engine.SetAsBoolean(value.AsBoolean()); break;
    case host::Variant::Kind::Integer: engine.SetAsLargeInt(value.AsInt64()); break;
    case host::Variant::Kind::Float: engine.SetAsDouble(value.AsDouble()); break;
    case host::Variant::Kind::String: engine.SetAsString(value.AsString()); break;
    default: engine.SetNull(); break;
  }
}

using PlayerCursor = qbx::local_cursor_testing::TestLocalCursor;

// Sets the values into the cursor's record buffer.
inline void SetValues(PlayerCursor& cursor, const std::vector<PlayerFieldValue>& values) {
  for (const PlayerFieldValue& value : values) {
    qbx::TQBXVariant engine;
    ToEngineValue(value.Value, engine);
    cursor.SetFieldValue(engine, cursor.FieldNo(value.FieldName), nullptr, false);
  }
}

// Posts a new record of the values; the cursor's Status tells how it went.
inline void InsertRecord(PlayerCursor& cursor, const std::vector<PlayerFieldValue>& values) {
  cursor.BeginInsert();
  cursor.InitRecord(cursor.RecordBuffer, true);
  SetValues(cursor, values);
  cursor.PostRecord(true);
}

// A database file "Player.qbd" in a scratch folder, made with the first
// connection's settings and holding the empty player table.
class PlayerTableTest : public ::testing::Test {
 protected:
  PlayerTableTest() : path_(PlayerDatabasePath(folder_.path(), kPlayerDatabaseStem)) {
    qbx::RegisterLocalCursors();
  }
  ~PlayerTableTest() override { qbx::RegisterLocalCursorFactory(nullptr); }

  // Creates the file and the table through a session that is then dropped.
  void CreateFileAndTable() {
    auto session = PlayerSession(path_, PlayerConnection::kEvents);
    session->CreateDatabase();
    session->SetConnected(true);
    PlayerEngineDefs defs;
    PlayerCursor cursor(*session, kPlayerTableName);
    cursor.Exclusive = true;  // as the table component creates tables
    cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
  }
  // A connected session of the connection.
  std::unique_ptr<qbx::TQBXLocalSession> Connect(PlayerConnection connection) {
    auto session = PlayerSession(path_, connection);
    session->SetConnected(true);
    return session;
  }
  // An open cursor on the player table.
  static std::unique_ptr<PlayerCursor> OpenTable(qbx::TQBXBaseSession& session) {
    auto cursor = std::make_unique<PlayerCursor>(session, kPlayerTableName);
    cursor->Open();
    return cursor;
  }

  qbx::test::ScratchFolder folder_;
  std::string path_;
};

}  // namespace stats::testing
