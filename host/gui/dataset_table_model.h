// A table model over a dataset, fed by a data link on a data source.
//
// Rows are the dataset's bookmarks, collected in one walk of the dataset
// whenever its data change; one column per field, in field order. Cells are
// read lazily: a block of rows is read by going to the first row's bookmark
// and stepping on, so showing any part of a large table costs that block, not
// a walk up to it. The record number is never used to reach a row (a filtered
// or ranged table does not number its records densely).
//
// Data events of one event-loop turn coalesce into one model reset on the
// next turn; scrolls of the dataset only move the current row.
//
// While the dataset edits, its other records cannot be read (moving would
// post the edit): rows not yet read then show empty cells. While it inserts,
// the new record is an extra row before the record it goes before (at the
// end for an append).
//
// Cells show each field's DisplayText, so a field can keep its value out of
// sight (a password shows asterisks).
//
// Thread safety: GUI thread only, like the dataset.
#pragma once

#include <QAbstractTableModel>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "dataset_base/data_types.h"

namespace host {

class TDataSet;
class TDataSource;
class TField;

class DataSetTableModel : public QAbstractTableModel {
 public:
  explicit DataSetTableModel(QObject* parent);
  ~DataSetTableModel() override;

  // Binds the model to source (null: none) and rebuilds it at once.
  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;
  // A read-only model offers no cell for editing.
  void SetReadOnly(bool value);
  bool ReadOnly() const;

  // The field column shows; null outside the columns.
  TField* FieldAt(int column) const;
  // The row of the dataset's current record; -1 when none.
  int CurrentRow() const { return current_row_; }
  // Makes row's record the dataset's current one (posting a pending edit,
  // which may raise). Nothing for the current row or a row outside.
  void MoveToRow(int row);

  // Called after the current row changed (the dataset moved or the model
  // was rebuilt), with the new row (-1: none).
  std::function<void(int row)> OnCurrentRowChanged;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Edits the row's record (moving to it first) and writes the text into its field.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 private:
  class Link;
  friend class Link;
  using Cells = std::vector<QVariant>;

  // --- what the link reports -----------------------------------------------
  void ScheduleReset();
  void DataSetChanged();
  // Moves the current row to the dataset's current record.
  void DataSetScrolled();
  void RecordChanged();

  void ResetNow();
  // Collects the bookmarks (browse state only) and places the current row.
  void Rebuild();
  void WalkBookmarks(TDataSet& dataset);
  // Reads the cells of a block of rows from row on into the cache.
  void FetchFrom(int row) const;
  Cells ReadActiveRecord(TDataSet& dataset) const;
  // The row a bookmark is on, counting the inserted row; -1 when unknown.
  int RowOfBookmark(const TBookmark& bookmark) const;
  const TBookmark* BookmarkOfRow(int row) const;
  TDataSet* ActiveDataSet() const;
  void SetCurrentRow(int row);
  // Caches the current row's cells, which an edit or insert then cannot reach.
  void KeepCurrentRecord();

  // Orders bookmarks by their bytes. The comparison is spelled out because
  // gcc 12 warns falsely (-Wstringop-overread) on the vector's own operator<.
  struct BookmarkLess {
    bool operator()(const TBookmark& a, const TBookmark& b) const {
      const std::size_t common = std::min(a.size(), b.size());
      const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
      return order != 0 ? order < 0 : a.size() < b.size();
    }
  };

  std::unique_ptr<Link> link_;
  std::vector<TBookmark> bookmarks_;         // the dataset's records in its order
  std::map<TBookmark, int, BookmarkLess> index_of_;        // bookmark -> its place in bookmarks_
  int inserted_row_ = -1;                    // the row of the record being inserted, -1 none
  int current_row_ = -1;
  int column_count_ = 0;
  bool reset_pending_ = false;               // a reset is queued for the next turn
  mutable bool moving_dataset_ = false;      // inside a walk or fetch: its events are ours
  mutable std::map<TBookmark, Cells, BookmarkLess> cache_; // display texts of the rows read so far
};

}  // namespace host
