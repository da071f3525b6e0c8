// A small schema builder for the foreign-key and bulk-record tests: memory
// tables of integer columns with a primary key and foreign keys, reached
// through test cursors of one session, with the table layer opening its
// constraint cursors as test cursors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/storage/memory/memory_table_data.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/test_engines.h"

namespace qbx::foreign_key_testing {

using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

// An integer column.
struct Column {
  std::string name;
};

struct KeyLayout {
  std::string name;
  std::string parent;
  std::vector<std::string> columns;
  std::uint8_t on_delete = kRuleRestrict;
  std::uint8_t on_update = kRuleRestrict;
  std::uint8_t match = kMatchSimple;
};

struct TableLayout {
  std::vector<Column> columns;
  std::vector<std::string> primary_key{};  // index "PK_<table>" with its constraint
  std::vector<KeyLayout> foreign_keys{};     // made with the table
  std::vector<std::string> unique{};       // one unique index per column named
};

inline void FillForeignKey(const KeyLayout& layout, TQBXConstraintDefForeignKey& key) {
  key.Name = layout.name;
  key.Reference1.Name = layout.parent;
  for (const std::string& column : layout.columns) key.Columns.push_back({column, 0});
  key.DeleteRule = layout.on_delete;
  key.UpdateRule = layout.on_update;
  key.MatchType = layout.match;
}

// A row as (column, value) pairs; nullopt is NULL.
using Row = std::vector<std::pair<std::string, std::optional<std::int64_t>>>;

// Tables of a database of the test's own: a memory database unless an
// engine is given.
class Schema {
 public:
  Schema() : Schema(std::make_unique<engine_testing::MemoryTestEngine>()) {}
  explicit Schema(const engine_testing::EngineKind& kind) : Schema(kind.make()) {}
  explicit Schema(std::unique_ptr<engine_testing::TestEngine> engine)
      : engine_(std::move(engine)), session_(engine_->Connect()) {}
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // Creates the table (its foreign keys' actions go into the parents).
  void Create(const std::string& name, const TableLayout& layout) {
    TQBXFieldDefs fields;
    for (const Column& column : layout.columns) {
      TQBXFieldDef& field = fields.AddFieldDef();
      field.Name = column.name;
      field.SetDataType(kAdvInteger, 0);
    }
    TQBXIndexDefs indexes;
    TQBXConstraintDefs constraints;
    if (!layout.primary_key.empty()) {
      TQBXIndexDef& index = indexes.AddIndexDef();
      index.Name = "PK_" + name;
      index.Primary = true;
      index.Unique = true;
      TQBXConstraintDefPrimary& primary = constraints.AddPrimaryKey();
      primary.Name = "PK_" + name;
      primary.Reference3.Name = index.Name;
      for (const std::string& column : layout.primary_key) {
        index.Columns.push_back(TQBXIndexColumn{column});
        primary.Columns.push_back({column, 0});
      }
    }
    for (const std::string& column : layout.unique) {
      TQBXIndexDef& index = indexes.AddIndexDef();
      index.Name = "U_" + column;
      index.Unique = true;
      index.Columns.push_back(TQBXIndexColumn{column});
      TQBXConstraintDefUnique& unique = constraints.AddUnique();
      unique.Name = "U_" + column;
      unique.Reference3.Name = index.Name;
      unique.Columns.push_back({column, 0});
    }
    for (const KeyLayout& key : layout.foreign_keys) {
      FillForeignKey(key, constraints.AddForeignKey());
    }
    EngineTestCursor cursor(*session_, name);
    cursor.CreateTable(fields, indexes, constraints);
  }

  // Gives the table's column a default from now on (a default given at
  // creation would also overwrite the values of every insert).
  void SetDefault(const std::string& table, const std::string& column, std::int32_t value) {
    auto cursor = Open(table);
    cursor->Table()->FieldDefs().FindFieldDef(column)->DefaultValue.SetAsInteger(value);
    cursor->Table()->SaveMetadata(session_->SessionID);
  }

  // An open cursor on the table: exclusive on the memory engine, as its
  // data-definition work needs; shared on the disk engine, whose table open
  // exclusively admits no second cursor (the foreign-key checks open one).
  std::unique_ptr<EngineTestCursor> Open(const std::string& name) {
    auto cursor = std::make_unique<EngineTestCursor>(*session_, name);
    cursor->Exclusive = engine_->InMemory();
    cursor->Open();
    return cursor;
  }

  void Insert(const std::string& table, const Row& row) {
    auto cursor = Open(table);
    cursor->BeginInsert();
    Set(*cursor, row);
    cursor->PostRecord(true);
  }
  void InsertAll(const std::string& table, const std::vector<Row>& rows) {
    for (const Row& row : rows) Insert(table, row);
  }

  // Moves the cursor to the row whose ID is id (storage order).
  static bool GoTo(EngineTestCursor& cursor, std::int64_t id) { return cursor.ScanTo("ID", id); }
  void Delete(const std::string& table, std::int64_t id) {
    auto cursor = Open(table);
    ASSERT_TRUE(GoTo(*cursor, id)) << table << " has no row " << id;
    cursor->DeleteRecord();
  }
  void Update(const std::string& table, std::int64_t id, const Row& values) {
    auto cursor = Open(table);
    ASSERT_TRUE(GoTo(*cursor, id)) << table << " has no row " << id;
    cursor->Edit();
    Set(*cursor, values);
    cursor->PostRecord(false);
  }

  // Every row in storage order as "v:v:..." of the table's columns, NULL as "-".
  std::vector<std::string> Rows(const std::string& table) {
    auto cursor = Open(table);
    std::vector<std::string> rows;
    cursor->SetBOF();
    while (cursor->GetRecord(kGetNext) == kGetRecordOk) {
      std::string text;
      for (std::int32_t n = 0; n < cursor->CursorFieldDefs->GetCount(); ++n) {
        const std::string& name = cursor->CursorFieldDefs->GetFieldDef(n).Name;
        if (!text.empty()) text += ":";
        text += cursor->IsNull(name) ? "-" : std::to_string(cursor->Int(name));
      }
      rows.push_back(text);
    }
    return rows;
  }

  // The table object, or null when the database does not list it.
  TQBXTableData* Table(const std::string& name) { return Database().FindTableByName(name); }
  TQBXConstraintDefs& Constraints(const std::string& name) {
    return Table(name)->ConstraintManager()->ConstraintDefs();
  }
  // The names of the table's constraints of that kind, in list order.
  std::vector<std::string> ConstraintNames(const std::string& name, std::uint8_t kind) {
    std::vector<std::string> names;
    const TQBXConstraintDefs& constraints = Constraints(name);
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      if (constraints.GetConstraintDef(i).Kind == kind) names.push_back(constraints.GetConstraintDef(i).Name);
    }
    return names;
  }
  const TQBXConstraintDefForeignKeyAction* FindPairing(const std::string& table, const std::string& name) {
    const TQBXConstraintDefs& constraints = Constraints(table);
    const std::int32_t n = constraints.IndexOfName(name);
    if (n < 0) return nullptr;
    return dynamic_cast<const TQBXConstraintDefForeignKeyAction*>(&constraints.GetConstraintDef(n));
  }

  TQBXDatabaseData& Database() { return engine_->Database(); }
  EngineTestSession& Session() { return *session_; }

 private:
  static void Set(EngineTestCursor& cursor, const Row& row) {
    for (const auto& [column, value] : row) {
      if (value) {
        cursor.SetInt(column, *value);
      } else {
        cursor.SetNull(column);
      }
    }
  }

  engine_testing::ScopedTestCursorFactory factory_;
  std::unique_ptr<engine_testing::TestEngine> engine_;
  std::unique_ptr<EngineTestSession> session_;
};

}  // namespace qbx::foreign_key_testing
