#include "stats/player_table_steps.h"

#include <vector>

#include "dataset_base/field.h"
#include "stats/ban_rules.h"
#include "stats/capped_count.h"
#include "stats/player_fields.h"

namespace stats {

void CancelPendingEdit(host::TDataSet& table) noexcept {
  try {
    if (table.State() == host::dsEdit || table.State() == host::dsInsert) table.Cancel();
  } catch (...) {
    // The edit dies with the next move at the latest; the caller reports
    // the failure that brought it here.
  }
}

void RecoverFilteredTable(host::TDataSet& table) noexcept {
  CancelPendingEdit(table);
  try {
    table.SetFiltered(true);
  } catch (...) {
    // A table that cannot filter now shows what it showed; the caller
    // reports the original failure.
  }
}

bool LocatePlayer(host::TDataSet& table, const std::string& player_name) {
  return table.Locate(player_fields::PlayerName, {host::Variant(player_name)}, 0);
}

std::int32_t IntegerOf(host::TDataSet& table, const char* field) {
  return table.FieldByName(field)->AsInteger();
}

bool BooleanOf(host::TDataSet& table, const char* field) { return table.FieldByName(field)->AsBoolean(); }

std::string TextOf(host::TDataSet& table, const char* field) {
  return table.FieldByName(field)->AsString();
}

void SetInteger(host::TDataSet& table, const char* field, std::int32_t value) {
  table.FieldByName(field)->SetAsInteger(value);
}

std::int32_t RaiseByOne(host::TDataSet& table, const char* field) {
  host::TField* target = table.FieldByName(field);
  const std::int32_t raised = CapToInt32(std::int64_t{target->AsInteger()} + 1);
  target->SetAsInteger(raised);
  return raised;
}

void RaiseByOne(host::TDataSet& table, const std::string& field) { RaiseByOne(table, field.c_str()); }

void RecordBan(host::TDataSet& table, std::int32_t hours, const std::string& reason) {
  SetInteger(table, player_fields::BanStatus, hours);
  SetInteger(table, player_fields::TotalBans, TotalBansAfterBan(IntegerOf(table, player_fields::TotalBans)));
  table.FieldByName(player_fields::BanReason)->SetAsString(reason);
}

}  // namespace stats
