// The record a player gets on first connecting: every field but ID (which
// the engine numbers) with its initial value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset_base/variant.h"

namespace stats {

// What the initial values are made from besides constants.
struct NewPlayerInputs {
  std::string PlayerName;
  std::string LastPlayerIp;       // the console's address of the last accepted connection
  std::string LastAccountNumber;  // the console's account token of the last client-join line
  std::int64_t CurrentTime = 0;   // seconds since 1970 (UTC)
};

struct PlayerFieldValue {
  std::string FieldName;
  host::Variant Value;
};

// One value per field but ID, in field order: texts as strings, integers as
// 64-bit integers, floats as doubles, booleans as booleans.
std::vector<PlayerFieldValue> NewPlayerValues(const NewPlayerInputs& inputs);

}  // namespace stats
