// TQBXAOTable: the leaf of every operator tree, one table of a FROM list.
// It opens the base table at construction and offers its fields as hidden
// columns. Prepared, it either presents the base table itself (seen
// through its condition, its projection and an index giving the requested
// order) or copies the qualifying rows into a temporary result table.
#pragma once

#include <string>

#include "engine/sql/operators/relational_operator.h"

namespace qbx {

class TQBXAOTable : public TQBXAOBase {
 public:
  // Opens the table. Raises 11505 for an in-memory table that does not
  // exist and 10303 when opening fails (its own error is replaced). The
  // password is accepted and not used.
  TQBXAOTable(const std::string& database_name, const std::string& session_name,
              const std::string& table_name, const std::string& alias, bool in_memory, bool live,
              const std::string& password);
  // Releases a read still held; never raises.
  ~TQBXAOTable() override;

  // The base table in place when it can serve as the result, else a copy.
  void Materialize() override;
  // Whether the table's search can run the condition (or a part of it) as
  // a key range of one of its indexes; false without a condition.
  bool ConditionCanUseIndex();
  // The shared read of the base table (none for in-memory and temporary tables).
  void BeginRead() override;
  void EndRead() override;

  // The component on the base table: ResultTable until a copy replaces
  // it, then null (the copy frees it).
  TQBXTable* Source = nullptr;
  bool ReadHeld = false;  // the shared read of Source is held

 private:
  // Whether the read applies to Source (disk tables only).
  bool SourceNeedsRead() const;
  // The name of an index of Source that gives the sort; empty when none does.
  std::string IndexGivingSort();
  // Whether a copy is filled by walking Source in the order of that index
  // rather than in table order and then sorted by an index of its own.
  bool WalkIndexForCopy() const;
  // Source filters by the condition from now on; the operator no longer holds it.
  void HandConditionToSource();
  void PresentInPlace();
  void CopyRows(bool ordered);
  void FillCopy(TQBXTable& copy, bool ordered);
};

}  // namespace qbx
