// Foreign-key lookups by key. A check asks the other table whether a row
// with the key values exists. When the fields asked about lead an index of
// that table, the values go straight into a key kept with the constraint's
// plan and the index answers: a unique key has at most one entry, any other
// index stops at its first match. Whatever the key cannot answer exactly
// (NULL values, a case-insensitive index, values the field would change, a
// key whose columns lead no index) takes the general search.
#include <memory>
#include <utility>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/tables/search/key_probe.h"
#include "engine/core/tables/search/locate_plan.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"

namespace qbx {

namespace {

// Starts the probe's value list over, with room for count values.
void ClearProbeValues(TQBXKeyProbe& probe, std::size_t count) {
  while (probe.values.size() < count) probe.values.push_back(std::make_unique<TQBXVariant>());
  probe.fields.clear();
  probe.value_list.clear();
}

}  // namespace

std::unique_ptr<TQBXKeyProbe> TQBXTableData::TakeKeyProbe(std::int32_t constraint_id,
                                                          const TQBXTableData& other,
                                                          std::int32_t session) {
  std::unique_ptr<TQBXKeyProbe> probe;
  {
    std::lock_guard<std::mutex> guard(key_probes_lock_);
    for (std::size_t i = 0; i < key_probes_.size(); ++i) {
      if (key_probes_[i]->constraint_id != constraint_id) continue;
      probe = std::move(key_probes_[i]);
      key_probes_[i] = std::move(key_probes_.back());
      key_probes_.pop_back();
      break;
    }
  }
  if (probe == nullptr) {
    probe = std::make_unique<TQBXKeyProbe>();
    probe->constraint_id = constraint_id;
  }
  if (probe->table_serial != other.serial_ || probe->session != session) {
    probe->plan.reset();
    probe->table_serial = other.serial_;
    probe->session = session;
  }
  return probe;
}

void TQBXTableData::ReturnKeyProbe(std::unique_ptr<TQBXKeyProbe> probe) noexcept {
  std::lock_guard<std::mutex> guard(key_probes_lock_);
  try {
    key_probes_.push_back(std::move(probe));
  } catch (...) {
    // Without room the next check plans again.
  }
}

bool TQBXTableData::ProbeKey(TQBXCursor& cursor, TQBXKeyProbe& probe, bool& answered) {
  answered = false;
  if (probe.fields.empty() || cursor.HasFilter() || cursor.HasRange() ||
      cursor.TableFieldDefs == nullptr) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (probe.plan == nullptr || probe.plan->table_fields != probe.fields ||
      probe.plan->index_count != IndexDefs().GetCount() ||
      (probe.plan->index_id >= 0 && !IsPlanIndexCurrent(*probe.plan, cursor))) {
    auto plan = std::make_unique<TQBXLocatePlan>();
    plan->index_count = IndexDefs().GetCount();
    plan->table_fields = probe.fields;
    ChooseLocateIndex(*plan, cursor);
    probe.plan = std::move(plan);
  }
  TQBXLocatePlan& plan = *probe.plan;
  if (plan.index_id < 0 || !WritePlanKey(cursor, plan, probe.value_list)) return false;
  // A unique key of a memory table is a single seek. Other engines bracket
  // their reads (table locks, a page map brought up to date) in Search.
  if (!plan.unique || !MemoryTable || IndexManager() == nullptr) {
    // The general search's own flags: any match, from the edge.
    answered = true;
    return Search(cursor, {.extra_condition = &plan.condition, .stop_at_first = true});
  }
  answered = true;
  TQBXRecordID found_at;
  if (GetTableRecordCount() == 0 ||
      !IndexManager()->GetIndex(plan.index_id).FindFirstEqualKey(CursorSessionID(cursor),
                                                                 plan.condition, found_at)) {
    return false;
  }
  return MoveToFound(cursor, found_at, answered);
}

bool TQBXTableData::ProbeParentRow(ConstraintCursor& parent, TQBXCursor& child,
                                   const TQBXIndexDef& primary,
                                   const TQBXConstraintDefForeignKeyAction& key, bool& answered) {
  answered = false;
  TQBXCursor& rows = parent.Cursor();
  // A lent cursor is the caller's, walking the rows: the key lookup would
  // move it.
  if (parent.owned_ == nullptr || rows.TableFieldDefs == nullptr ||
      child.TableFieldDefs == nullptr) {
    return false;
  }
  std::unique_ptr<TQBXKeyProbe> probe =
      TakeKeyProbe(key.ObjectID, parent.Table(), CursorSessionID(rows));
  ClearProbeValues(*probe, key.Columns.size());
  for (std::size_t i = 0; i < key.Columns.size(); ++i) {
    TQBXVariant& value = *probe->values[i];
    child.GetFieldValue(value, child.TableFieldDefs->IndexOfObjectID(key.Columns[i].ID), true, true);
    // The columns left NULL are not asked about, as in the general lookup.
    if (value.IsNull()) continue;
    const std::int32_t n = rows.TableFieldDefs->IndexOfName(
        primary.GetColumn(static_cast<std::int32_t>(i)).FieldName);
    if (n < 0) return false;  // the general lookup reports it
    probe->fields.push_back(n);
    probe->value_list.push_back(&value);
  }
  const bool found = parent.Table().ProbeKey(rows, *probe, answered);
  ReturnKeyProbe(std::move(probe));
  return found;
}

bool TQBXTableData::ProbeReferencingRow(ConstraintCursor& child, TQBXCursor& parent,
                                        const TQBXIndexDef& primary,
                                        const TQBXConstraintDefForeignKeyAction& action,
                                        bool& answered) {
  answered = false;
  TQBXCursor& rows = child.Cursor();
  // A partial match compares NULLs too, which no key lookup does.
  if (action.MatchType == kMatchPartial || child.owned_ == nullptr ||
      rows.TableFieldDefs == nullptr ||
      parent.TableFieldDefs == nullptr) {
    return false;
  }
  std::unique_ptr<TQBXKeyProbe> probe =
      TakeKeyProbe(action.ObjectID, child.Table(), CursorSessionID(rows));
  ClearProbeValues(*probe, action.Columns.size());
  for (std::size_t i = 0; i < action.Columns.size(); ++i) {
    TQBXVariant& value = *probe->values[i];
    const std::int32_t key_field = parent.TableFieldDefs->IndexOfName(
        primary.GetColumn(static_cast<std::int32_t>(i)).FieldName);
    if (key_field < 0) return false;
    parent.GetFieldValue(value, key_field, true, true);
    if (value.IsNull()) continue;
    const std::int32_t n = rows.TableFieldDefs->IndexOfName(action.Columns[i].Name);
    if (n < 0) return false;
    probe->fields.push_back(n);
    probe->value_list.push_back(&value);
  }
  const bool found = child.Table().ProbeKey(rows, *probe, answered);
  ReturnKeyProbe(std::move(probe));
  return found;
}

}  // namespace qbx
