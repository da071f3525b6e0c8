// The player table's structure as data: its 134 fields (host type, size and
// the value a new player starts with) and its 269 single-column indexes, and
// the host field and index definitions a table component is given to create
// the table from.
#pragma once

#include <string>
#include <vector>

#include "dataset_base/data_types.h"
#include "dataset_base/field_defs.h"
#include "dataset_base/index_defs.h"

namespace stats {

// What a new player's record holds in a field.
enum class InitialValue {
  kAssignedByEngine,   // the AutoInc record number
  kPlayerName,         // the name the player connected with
  kLastPlayerIp,       // address of the console's last accepted connection
  kLastAccountNumber,  // account token of the console's last client-join line
  kOne,
  kCurrentTime,        // seconds since 1970 (UTC)
  kEmpty,              // empty text
  kFalse,
  kZero,               // 0, or 0.0 for a float
};

struct PlayerFieldRow {
  std::string Name;
  host::TFieldType Type;
  int Size;  // characters of a string; 0 otherwise
  InitialValue Initial;
};

struct PlayerIndexRow {
  std::string Name;
  std::string Field;  // every index has exactly one column
  host::TIndexOptions Options;
};

inline constexpr int kPlayerFieldCount = 134;
inline constexpr int kPlayerIndexCount = 269;

// The fields in table order.
const std::vector<PlayerFieldRow>& PlayerFieldRows();
// The indexes in table order: the two on ID, the unique one on PlayerName,
// then an ascending and a descending index for each field after ID.
const std::vector<PlayerIndexRow>& PlayerIndexRows();

// Replaces the definitions with the player table's fields, none required.
void DefinePlayerFields(host::TFieldDefs& defs);
// Replaces the definitions with the player table's indexes.
void DefinePlayerIndexes(host::TIndexDefs& defs);

}  // namespace stats
