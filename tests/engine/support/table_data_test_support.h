// Fakes for the table-data layer's tests: a session, a database object with
// a small table-lock manager between sessions, and a table object whose
// storage answers are set by the test.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/cursor/session.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_data.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/inert_index.h"
#include "tests/engine/support/inert_session.h"
#include "tests/engine/support/inert_table_data.h"

namespace qbx::testing_support {

// Lets tests drive table, index, lock and transaction code without real storage, by setting
// answers in public fields and reading back which calls were made. A TestDatabase owns its
// ScriptedTables; each table supplies a TestIndexEngine, whose TestIndex objects look up their
// answers in the table they belong to. An AttachedCursor joins a session to a table by opening it,
// and must be gone or detached before the table is destroyed. Locks are counted by table and
// session ID, so sessions that are to compete need different IDs.
class TestSession : public InertSession {
 public:
  explicit TestSession(std::int32_t id) { SessionID = id; }
  bool GetConnected() override { return true; }
  bool DatabaseFileExists() override { return true; }
};

// Declared early because TestIndex reads the table's fields; the bodies that do so come after the
// full class.
class ScriptedTable;

// An index without pages: it reports a duplicate key when its table lists
// its ID among the duplicated ones.
class TestIndex : public InertIndex {
 public:
  using InertIndex::InertIndex;
  void DropIndex(std::int32_t session) override;
  // The key itself is not looked at: the answer is the same for every key until the test changes
  // duplicate_indexes.
  bool IsKeyAbsent(std::int32_t, const std::uint8_t*) override { return !Duplicated(); }
  bool IsKeyUniqueOnUpdate(std::int32_t, const std::uint8_t*, const std::uint8_t*) override {
    return !Duplicated();
  }
  // 0 when every column of the index holds the same bytes in both records.
  int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t) override;

 private:
  bool Duplicated() const;
};

class TestIndexEngine : public TQBXIndexEngine {
 public:
  std::unique_ptr<TQBXIndex> NewIndex(TQBXBaseIndexManager& manager) override {
    return std::make_unique<TestIndex>(&manager);
  }
  // There are no pages to manage, so a caller gets a null manager.
  std::shared_ptr<TQBXPageManager> NewTemporaryPageManager() override { return nullptr; }
  void CommitSessionPages(TQBXPageManager&, std::int32_t session) override {
    commits.push_back(session);
  }
  void LoadPages(TQBXPageManager&, TQBXStream&) override {}
  void SavePages(TQBXPageManager&, TQBXStream&) override {}

  std::vector<std::int32_t> commits;  // sessions whose pages were committed
};

// A table object with every storage answer set by the test.
class ScriptedTable : public InertTableData {
 public:
  using InertTableData::InertTableData;
  // Called here and not left to the base destructor, because engine and the recording vectors are
  // members of this class and would already be destroyed by then.
  ~ScriptedTable() override { FreeManagers(); }

  TQBXIndexEngine& IndexEngine() override { return engine; }
  std::int64_t GetTableRecordCount() override {
    // Counted so that a test can tell whether the record count was asked for at all, and how
    // often.
    ++record_counts_asked;
    return record_count;
  }
  bool ForeignKeyViolated(TQBXCursor*, const TQBXConstraintDefForeignKey&) override {
    return foreign_key_violated;
  }
  void BeginTransaction(std::int32_t session) override {
    // Recorded before the possible throw, so a begin that fails still appears in events.
    // CommitTransaction keeps the same order.
    events.push_back("begin " + std::to_string(session));
    if (fail_begin) throw std::runtime_error("begin failed");
  }
  void CommitTransaction(std::int32_t session) override {
    events.push_back("commit " + std::to_string(session));
    if (fail_commit) throw std::runtime_error("commit failed");
  }
  void RollbackTransaction(std::int32_t session) override {
    events.push_back("rollback " + std::to_string(session));
  }
  void SetActiveTransaction(std::int32_t session) override {
    events.push_back("active " + std::to_string(session));
  }

  // Set by the test alone; inserting records does not change it.
  std::int64_t record_count = 0;
  std::int32_t record_counts_asked = 0;        // GetTableRecordCount calls
  std::set<std::int32_t> duplicate_indexes;  // index IDs that report a duplicate key
  bool foreign_key_violated = false;
  bool fail_begin = false;
  bool fail_commit = false;
  std::vector<std::string> events;           // hooks called, in order
  std::vector<std::string> removed_pairs;    // RemovePairedConstraints calls
  std::vector<std::string> renamed_in_keys;  // RenameInForeignKeys calls
  std::vector<std::int32_t> dropped;         // sessions of index drops
  TestIndexEngine engine;

 protected:
  void RemovePairedConstraints(
      TQBXBaseSession&, const std::vector<const TQBXConstraintDefForeignKeyAction*>& pairs) override {
    for (const auto* pair : pairs) {
      // One entry for each pair, with the two constraint names joined by a dot.
      removed_pairs.push_back(pair->Reference1.Name + "." + pair->Reference2.Name);
    }
  }
  void RenameInForeignKeys(TQBXCursor*, const std::string& old_name,
                           const std::string& new_name) override {
    renamed_in_keys.push_back(old_name + "->" + new_name);
  }
};

inline void TestIndex::DropIndex(std::int32_t session) {
  // The cast requires that the index belongs to a ScriptedTable; the same holds for CompareKeys
  // and Duplicated.
  static_cast<ScriptedTable&>(Manager()->Table()).dropped.push_back(session);
}

// Takes whole record buffers and compares the indexed fields in them. The result tells only equal
// from different: 1 does not mean that a sorts after b. The count argument is ignored, so all
// columns are always compared.
inline int TestIndex::CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t) {
  const TQBXFieldDefs& fields = static_cast<ScriptedTable&>(Manager()->Table()).FieldDefs();
  for (const TQBXIndexColumn& column : Definition().Columns) {
    const std::int32_t n = fields.IndexOfName(column.FieldName);
    if (RecordFieldDiffers(n, fields.GetFieldDef(n), a, b)) return 1;
  }
  return 0;
}

inline bool TestIndex::Duplicated() const {
  const auto& table = static_cast<ScriptedTable&>(Manager()->Table());
  return table.duplicate_indexes.count(Definition().ObjectID) > 0;
}

// Lock modes one session's holdings refuse to another session.
inline bool LocksConflict(std::uint8_t held, std::uint8_t wanted) {
  // Pairs of lock modes that cannot be held by two sessions at once. The lookup tries both orders,
  // so one entry is enough: with 5 held and 0 wanted, {5, 0} is not listed but {0, 5} is, and the
  // lock is refused.
  static const std::set<std::pair<int, int>> conflicts = {
      {0, 5}, {1, 3}, {1, 5}, {2, 2}, {2, 3}, {2, 5}, {3, 1}, {3, 2}, {3, 3}, {3, 5},
  };
  // Decided before the table, so an exclusive lock conflicts with every mode, listed or not.
  if (held == kLockExclusive || wanted == kLockExclusive) return true;
  return conflicts.count({held, wanted}) > 0 || conflicts.count({wanted, held}) > 0;
}

class TestDatabase : public TQBXDatabaseData {
 public:
  explicit TestDatabase(std::string name = "TEST") : TQBXDatabaseData(std::move(name)) {}

  // The database keeps ownership; the caller gets a plain pointer to the table it now holds.
  TQBXTableData* CreateTableData(TQBXCursor& cursor) override {
    auto table = std::make_unique<ScriptedTable>(this);
    table->SetTableName(cursor.TableName);
    return &AddTableData(std::move(table));
  }
  // Returns the concrete type so that the test can set the table's answers directly.
  ScriptedTable& AddTable(const std::string& name) {
    auto table = std::make_unique<ScriptedTable>(this);
    table->SetTableName(name);
    return static_cast<ScriptedTable&>(AddTableData(std::move(table)));
  }

  // Gives one entry for each table the session has a record of. Counts that have gone back to zero
  // are not erased, so such a table still yields an entry, with zeros. Table names come back in
  // upper case, as they are stored.
  void GetSessionTableLocks(std::int32_t session, std::vector<TQBXTableLockEntry>& locks) override {
    for (const auto& [table, holders] : held_) {
      const auto it = holders.find(session);
      if (it == holders.end()) continue;
      TQBXTableLockEntry entry;
      entry.SetTableName(table);
      entry.ISCount = it->second[kLockIntentShared];
      entry.SCount = it->second[kLockShared];
      entry.IRWCount = it->second[kLockIntentReadWrite];
      entry.RWCount = it->second[kLockReadWrite];
      // The entry has a flag for record locks, not a count, so several holds become 1.
      entry.RecordLocked = it->second[kLockRecord] > 0 ? 1 : 0;
      entry.XCount = it->second[kLockExclusive];
      locks.push_back(entry);
    }
  }
  // Checks every other session before counting anything, so a refused lock leaves the counts and
  // the entry as they were. A granted one is counted twice: in held_ for the database and in entry
  // for the caller, who passes that entry to UnlockTable later. The mode must be below 6, the size
  // of the count array.
  bool LockTable(const std::string& table_name, std::int32_t session, std::uint8_t mode,
                 TQBXTableLockEntry& entry) override {
    auto& holders = held_[UpperName(table_name)];
    for (const auto& [other, counts] : holders) {
      // A session never conflicts with itself: it can take the same mode again, which raises its
      // count.
      if (other == session) continue;
      for (std::uint8_t m = 0; m < 6; ++m) {
        if (counts[m] > 0 && LocksConflict(m, mode)) return false;
      }
    }
    ++holders[session][mode];
    Count(entry, mode) += 1;
    return true;
  }
  // Gives back only the locks counted in entry. If Hold and LockTable each took kLockShared once,
  // the session holds 2 and the entry says 1; afterwards it holds 1 and the entry says 0, so the
  // lock taken with Hold remains.
  bool UnlockTable(const std::string& table_name, std::int32_t session,
                   TQBXTableLockEntry& entry) override {
    // A refusal changes neither the held counts nor the entry.
    if (refuse_unlock) return false;
    auto& counts = held_[UpperName(table_name)][session];
    for (std::uint8_t m = 0; m < 6; ++m) {
      // The entry has no count of record locks to subtract, so those in held_ stay as they are.
      if (m == kLockRecord) continue;
      // Subtract first, then clear: the entry is the only record of how many locks to give back.
      counts[m] -= Count(entry, m);
      Count(entry, m) = 0;
    }
    return true;
  }
  // A lock taken outside any transaction (a cursor's own table lock).
  void Hold(const std::string& table_name, std::int32_t session, std::uint8_t mode) {
    // No conflict check is made, so a test can set up any combination of holders.
    ++held_[UpperName(table_name)][session][mode];
  }
  std::int32_t Held(const std::string& table_name, std::int32_t session, std::uint8_t mode) {
    // A table or session not seen before is added with zero counts, so the answer is 0.
    return held_[UpperName(table_name)][session][mode];
  }

  void CommitSessionPages(std::int32_t session) override {
    // These events are kept apart from those of the tables, so the order between a table's hook
    // and a database's hook cannot be read from the two lists.
    events.push_back("pages commit " + std::to_string(session));
  }
  void RollbackSessionPages(std::int32_t session) override {
    events.push_back("pages rollback " + std::to_string(session));
  }
  void FlushPages() override { events.push_back("flush"); }

  bool refuse_unlock = false;
  std::vector<std::string> events;

 private:
  static std::int32_t& Count(TQBXTableLockEntry& entry, std::uint8_t mode) {
    // Gives the default case something to return a reference to. It is shared by all entries, so
    // its value says nothing about any of them.
    static std::int32_t record_lock = 0;
    switch (mode) {
      case kLockIntentShared: return entry.ISCount;
      case kLockShared: return entry.SCount;
      case kLockIntentReadWrite: return entry.IRWCount;
      case kLockReadWrite: return entry.RWCount;
      case kLockExclusive: return entry.XCount;
      default: return record_lock;
    }
  }

  // table (upper case) -> session -> count per lock mode
  std::map<std::string, std::map<std::int32_t, std::array<std::int32_t, 6>>> held_;
};

// A cursor on a table in a session, attached while it lives.
class AttachedCursor : public ExprTestCursor {
 public:
  // Session and table name are set before OpenTable, which receives the cursor itself.
  AttachedCursor(TQBXTableData& table, TQBXBaseSession& session) : table_(table) {
    Session = &session;
    TableName = table.TableName();
    table_.OpenTable(*this);
  }
  ~AttachedCursor() override { Detach(); }
  // The flag makes a second call do nothing, so a test may detach early and the destructor will
  // not close the table again.
  void Detach() {
    if (attached_) table_.CloseTable(*this);
    attached_ = false;
  }

 private:
  TQBXTableData& table_;
  bool attached_ = true;
};

// A field definition list built from (name, type, size) entries.
struct FieldSpec {
  std::string name;
  AdvancedFieldType type;
  std::int32_t size = 0;
};
// Fields are added in the order of the list, so that order decides their positions.
inline std::unique_ptr<TQBXFieldDefs> MakeFieldDefs(const std::vector<FieldSpec>& specs) {
  auto defs = std::make_unique<TQBXFieldDefs>();
  for (const FieldSpec& field_spec : specs) {
    TQBXFieldDef& field = defs->AddFieldDef();
    field.Name = field_spec.name;
    field.SetDataType(field_spec.type, field_spec.size);
  }
  return defs;
}

// An index definition on the named columns.
inline TQBXIndexDef& AddIndex(TQBXIndexDefs& defs, const std::string& name,
                              const std::vector<std::string>& columns, bool primary = false,
                              bool unique = false) {
  TQBXIndexDef& index = defs.AddIndexDef();
  index.Name = name;
  index.Primary = primary;
  // A primary index is unique even when the caller leaves unique at false.
  index.Unique = unique || primary;
  // Only the field name is given, so the other column settings keep their defaults; tests that
  // need them fill Columns themselves.
  for (const std::string& column : columns) index.Columns.push_back(TQBXIndexColumn{column});
  return index;
}

}  // namespace qbx::testing_support
