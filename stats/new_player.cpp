/*
 * Builds a new player's record as a list of field names and values, without touching a table.
 * NewPlayerValues walks the schema rows in order, and InitialValueOf turns each row's kind of
 * initial value into a constant or one of the caller's inputs.
 */
#include "stats/new_player.h"

#include "stats/player_schema.h"

namespace stats {

namespace {

// The zero follows the field's type: an ftFloat row gets the double 0.0, any other type the 64-bit
// integer 0.
host::Variant ZeroOf(host::TFieldType type) {
  if (type == host::ftFloat) return host::Variant(0.0);
  return host::Variant(std::int64_t{0});
}

host::Variant InitialValueOf(const PlayerFieldRow& row, const NewPlayerInputs& inputs) {
  switch (row.Initial) {
    case InitialValue::kPlayerName: return host::Variant(inputs.PlayerName);
    case InitialValue::kLastPlayerIp: return host::Variant(inputs.LastPlayerIp);
    case InitialValue::kLastAccountNumber: return host::Variant(inputs.LastAccountNumber);
    case InitialValue::kOne: return host::Variant(std::int64_t{1});
    case InitialValue::kCurrentTime: return host::Variant(inputs.CurrentTime);
    case InitialValue::kEmpty: return host::Variant(std::string());
    case InitialValue::kFalse: return host::Variant(false);
    case InitialValue::kZero: return ZeroOf(row.Type);
    case InitialValue::kAssignedByEngine: break;
  }
  // An empty variant. NewPlayerValues skips the kAssignedByEngine rows, so none of them ends up
  // here.
  return host::Variant();
}

}  // namespace

std::vector<PlayerFieldValue> NewPlayerValues(const NewPlayerInputs& inputs) {
  std::vector<PlayerFieldValue> values;
  for (const PlayerFieldRow& row : PlayerFieldRows()) {
    if (row.Initial == InitialValue::kAssignedByEngine) continue;
    values.push_back({row.Name, InitialValueOf(row, inputs)});
  }
  return values;
}

}  // namespace stats
