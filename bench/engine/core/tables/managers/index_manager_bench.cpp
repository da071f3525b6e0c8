// Key maintenance of one post on a wide table: a record of 134 integer
// fields under 269 B-tree indexes (one or two columns each), one field
// changed per post. The index manager moves only the keys of indexes over
// the changed field; "EveryIndex" asks all 269 indexes to compare their old
// and new keys, which is what the post would cost without that skip.
// Counters: indexes whose key was looked at per post.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tables/managers/index_manager.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/pages/page_memory_manager.h"
#include "tests/engine/support/index_test_support.h"

namespace qbx {
namespace {

constexpr std::int32_t kSession = 1;
constexpr std::int32_t kFields = 134;
constexpr std::int32_t kIndexes = 269;
constexpr std::int32_t kRecords = 200;
constexpr std::int32_t kChangedField = 17;

// prefix followed by n ("F17"). Appending, rather than "F" + std::to_string(n),
// keeps gcc 12's optimiser from a false -Wrestrict warning.
std::string Numbered(const char* prefix, std::int32_t n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

std::vector<std::string> FieldNames() {
  std::vector<std::string> names;
  for (std::int32_t n = 0; n < kFields; ++n) names.push_back(Numbered("F", n));
  return names;
}

// A table of kRecords records under kIndexes indexes, with a cursor on one record.
struct WideTable {
  WideTable() : table(FieldNames(), BTreeIndexEngine(), &pages), manager(table) {
    for (std::int32_t i = 0; i < kIndexes; ++i) {
      TQBXIndexDef& definition = manager.IndexDefs().AddIndexDef();
      definition.ObjectID = i + 1;
      definition.Name = Numbered("I", i);
      definition.Columns.push_back({Numbered("F", i % kFields), false, false});
      if (i >= kFields) definition.Columns.push_back({Numbered("F", i * 7 % kFields), false, false});
    }
    cursor.OwnBuffers();
    for (std::int32_t r = 0; r < kRecords; ++r) {
      std::vector<std::int32_t> values;
      for (std::int32_t n = 0; n < kFields; ++n) values.push_back((r * 31 + n * 17) % 1000);
      const auto record = table.Record(values);
      std::memcpy(cursor.RecordBuffer, record.data(), record.size());
      table.records->InsertRecord(kSession, cursor.RecordBuffer, cursor.RecordID);
      manager.InsertRecordKeys(cursor);
    }
    pages.CommitSessionPages(kSession);
    // The record being edited: the last one inserted.
    std::memcpy(cursor.OldRecordBuffer, cursor.RecordBuffer, static_cast<std::size_t>(cursor.RecordBufferSize));
    touched = 0;
    for (std::int32_t i = 0; i < kIndexes; ++i) {
      const TQBXIndexDef& definition = manager.IndexDefs().GetIndexDef(i);
      for (const TQBXIndexColumn& column : definition.Columns) {
        if (column.FieldName == Numbered("F", kChangedField)) {
          ++touched;
          break;
        }
      }
    }
  }
  // Edits the changed field to value, as a post does before the keys move.
  void Edit(std::int32_t value) {
    std::memcpy(cursor.RecordBuffer + table.fields.GetFieldDef(kChangedField).DataOffset, &value, 4);
  }
  // The post is done: the new record becomes the old one of the next edit.
  void Posted() {
    std::memcpy(cursor.OldRecordBuffer, cursor.RecordBuffer, static_cast<std::size_t>(cursor.RecordDataSize));
    pages.CommitSessionPages(kSession);
  }

  TQBXMemoryPageManager pages;
  index_testing::IndexedTestTable table;
  TQBXBaseIndexManager manager;
  index_testing::TestSession session{kSession};
  index_testing::TableCursor cursor{table.fields, table.records.get(), &session};
  std::int32_t touched = 0;  // indexes with a column on the changed field
};

void BM_PostChangingOneField(benchmark::State& state) {
  WideTable wide;
  std::int32_t value = 5000;
  for (auto _ : state) {
    wide.Edit(++value);
    wide.manager.UpdateRecordKeys(wide.cursor);
    wide.Posted();
  }
  state.counters["indexes_looked_at"] = wide.touched;
}
BENCHMARK(BM_PostChangingOneField);

void BM_PostChangingOneFieldEveryIndex(benchmark::State& state) {
  WideTable wide;
  std::int32_t value = 5000;
  for (auto _ : state) {
    wide.Edit(++value);
    for (std::int32_t i = 0; i < kIndexes; ++i) {
      wide.manager.GetIndex(wide.manager.IndexDefs().GetIndexDef(i).ObjectID).UpdateKey(wide.cursor);
    }
    wide.Posted();
  }
  state.counters["indexes_looked_at"] = kIndexes;
}
BENCHMARK(BM_PostChangingOneFieldEveryIndex);

void BM_PostChangingNoIndexedField(benchmark::State& state) {
  WideTable wide;
  for (auto _ : state) {
    wide.manager.UpdateRecordKeys(wide.cursor);  // old and new records equal
  }
  state.counters["indexes_looked_at"] = 0;
}
BENCHMARK(BM_PostChangingNoIndexedField);

}  // namespace
}  // namespace qbx
