// TQBXTable: the dataset of one named table of a database. Besides the
// dataset's navigation and editing it creates, deletes and renames its
// table, adds and drops indexes, foreign keys and constraints, orders the
// records by an index, positions on a key, restricts the records to a key
// range, follows a master dataset and reads and sets AutoInc values.
//
// Every structural operation makes, uses and frees a cursor of its own;
// only the open table keeps one (the dataset's Cursor).
//
// Key entry writes into the dataset's key buffers (record_layout.h draws
// them): the lookup key, the range bounds being entered and the bounds in
// force. A range bound never entered leaves that end of the range open.
//
// Thread safety: a table is used by one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/definitions/foreign_key_defs.h"
#include "dataset_base/data_source.h"

namespace qbx {

class TQBXCursor;

// The long operations that report progress, numbered from 0.
enum TQBXTableOperation : std::uint8_t {
  tbopImport,
  tbopExport,
  tbopCopy,
  tbopRestructure,
  tbopRepair,
  tbopBatchAppend,
  tbopBatchUpdate,
  tbopBatchAppendUpdate,
  tbopBatchCopy,
  tbopBatchDelete,
};

// Progress of a long operation in percent; the handler sets abort to stop it.
using TQBXTableProgress = std::function<void(host::TComponent& sender, double progress,
                                             TQBXTableOperation operation, bool& abort)>;

class TQBXTable : public TQBXDataSet {
 public:
  explicit TQBXTable(host::TComponent* owner = nullptr);
  ~TQBXTable() override;

  // --- properties -------------------------------------------------------------
  const std::string& TableName() const { return table_name_; }
  // Only stored while loading or designing; else refused on an open table,
  // and the index list must be read again.
  void SetTableName(const std::string& name);
  bool Exclusive = false;  // every cursor the table makes opens exclusively
  bool Temporary() const { return temporary_; }
  // A temporary (SQL result) table lives in the "TEMP" database. Refused on
  // an open table.
  void SetTemporary(bool temporary);
  // Whether the table exists in its database (false without a database).
  bool Exists();
  // Reads empty while the other kind of selector is in force.
  std::string IndexName() const;
  std::string IndexFieldNames() const;
  // Selects the index of that name; empty: storage order. On an open table
  // an unknown name raises 10325 and changes nothing.
  void SetIndexName(const std::string& name);
  // Selects an index whose leading fields are the list (host error when none).
  void SetIndexFieldNames(const std::string& fields);
  host::TDataSource* MasterSource() const { return master_link_.DataSource(); }
  // Raises "Circular datalinks are not allowed" for a source of this table.
  void SetMasterSource(host::TDataSource* source);
  const std::string& MasterFields() const { return master_link_.FieldNames(); }
  void SetMasterFields(const std::string& fields) { master_link_.SetFieldNames(fields); }
  std::int32_t MemoryTableAllocBy = 1000;
  TQBXTableProgress OnProgress;

  // The name of the first index of the open table led by the fields, with
  // per field an order ("ASC", "DESC") and a case ("CASE", "NO_CASE"); any
  // other entry accepts both. Empty when none fits. Raises 11382 on a
  // closed table.
  std::string FindIndexForFields(const std::vector<std::string>& fields,
                                 const std::vector<std::string>& orders,
                                 const std::vector<std::string>& cases);

  // --- table maintenance (each on a cursor of its own) -----------------------
  // Creates the table from FieldDefs (or AdvFieldDefs when filled), IndexDefs
  // and ForeignKeyDefs. Refused on an open table and a read-only database.
  void CreateTable();
  // Without force a table that foreign keys involve is refused; with force
  // the partner constraints go too.
  void DeleteTable(bool force);
  void RenameTable(const std::string& new_name);
  void RenameField(const std::string& old_name, const std::string& new_name);
  void AddForeignKey(const TQBXForeignKeyDef& definition);
  void DeleteConstraint(const std::string& name, bool force);
  // Allowed on an open table whose cursor is exclusive (or in memory or
  // temporary): raises 11617 / 11618 otherwise.
  void AddIndex(const std::string& name, const std::string& fields, host::TIndexOptions options,
                const std::string& descending_fields = "",
                const std::string& case_insensitive_fields = "");
  void DeleteIndex(const std::string& name);

  // --- keys and ranges ----------------------------------------------------------
  // Key entry (dsSetKey) on the lookup, range-start or range-end buffer;
  // field writes then go into that buffer until Post or a browse-mode check.
  void SetKey() { SetKeyBuffer(kKeyLookup, true); }
  void EditKey() { SetKeyBuffer(kKeyLookup, false); }
  void SetRangeStart() { SetKeyBuffer(kKeyRangeStart, true); }
  void SetRangeEnd() { SetKeyBuffer(kKeyRangeEnd, true); }
  void EditRangeStart() { SetKeyBuffer(kKeyRangeStart, false); }
  void EditRangeEnd() { SetKeyBuffer(kKeyRangeEnd, false); }
  // Posts a pending record, or ends key entry keeping the entered key.
  void Post() override;
  // Cancels a pending record, or ends key entry restoring the key it began with.
  void Cancel() override;
  // Moves to the first record of the current index whose key equals the
  // lookup key; false (position kept) when there is none.
  bool GotoKey();
  // SetKey, the values into the index columns in order, GotoKey.
  bool FindKey(const std::vector<host::Variant>& values);
  // SetKey, the values, then the first record at or after the key.
  void FindNearest(const std::vector<host::Variant>& values);
  // Restricts the records to the range between the range-start and
  // range-end keys (both ends included; an end never entered is open).
  void ApplyRange();
  // SetRangeStart/SetRangeEnd with the values, then ApplyRange.
  void SetRange(const std::vector<host::Variant>& start, const std::vector<host::Variant>& end);
  void CancelRange();
  // Field of column n of the current index. Raises "Field index out of range".
  host::TField* GetIndexField(int n);
  void SetIndexField(int n, const host::Variant& value);

  // --- AutoInc values -------------------------------------------------------------
  // The value this session last generated for AutoInc field n (position in Fields).
  std::int64_t GetLastAutoIncValue(std::int32_t field_no);
  std::int64_t GetLastAutoIncValueByName(const std::string& name);
  void SetAutoIncValue(std::int32_t field_no, std::int64_t value);

  // --- provider support (table_provider.cpp) --------------------------------------
  std::string PSGetTableName() override { return TableName(); }
  // A text that is not empty becomes TableName.
  void PSSetCommandText(const std::string& text) override;
  std::vector<host::TIndexDef> PSGetIndexDefs(host::TIndexOptions types) override;
  // Without fields the provider names, those of the first unique index
  // whose fields all exist (of the first unique index when the dataset has
  // no fields); "" when the table does not exist.
  std::string PSGetKeyFields() override;
  // The chosen index (IndexName, or the index of IndexFieldNames), else the
  // first primary index, else the first unique one, each only when all its
  // fields exist; null when none fits.
  std::unique_ptr<host::TIndexDef> PSGetDefaultOrder() override;
  // With parameters: opens and sets a range whose both ends are the
  // parameters (a named one into the field of its name, an unnamed one i
  // into index column i); without: cancels the range of an open table.
  void PSSetParams(const host::TParams& params) override;

  // --- the dataset's hooks ------------------------------------------------------
  void InitFieldDefs() override;
  void UpdateIndexDefs() override;

 protected:
  std::unique_ptr<TQBXCursor> CreateHandle() override;
  void CursorOpened() override;
  void DataEvent(host::TDataEvent event, const host::DataEventInfo& info = {}) override;
  void DoOnNewRecord() override;

 private:
  // Attaches the database for one operation: sets the flag, clears it on
  // every exit.
  class DBFlagScope {
   public:
    DBFlagScope(TQBXDataSet& dataset, int flag) : dataset_(dataset), flag_(flag) {
      dataset_.SetDBFlag(flag_, true);
    }
    ~DBFlagScope() {
      try {
        dataset_.SetDBFlag(flag_, false);
      } catch (...) {
        // Detaching only releases; what the operation raised is the news.
      }
    }
    DBFlagScope(const DBFlagScope&) = delete;
    DBFlagScope& operator=(const DBFlagScope&) = delete;

   private:
    TQBXDataSet& dataset_;
    int flag_;
  };

  // A new cursor for the attached database. Raises 10915 without one.
  std::unique_ptr<TQBXCursor> CreateCursor();
  // A cursor of a maintenance operation: session, table, flags, exclusive,
  // not read-only. Raises code when none can be made.
  std::unique_ptr<TQBXCursor> MaintenanceCursor(std::int32_t code);
  // What an open does with the host definitions: converts them for the
  // cursor, or (kTakeTables) leaves them to be replaced by the table's own,
  // converting them only for an in-memory table the open may create.
  enum class OpenDefinitions { kConvert, kTakeTables };
  // The cursor of the open table, with the definitions handed to it.
  std::unique_ptr<TQBXCursor> OpenTableCursor(
      OpenDefinitions definitions = OpenDefinitions::kConvert);
  // "Missing TableName property".
  void CheckTableName() const;
  // "Error - database is in read only mode".
  void CheckDatabaseWritable() const;
  // "Table '%s' does not exist".
  void CheckTableExists();
  // Persistent data fields missing from FieldDefs are added to it.
  void AddPersistentFieldsToDefs();
  // IndexDefs and the engine's copies from the index list cursor holds.
  void TakeIndexDefs(TQBXCursor& cursor);
  // The index name the selector stands for (empty: storage order).
  std::string GetIndexParams(const std::string& value, bool is_field_list);
  void SetIndex(std::string value, bool is_field_list);
  void ChangeIndex(std::int32_t open_table_code, const std::function<void(TQBXCursor&)>& change);

  // The cursor's key buffer size. Raises "Nil pointer occured" with code
  // without a cursor.
  std::size_t KeyBufferSize(std::int32_t code) const;
  // The index columns a key compares: its field count, 0 meaning all.
  std::int32_t KeyColumns(const std::uint8_t* key) const;
  void SetKeyBuffer(TQBXKeyBufferIndex n, bool clear);
  void PostKeyBuffer(bool commit);
  // Hands the range buffers to the cursor when they differ from those in
  // force; whether they did.
  bool SetCursorRange();
  void SetKeyValues(const std::vector<host::Variant>& values);
  // The cursor's GotoKey on the lookup key; found: the window is read around it.
  bool SeekKey(SearchCondition condition_type, std::int32_t code);
  // The first record at or after the lookup key; the last record when none.
  void GotoNearest();
  void SetLinkRanges();
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();
  bool MasterLinkInUse() const;

  std::string table_name_;
  bool temporary_ = false;
  std::string index_selector_;         // an index name or a field list
  bool selector_is_field_list_ = false;
  host::TMasterDataLink master_link_{this};
  TQBXCursor* opening_cursor_ = nullptr;  // CreateHandle's cursor, before the dataset holds it
};

}  // namespace qbx
