// TQBXBaseConstraintManager: a table's constraints. It resolves the names a
// constraint definition refers to into ObjectIDs, names unnamed constraints,
// adds and drops the key constraints that primary and unique indexes imply,
// makes the foreign-key actions kept in referenced tables, and checks every
// inserted or updated record.
//
// Thread safety: none of its own; the owning table object's lock serialises
// the sessions that call it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/base/record_id.h"
#include "engine/core/schema/constraint_defs.h"

namespace qbx {

class TQBXCursor;
class TQBXFieldDef;
class TQBXIndexDef;
class TQBXStream;
class TQBXTableData;

// Whether an index built from this cursor implies a key constraint: a
// primary or unique index that is neither temporary nor on a temporary table.
bool IndexImpliesKeyConstraint(const TQBXIndexDef& index, const TQBXCursor& cursor);

// Raises 30319 (primary key) or 30320 (unique) for a repeated key.
[[noreturn]] void RaiseDuplicateKey(const std::string& name, bool primary);

class TQBXBaseConstraintManager {
 public:
  // Empty definitions; the table is borrowed and outlives the manager.
  explicit TQBXBaseConstraintManager(TQBXTableData& table);
  virtual ~TQBXBaseConstraintManager() = default;
  TQBXBaseConstraintManager(const TQBXBaseConstraintManager&) = delete;
  TQBXBaseConstraintManager& operator=(const TQBXBaseConstraintManager&) = delete;

  // The constraint list's stream form.
  void LoadFromStream(TQBXStream& stream);
  void SaveToStream(TQBXStream& stream) const;

  // Tests the record against every constraint in list order and raises at
  // the first violation (30330, 30319, 11420, 30320, 30026, 30029, 30030;
  // 30329, 30024, 30028 for a column whose field is gone; 30036 for an
  // unknown kind). Foreign keys are skipped with skip_foreign_keys.
  void CheckRecord(TQBXCursor* cursor, std::int32_t session, bool skip_foreign_keys,
                   const TQBXRecordID& record_id, bool insert,
                   const std::uint8_t* old_record, const std::uint8_t* new_record);

  // Whether CheckRecord with these arguments reads stored records (of this
  // table or a referenced one): a foreign key it checks, a key it inserts
  // or an update that moves a key; an unknown kind too, for CheckRecord to
  // refuse where it always did. The other checks look at the new record
  // alone. Raises 20018 for a key on an unknown index.
  bool ReadsStoredRecords(bool skip_foreign_keys, bool insert, const std::uint8_t* old_record,
                          const std::uint8_t* new_record) const;

  // Fills in the IDs the definition refers to from its names. Raises 30325,
  // 30326 (index), 30331, 30332, 11419, 30027 (field), 30037 (kind above 5).
  void ResolveConstraint(TQBXConstraintDef& definition);
  void ResolveAllConstraints();
  // Names every unnamed constraint. Raises 30038 for an unnamed primary key
  // or unique constraint.
  void GenerateConstraintNames();

  // Adds the primary-key or unique constraint a primary or unique index
  // implies (nothing for a plain index), with a new ObjectID, resolved.
  void AddIndexKeyConstraint(const TQBXIndexDef& index);
  // Deletes the first primary-key or unique constraint on that index.
  void DeleteIndexKeyConstraint(std::int32_t index_id);
  // Called on the referenced table's manager: appends the action paired with
  // the foreign key and returns it.
  TQBXConstraintDefForeignKeyAction& CreateForeignKeyAction(
      const TQBXConstraintDefForeignKey& foreign_key, const std::string& referencing_table,
      std::int32_t referencing_table_id);

  TQBXConstraintDefs& ConstraintDefs() { return *constraint_defs_; }
  const TQBXConstraintDefs& ConstraintDefs() const { return *constraint_defs_; }

 private:
  // The table field of that ObjectID and its number, or null.
  const TQBXFieldDef* FieldByID(std::int32_t id, std::int32_t& field_no) const;
  void CheckKey(const TQBXConstraintDefUnique& key, std::int32_t session,
                const TQBXRecordID& record_id, bool insert, const std::uint8_t* old_record,
                const std::uint8_t* new_record);
  void CheckRange(const TQBXConstraintDefCheck& check, const std::uint8_t* record);

  TQBXTableData& table_;                             // borrowed: the owner
  std::unique_ptr<TQBXConstraintDefs> constraint_defs_;  // owned, in check order
};

}  // namespace qbx
