// A table for search tests: records in memory (the map record manager) and
// model indexes that keep their entries sorted by the index's key order
// (NULL lowest, descending columns reversed, texts by the engine's compare
// with the column's case rule) and scan like the B-tree: from the first
// entry meeting the start condition to the last meeting the end condition.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/index_test_support.h"
#include "tests/engine/support/inert_index.h"
#include "tests/engine/support/inert_table_data.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx::search_testing {

class SearchTable;

// -1, 0 or 1 comparing two records over the leading columns of definition
// (0: all), as the index orders them.
int CompareByIndex(const TQBXFieldDefs& fields, const TQBXIndexDef& definition,
                   const std::uint8_t* a, const std::uint8_t* b, std::int32_t column_count);

class ModelKeyPath : public TQBXIndexKeyPath {
 public:
  std::int32_t entry = -1;  // place in the sorted entries
};

class ModelScanState : public TQBXIndexScanState {
 public:
  bool started = false;
  std::int32_t current = -1;  // entry last offered
  std::int32_t last = -1;     // last entry the scan may offer (scan direction)
  bool bounded = false;       // last applies
};

class ModelIndex : public testing_support::InertIndex {
 public:
  ModelIndex(TQBXBaseIndexManager& manager, SearchTable& table) : InertIndex(&manager), table_(table) {}

  void GetRecord(std::int32_t session, TQBXGetRecordRequest& request) override;
  std::unique_ptr<TQBXIndexKeyPath> CreateKeyPath() override { return std::make_unique<ModelKeyPath>(); }
  bool FindKey(std::int32_t, const TQBXRecordID& id, TQBXIndexKeyPath& path, const std::uint8_t*) override {
    const std::int32_t at = EntryOf(id);
    static_cast<ModelKeyPath&>(path).entry = at;
    return at >= 0;
  }
  int CompareKeyPaths(const TQBXIndexKeyPath* a, const TQBXIndexKeyPath* b) override {
    const std::int32_t x = static_cast<const ModelKeyPath*>(a)->entry;
    const std::int32_t y = static_cast<const ModelKeyPath*>(b)->entry;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  std::unique_ptr<TQBXIndexScanState> CreateScanState() override {
    return std::make_unique<ModelScanState>();
  }
  bool ScanNext(std::int32_t session, bool first, TQBXIndexScanState* state, TQBXRecordID& id,
                const std::uint8_t* record, const TQBXScanSearchCondition* start,
                const TQBXScanSearchCondition* end, bool forward) override;
  int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t count) override;
  std::int64_t EstimateRangeCount(std::int32_t, const TQBXScanSearchCondition& c1,
                                  const TQBXScanSearchCondition& c2, std::int64_t total) override;

  // Record positions in key order (ties by storage order).
  const std::vector<TQBXRecordID>& Entries();
  const std::uint8_t* EntryRecord(std::int32_t n);
  bool Meets(std::int32_t n, const TQBXScanSearchCondition& condition);

 private:
  std::int32_t EntryOf(const TQBXRecordID& id);

  SearchTable& table_;
  std::vector<TQBXRecordID> entries_;
  std::int64_t built_version_ = -1;
};

class ModelEngine : public TQBXIndexEngine {
 public:
  explicit ModelEngine(SearchTable& table) : table_(table) {}
  std::unique_ptr<TQBXIndex> NewIndex(TQBXBaseIndexManager& manager) override {
    return std::make_unique<ModelIndex>(manager, table_);
  }
  std::shared_ptr<TQBXPageManager> NewTemporaryPageManager() override { return nullptr; }
  void CommitSessionPages(TQBXPageManager&, std::int32_t) override {}
  void LoadPages(TQBXPageManager&, TQBXStream&) override {}
  void SavePages(TQBXPageManager&, TQBXStream&) override {}

 private:
  SearchTable& table_;
};

// How the model indexes estimate a range.
enum class EstimateMode { kExact, kWholeTable, kNothing };

class SearchTable : public testing_support::InertTableData {
 public:
  explicit SearchTable(TQBXDatabaseData* database) : InertTableData(database), engine_(*this) {}
  ~SearchTable() override { FreeManagers(); }

  TQBXIndexEngine& IndexEngine() override { return engine_; }
  void CreateRecordManager(std::int32_t) override {
    auto records = std::make_unique<index_testing::MapRecordManager>(CalcRecordSize());
    records_ = records.get();
    SetRecordManager(std::move(records));
  }
  std::int64_t RecordIDFromPosition(const TQBXRecordID& id) override { return id.PageNo; }
  TQBXRecordID PositionFromRecordID(std::int64_t n) override {
    return index_testing::Id(static_cast<std::int32_t>(n));
  }
  int ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) override {
    return a.PageNo < b.PageNo ? -1 : (a.PageNo > b.PageNo ? 1 : 0);
  }
  std::int64_t GetTableRecordCount() override { return records_ != nullptr ? records_->GetRecordCount() : 0; }

  index_testing::MapRecordManager& Records() { return *records_; }
  // Stores a record and tells the model indexes to sort again.
  TQBXRecordID Insert(const std::uint8_t* record) {
    TQBXRecordID id;
    records_->InsertRecord(0, record, id);
    ++version;
    return id;
  }

  std::int64_t version = 0;
  EstimateMode estimate_mode = EstimateMode::kExact;

 private:
  ModelEngine engine_;
  index_testing::MapRecordManager* records_ = nullptr;  // owned by the base
};

}  // namespace qbx::search_testing
