// The steps every console-event handler and chat command takes on a player
// table: the online filter off for the look-ups and on again afterwards, a
// player found by the exact name, an edit that is posted or cancelled,
// counters raised without wrapping, a ban written into a record.
//
// The filter comes back on along every path: when a step fails, a pending
// edit is cancelled (so no half-set record is posted later by accident),
// the filter is switched on and the failure goes on to the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "dataset_base/dataset.h"

namespace stats {

// Cancels a pending edit or insert and turns the filter on; never raises,
// it runs while a failure is on its way out.
void RecoverFilteredTable(host::TDataSet& table) noexcept;

// Runs steps with the table's filter off; on success turns it on again,
// on failure recovers the table and raises the failure again.
template <typename Steps>
void WithFilterOff(host::TDataSet& table, Steps&& steps) {
  table.SetFiltered(false);
  try {
    steps();
  } catch (...) {
    RecoverFilteredTable(table);
    throw;
  }
  table.SetFiltered(true);
}

// Moves to the player of exactly that name (case-sensitive); false when
// there is none.
bool LocatePlayer(host::TDataSet& table, const std::string& player_name);

// Cancels an edit or insert in progress; never raises.
void CancelPendingEdit(host::TDataSet& table) noexcept;

// Edits the current record, runs steps and posts; when a step or the post
// fails, the pending edit is cancelled (its record lock goes with it) and
// the failure raised.
template <typename Steps>
void EditCurrentRecord(host::TDataSet& table, Steps&& steps) {
  table.Edit();
  try {
    steps();
    table.Post();
  } catch (...) {
    CancelPendingEdit(table);
    throw;
  }
}
// The current record's integer field (NULL reads 0), text field and
// boolean field (NULL reads false).
std::int32_t IntegerOf(host::TDataSet& table, const char* field);
bool BooleanOf(host::TDataSet& table, const char* field);
std::string TextOf(host::TDataSet& table, const char* field);
void SetInteger(host::TDataSet& table, const char* field, std::int32_t value);
// Raises an integer field of the record being edited by one; the new value.
std::int32_t RaiseByOne(host::TDataSet& table, const char* field);
void RaiseByOne(host::TDataSet& table, const std::string& field);
// Writes a ban into the record being edited: BanStatus the hours, TotalBans
// one more, BanReason the reason.
void RecordBan(host::TDataSet& table, std::int32_t hours, const std::string& reason);

}  // namespace stats
