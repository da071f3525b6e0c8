// An in-memory dataset that counts the cursor calls a control makes, with
// a data source over it: the grid and navigator tests' fixture.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <cstring>
#include <string>

#include "dataset_base/data_source.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {

// Cursor calls, as the dataset's descendant protocol sees them.
struct CursorCalls {
  int reads = 0;           // GetRecord: one record read
  int bookmark_jumps = 0;  // InternalGotoBookmark
  int record_numbers = 0;  // GetRecNo and SetRecNo: never wanted from a grid
};

class CountingDataSet : public VectorDataSet {
 public:
  // Columns ID (integer), Name (text) and Score (integer); row i (from 1)
  // holds i, "i" and 1000 - i.
  explicit CountingDataSet(int rows)
      : VectorDataSet({{"ID", ftInteger}, {"Name", ftString, 12}, {"Score", ftInteger}}) {
    for (int id = 1; id <= rows; ++id) AddRow({id, id, 1000 - id});
  }

  void SetRecNo(int value) override {
    ++calls.record_numbers;
    VectorDataSet::SetRecNo(value);
  }

  CursorCalls calls;
  // A row id whose bookmark finds no record any more (another connection
  // deleted it); 0: none.
  std::int32_t vanished_id = 0;

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override {
    ++calls.reads;
    return VectorDataSet::GetRecord(buffer, mode, do_check);
  }
  void InternalGotoBookmark(const std::uint8_t* bookmark) override {
    ++calls.bookmark_jumps;
    std::int32_t id;
    std::memcpy(&id, bookmark, sizeof id);
    const std::int32_t nowhere = -1;
    VectorDataSet::InternalGotoBookmark(id == vanished_id ? reinterpret_cast<const std::uint8_t*>(&nowhere)
                                                          : bookmark);
  }
  int GetRecNo() override {
    ++calls.record_numbers;
    return VectorDataSet::GetRecNo();
  }
};

// An open counting dataset of rows records behind a data source.
struct SourcedDataSet {
  explicit SourcedDataSet(int rows) : dataset(rows) {
    dataset.Open();
    source.SetDataSet(&dataset);
  }
  ~SourcedDataSet() { source.SetDataSet(nullptr); }

  std::string ActiveName() { return dataset.FieldByName("Name")->AsString(); }

  CountingDataSet dataset;
  TDataSource source;
};

// Lets queued work of the event loop run (the grid's coalesced rebuild).
inline void FinishEventLoopTurn() { QCoreApplication::processEvents(); }

}  // namespace host::testing
