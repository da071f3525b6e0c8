// The rebuild of a table into new definitions. Each step that fails appends
// its message to the log and undoes what the steps before it made; the old
// table is touched only by the last two steps, under a lock on its name.
#include "engine/dataset/restructure/table_restructure.h"

#include <memory>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/definitions/foreign_key_conversion.h"
#include "engine/dataset/restructure/companion_table.h"
#include "engine/dataset/restructure/log_text.h"
#include "engine/dataset/restructure/record_copy.h"
#include "engine/dataset/restructure/table_name_lock.h"

namespace qbx {

namespace {

constexpr const char* kOperationWord = "restructure";
constexpr const char* kTempTablePrefix = "TEMP_TABLE_";
// Keys made in other tables before the swap carry this prefix; renaming the
// new table into the old name strips it, so they end under their old names.
constexpr const char* kPendingKeyPrefix = "QBXFKTNP_";

// A failure message: "Error - <word> table '<table>' failed. " + what +
// " due to error: \r\n<error>\r\n"; the ones that name the new table take
// its name in what.
struct Failure {
  const char* what;
  bool names_new_table;
};

constexpr Failure kCannotCreateStructure = {"Cannot create structure for new table", false};
constexpr Failure kCannotCreateTemp = {"Cannot create temporary table '%s'", true};
constexpr Failure kCannotOpenTemp = {"Cannot open temporary table '%s'", true};
constexpr Failure kCannotOpenSource = {"Cannot open source table", false};
constexpr Failure kCannotCopyRecords = {"Cannot copy records to temporary table", false};
constexpr Failure kCannotRecreateKeys = {"Cannot recreate foreign keys referencing this table", false};
constexpr Failure kCannotCloseTemp = {"Cannot close temporary table", false};
constexpr Failure kCannotCopyData = {"Cannot copy data", false};
constexpr Failure kCannotDeleteTable = {"Cannot delete table", false};
constexpr Failure kCannotRenameTemp = {"Cannot rename temporary table '%s'", true};

// The value the next insert of an AutoInc field would get; the insert is
// cancelled, the value stays spent.
std::int64_t DrawNextValue(TQBXTable& table, host::TField& field) {
  table.Insert();
  const std::int64_t value = field.AsLargeInt();
  table.Cancel();
  return value;
}

class TableRebuild {
 public:
  TableRebuild(TQBXTable& table, std::string& log) : table_(table), log_(log) {}

  bool Run() {
    table_.CheckInactive();
    const bool exclusive = table_.Exclusive;
    table_.Exclusive = true;
    const std::string log_before = log_;
    try {
      Rebuild();
    } catch (...) {
      Finish(exclusive);
      throw;
    }
    Finish(exclusive);
    return log_ == log_before;
  }

 private:
  void Rebuild() {
    new_table_ = NewCompanionTable(table_);
    do {
      new_table_->SetTableName(UniqueTempName(kTempTablePrefix + table_.TableName() + "_"));
    } while (new_table_->Exists());
    new_table_->Exclusive = true;

    if (!Step(kCannotCreateStructure, [&] { PrepareRestructureDefs(); })) return;
    if (!Step(kCannotCreateTemp, [&] { new_table_->CreateTable(); })) return;
    if (!Step(kCannotOpenTemp, [&] { new_table_->Open(); })) return DeleteRebuildTempTable();
    if (!Step(kCannotOpenSource, [&] { table_.Open(); })) return Abandon();

    const std::size_t log_size = log_.size();
    if (!Step(kCannotCopyRecords, [&] { CopyIntoNewTable(); })) return Abandon();
    if (log_.size() != log_size) return Abandon();
    // Keys of other tables are checked against the new table: it must be
    // closed before they are made.
    if (!Step(kCannotCloseTemp, [&] { new_table_->Close(); })) return Abandon();
    if (!Step(kCannotRecreateKeys, [&] { RecreateReferencingForeignKeys(); })) return Abandon();

    // From here to the rename no other session may read or change the old
    // table: the lock is taken while the exclusive cursor still holds it.
    std::unique_ptr<TQBXTableNameLock> name_lock;
    if (!Step(kCannotDeleteTable, [&] {
          name_lock = std::make_unique<TQBXTableNameLock>(*table_.Database()->Handle(),
                                                          table_.TableName());
        })) {
      return Abandon();
    }
    CloseRebuildSource();
    if (!Step(kCannotDeleteTable, [&] { table_.DeleteTable(true); })) {
      name_lock.reset();
      return DeleteRebuildTempTable();
    }
    Step(kCannotRenameTemp, [&] { new_table_->RenameTable(table_.TableName()); });
  }

  // Runs one step; a failure appends message with the step's error and
  // answers false.
  template <typename Action>
  bool Step(const Failure& failure, Action action) {
    try {
      action();
      return true;
    } catch (...) {
      AppendFailure(failure, CurrentErrorText());
      return false;
    }
  }

  void AppendFailure(const Failure& failure, const std::string& error) {
    const std::string format =
        std::string("Error - %s table '%s' failed. ") + failure.what + " due to error: \r\n%s\r\n";
    if (failure.names_new_table) {
      log_ += FormatLogText(format,
                            {kOperationWord, table_.TableName(), new_table_->TableName(), error});
    } else {
      log_ += FormatLogText(format, {kOperationWord, table_.TableName(), error});
    }
  }

  void PrepareRestructureDefs() {
    TQBXTable& target = *new_table_;
    target.FieldDefs().Clear();
    target.IndexDefs().Clear();
    target.EngineIndexes().Clear();
    target.AdvFieldDefs().Assign(table_.RestructureFields());
    target.EngineIndexes().Assign(table_.RestructureIndexes());
    target.ForeignKeyDefs().Assign(table_.RestructureForeignKeys());
    // A key of the table on itself refers to the new table.
    RetargetForeignKeyDefs(table_.TableName(), target.TableName(), target.ForeignKeyDefs());
  }

  void CopyIntoNewTable() {
    std::string copy_log;
    CopyRecords(table_, *new_table_, TQBXCopyProgress::kThroughSource, copy_log, tbopRestructure);
    if (!copy_log.empty()) {
      AppendFailure(kCannotCopyData, copy_log);
      return;
    }
    ContinueSequences();
  }

  // Values the old table's sequences already gave out are not given again,
  // even when their records were deleted before the rebuild.
  void ContinueSequences() {
    for (int i = 0; i < new_table_->FieldCount(); ++i) {
      host::TField& field = *new_table_->Fields()[i];
      const TQBXAdvFieldDef* definition = new_table_->AdvFieldDefs().Find(field.FieldName());
      const TQBXAdvFieldDef* old_definition = table_.AdvFieldDefs().Find(field.FieldName());
      if (definition == nullptr || old_definition == nullptr) continue;
      if (!IsAutoIncAdvancedType(definition->DataType) ||
          !IsAutoIncAdvancedType(old_definition->DataType)) {
        continue;
      }
      const std::int64_t old_next = DrawNextValue(table_, *table_.FieldByName(field.FieldName()));
      const std::int64_t new_next = DrawNextValue(*new_table_, field);
      const bool descending = definition->Increment < 0;
      const std::int64_t next = (descending ? old_next < new_next : old_next > new_next) ? old_next : new_next;
      // Neither drawn value was stored: the next insert may take it.
      std::int64_t current = next;
      if (__builtin_sub_overflow(next, definition->Increment, &current)) current = next;
      new_table_->SetAutoIncValue(field.Index(), current);
    }
  }

  // Every key of another table that refers to this one is made again,
  // pointing at the new table.
  void RecreateReferencingForeignKeys() {
    std::unique_ptr<TQBXTable> other = NewCompanionTable(*new_table_);
    other->Exclusive = true;
    const TQBXConstraintDefs& constraints = table_.TableConstraints();
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      const TQBXConstraintDef& constraint = constraints.GetConstraintDef(i);
      if (constraint.Kind != kConstraintForeignKeyAction) continue;
      const auto& action = static_cast<const TQBXConstraintDefForeignKeyAction&>(constraint);
      // The table's keys on itself went into the new table with its definitions.
      if (UpperName(action.Reference1.Name) == UpperName(table_.TableName())) continue;
      other->SetTableName(action.Reference1.Name);
      other->Open();
      const TQBXForeignKeyDef* partner = other->ForeignKeyDefs().Find(action.Reference2.Name);
      if (partner == nullptr) {
        other->Close();
        throw EQBXException::CreateFmt(11581, "Cannot find foreign key '%s'",
                                       {action.Reference2.Name});
      }
      TQBXForeignKeyDef key;
      key.FieldNames = partner->FieldNames;
      other->Close();
      key.ReferencedTableName = new_table_->TableName();
      key.MatchType = action.MatchType;
      key.OnDeleteRule = action.DeleteRule;
      key.OnUpdateRule = action.UpdateRule;
      key.Name = kPendingKeyPrefix + action.Reference2.Name;
      other->AddForeignKey(key);
    }
  }

  void Abandon() {
    CloseRebuildSource();
    DeleteRebuildTempTable();
  }

  void CloseRebuildSource() noexcept {
    try {
      table_.Close();
    } catch (...) {
      // Closing only releases.
    }
  }

  void DeleteRebuildTempTable() noexcept {
    try {
      new_table_->Close();
      new_table_->DeleteTable(true);
    } catch (...) {
      // The failure being reported is the one that stopped the rebuild.
    }
  }

  void Finish(bool exclusive) noexcept {
    new_table_.reset();
    table_.Exclusive = exclusive;
    CloseRebuildSource();
    table_.FieldDefs().Updated = false;
    table_.IndexDefs().Updated = false;
  }

  TQBXTable& table_;
  std::string& log_;
  std::unique_ptr<TQBXTable> new_table_;  // the table being built
};

}  // namespace

bool RestructureTable(TQBXTable& table, std::string& log) { return TableRebuild(table, log).Run(); }

}  // namespace qbx
