// A disk database with a people table (ID integer primary key, NAME
// varchar(20), optional memo NOTE) for the disk table tests, and helpers to
// insert, update, read and count rows through test cursors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/tables/disk_table_data.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx::disk_testing {

using engine_testing::AddField;
using engine_testing::EngineTestCursor;

// The primary key "PK_<table>" on the column ID, with its index.
inline void AddIdPrimaryKey(const std::string& table, TQBXIndexDefs& indexes,
                            TQBXConstraintDefs& constraints) {
  TQBXIndexDef& index = indexes.AddIndexDef();
  index.Name = "PK_" + table;
  index.Primary = true;
  index.Unique = true;
  index.Columns.push_back(TQBXIndexColumn{"ID"});
  TQBXConstraintDefPrimary& primary = constraints.AddPrimaryKey();
  primary.Name = "PK_" + table;
  primary.Reference3.Name = index.Name;
  primary.Columns.push_back({"ID", 0});
}

// replace asks the new table object to replace a table of that name.
inline void CreatePeople(EngineTestSession& session, const std::string& name = "people",
                         bool with_memo = false, bool replace = false) {
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "NAME", kAdvVarchar, 20);
  if (with_memo) AddField(fields, "NOTE", kAdvMemo).BlobBlockSize = 512;
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  AddIdPrimaryKey(name, indexes, constraints);
  EngineTestCursor cursor(session, name);
  if (!replace) {
    cursor.CreateTable(fields, indexes, constraints);
    return;
  }
  auto& database = static_cast<TQBXDiskDatabaseData&>(session.Database());
  auto* table = static_cast<TQBXDiskTableData*>(database.CreateTableData(cursor));
  table->ReplaceExisting = true;
  try {
    table->CreateTable(&cursor, fields, indexes, constraints);
  } catch (...) {
    database.FreeTableData(table);
    throw;
  }
}

// ID, NAME varchar(20) and SCORE, a nullable integer with an index of its
// own (ISCORE), whose keys may repeat.
inline void CreateScores(EngineTestSession& session, const std::string& table = "scores") {
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "NAME", kAdvVarchar, 20);
  AddField(fields, "SCORE", kAdvInteger);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  AddIdPrimaryKey(table, indexes, constraints);
  TQBXIndexDef& score = indexes.AddIndexDef();
  score.Name = "ISCORE";
  score.Columns.push_back(TQBXIndexColumn{"SCORE"});
  EngineTestCursor(session, table).CreateTable(fields, indexes, constraints);
}

inline std::unique_ptr<EngineTestCursor> OpenTable(EngineTestSession& session,
                                                   const std::string& name = "people",
                                                   bool exclusive = false) {
  auto cursor = std::make_unique<EngineTestCursor>(session, name);
  cursor->Exclusive = exclusive;
  cursor->Open();
  return cursor;
}

inline void InsertPerson(EngineTestCursor& cursor, std::int64_t id, const std::string& name) {
  cursor.BeginInsert();
  cursor.SetInt("ID", id);
  cursor.SetText("NAME", name);
  cursor.PostRecord(true);
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert of " << id;
}

inline bool GoToPerson(EngineTestCursor& cursor, std::int64_t id) {
  return cursor.ScanTo("ID", id);
}

inline void RenamePerson(EngineTestCursor& cursor, std::int64_t id, const std::string& name) {
  ASSERT_TRUE(GoToPerson(cursor, id)) << "no row " << id;
  cursor.Table()->LockRecord(cursor);
  cursor.Edit();
  cursor.SetText("NAME", name);
  cursor.PostRecord(false);
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "update of " << id;
}

// Every row in storage order as "ID=NAME".
inline std::vector<std::string> People(EngineTestCursor& cursor) {
  std::vector<std::string> rows;
  cursor.SetBOF();
  while (cursor.GetRecord(kGetNext) == kGetRecordOk) {
    rows.push_back(std::to_string(cursor.Int("ID")) + "=" + cursor.Text("NAME"));
  }
  return rows;
}

}  // namespace qbx::disk_testing
