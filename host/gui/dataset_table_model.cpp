// The table model over a dataset: one walk for the rows, lazy blocks of
// cells, one reset per event-loop turn.
#include "host/gui/dataset_table_model.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "dataset_base/data_source.h"
#include "dataset_base/dataset.h"
#include "dataset_base/field.h"
#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {
namespace {

// Rows read per cell fetch: about a screenful, so a page costs one jump.
constexpr int kFetchBlock = 64;
// Rows whose cells are kept; beyond this the cache starts afresh.
constexpr std::size_t kCachedRowLimit = 4096;

// While the model moves the dataset itself, data-aware controls are held
// still and the model ignores what its own link hears.
class MovingDataSet {
 public:
  MovingDataSet(TDataSet& dataset, bool& moving) : dataset_(dataset), moving_(moving) {
    moving_ = true;
    dataset_.DisableControls();
  }
  ~MovingDataSet() {
    try {
      dataset_.EnableControls();
    } catch (...) {
      // A control's refresh failed; the dataset itself is consistent.
    }
    moving_ = false;
  }
  MovingDataSet(const MovingDataSet&) = delete;
  MovingDataSet& operator=(const MovingDataSet&) = delete;

 private:
  TDataSet& dataset_;
  bool& moving_;
};

// Puts the dataset back on the record it was on, keeping its at-start and
// at-end flags (what the navigator's buttons follow).
void ReturnTo(TDataSet& dataset, const TBookmark& here, bool at_start, bool at_end) {
  if (here.empty()) return;
  if (at_start) {
    dataset.First();
  } else if (at_end) {
    dataset.Last();
  } else {
    dataset.GotoBookmark(here);
  }
}

}  // namespace

class DataSetTableModel::Link : public TDataLink {
 public:
  explicit Link(DataSetTableModel& model) : model_(model) {}

 protected:
  void ActiveChanged() override { Changed(); }
  void DataSetChanged() override {
    if (!model_.moving_dataset_) model_.DataSetChanged();
  }
  void LayoutChanged() override { Changed(); }
  void DataSetScrolled(int) override {
    if (!model_.moving_dataset_) model_.DataSetScrolled();
  }
  void RecordChanged(TField*) override {
    if (!model_.moving_dataset_) model_.RecordChanged();
  }

 private:
  void Changed() {
    if (!model_.moving_dataset_) model_.ScheduleReset();
  }

  DataSetTableModel& model_;
};

DataSetTableModel::DataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {}

DataSetTableModel::~DataSetTableModel() = default;

void DataSetTableModel::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  reset_pending_ = true;
  ResetNow();
}

TDataSource* DataSetTableModel::DataSource() const { return link_->DataSource(); }

void DataSetTableModel::SetReadOnly(bool value) { link_->SetReadOnly(value); }

bool DataSetTableModel::ReadOnly() const { return link_->ReadOnly(); }

TDataSet* DataSetTableModel::ActiveDataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

TField* DataSetTableModel::FieldAt(int column) const {
  TDataSet* dataset = ActiveDataSet();
  if (dataset == nullptr || column < 0 || column >= std::min(column_count_, dataset->FieldCount())) {
    return nullptr;
  }
  return dataset->Fields()[column];
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(bookmarks_.size()) + (inserted_row_ >= 0 ? 1 : 0);
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count_;
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  TDataSet* dataset = ActiveDataSet();
  const int row = index.row();
  const int column = index.column();
  if (dataset == nullptr || row >= rowCount() || column >= column_count_) return {};
  // The current record is in the dataset's active buffer, edits included.
  const bool in_step = !moving_dataset_ && !dataset->ControlsDisabled();
  if (row == current_row_ && in_step) {
    TField* field = FieldAt(column);
    if (field == nullptr) return {};
    try {
      return ToQString(field->DisplayText());
    } catch (const std::exception&) {
      return {};
    }
  }
  const TBookmark* bookmark = BookmarkOfRow(row);
  if (bookmark == nullptr) return {};
  auto cached = cache_.find(*bookmark);
  if (cached == cache_.end() && in_step) {
    FetchFrom(row);
    cached = cache_.find(*bookmark);
  }
  if (cached == cache_.end() || column >= static_cast<int>(cached->second.size())) return {};
  return cached->second[column];
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    const TField* field = FieldAt(section);
    return field != nullptr ? QVariant(ToQString(field->DisplayName())) : QVariant();
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  TDataSet* dataset = ActiveDataSet();
  const TField* field = FieldAt(index.column());
  if (dataset != nullptr && field != nullptr && !ReadOnly() && !field->ReadOnly &&
      !field->Calculated() && dataset->CanModify()) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  bool written = false;
  RunHandler([&] {
    MoveToRow(index.row());
    TField* field = FieldAt(index.column());
    if (field == nullptr) return;
    // An editor closed unchanged writes nothing: a masked text (a password's
    // asterisks) must not replace the value behind it.
    const std::string text = ToStdString(value.toString());
    if (text == field->DisplayText() || !link_->Edit()) return;
    field->SetAsString(text);
    written = true;
  });
  return written;
}

void DataSetTableModel::MoveToRow(int row) {
  TDataSet* dataset = ActiveDataSet();
  if (dataset == nullptr || row == current_row_ || row < 0 || row >= rowCount()) return;
  const TBookmark* bookmark = BookmarkOfRow(row);
  if (bookmark == nullptr) return;
  // Posting a pending edit on the way may queue a rebuild; keep our own copy.
  const TBookmark target = *bookmark;
  dataset->GotoBookmark(target);
}

void DataSetTableModel::ScheduleReset() {
  if (reset_pending_) return;
  reset_pending_ = true;
  QMetaObject::invokeMethod(this, [this] { ResetNow(); }, Qt::QueuedConnection);
}

void DataSetTableModel::DataSetChanged() {
  ScheduleReset();
  // Until the rebuild, the current row is looked up among the rows as they are.
  DataSetScrolled();
}

void DataSetTableModel::DataSetScrolled() {
  TDataSet* dataset = ActiveDataSet();
  if (dataset == nullptr || dataset->State() != dsBrowse) return;
  const TBookmark bookmark = dataset->GetBookmark();
  const int row = RowOfBookmark(bookmark);
  if (row < 0 && !bookmark.empty()) {
    // A record the last walk did not see: the table changed under us.
    ScheduleReset();
    return;
  }
  SetCurrentRow(row);
}

void DataSetTableModel::RecordChanged() {
  if (current_row_ < 0 || current_row_ >= rowCount() || column_count_ == 0) return;
  KeepCurrentRecord();
  emit dataChanged(index(current_row_, 0), index(current_row_, column_count_ - 1));
}

void DataSetTableModel::ResetNow() {
  if (!reset_pending_) return;
  reset_pending_ = false;
  std::exception_ptr failure;
  beginResetModel();
  try {
    Rebuild();
  } catch (...) {
    failure = std::current_exception();
  }
  endResetModel();
  // Shown only after the reset: the message box runs a nested event loop.
  if (failure) ShowException(failure);
  if (OnCurrentRowChanged) OnCurrentRowChanged(current_row_);
}

void DataSetTableModel::Rebuild() {
  TDataSet* dataset = ActiveDataSet();
  if (dataset == nullptr) {
    bookmarks_.clear();
    index_of_.clear();
    cache_.clear();
    inserted_row_ = -1;
    current_row_ = -1;
    column_count_ = 0;
    return;
  }
  column_count_ = dataset->FieldCount();
  // Someone walks the dataset with controls held still; its EnableControls
  // tells us again when it is done.
  if (dataset->ControlsDisabled()) return;
  switch (dataset->State()) {
    case dsBrowse:
      inserted_row_ = -1;
      cache_.clear();
      current_row_ = -1;
      WalkBookmarks(*dataset);
      current_row_ = RowOfBookmark(dataset->GetBookmark());
      KeepCurrentRecord();
      break;
    case dsInsert:
      // Walking now would post the new record: the rows stay, plus the new one.
      if (inserted_row_ < 0) {
        const int count = static_cast<int>(bookmarks_.size());
        inserted_row_ = dataset->Eof() ? count : std::clamp(current_row_, 0, count);
      }
      current_row_ = inserted_row_;
      break;
    default:
      break;  // an edit keeps the rows and their cells
  }
}

void DataSetTableModel::WalkBookmarks(TDataSet& dataset) {
  bookmarks_.clear();
  index_of_.clear();
  const TBookmark here = dataset.GetBookmark();
  const bool at_start = dataset.Bof();
  const bool at_end = dataset.Eof();
  MovingDataSet moving(dataset, moving_dataset_);
  dataset.First();
  while (!dataset.Eof()) {
    TBookmark bookmark = dataset.GetBookmark();
    index_of_.emplace(bookmark, static_cast<int>(bookmarks_.size()));
    bookmarks_.push_back(std::move(bookmark));
    dataset.Next();
  }
  ReturnTo(dataset, here, at_start, at_end);
}

void DataSetTableModel::FetchFrom(int row) const {
  TDataSet* dataset = ActiveDataSet();
  if (dataset == nullptr || dataset->State() != dsBrowse) return;
  if (cache_.size() >= kCachedRowLimit) cache_.clear();
  const TBookmark here = dataset->GetBookmark();
  const bool at_start = dataset->Bof();
  const bool at_end = dataset->Eof();
  MovingDataSet moving(*dataset, moving_dataset_);
  const TBookmark& first = *BookmarkOfRow(row);
  try {
    dataset->GotoBookmark(first);
    const int rows = rowCount();
    for (int next = row; next < rows && next < row + kFetchBlock; ++next) {
      const TBookmark* expected = BookmarkOfRow(next);
      if (expected == nullptr || dataset->Eof() || dataset->GetBookmark() != *expected) break;
      if (next != row && cache_.count(*expected) != 0) break;  // read before
      cache_[*expected] = ReadActiveRecord(*dataset);
      if (next + 1 < row + kFetchBlock) dataset->Next();
    }
  } catch (const std::exception&) {
    // The record is gone (another connection deleted it); it shows empty
    // until the next rebuild instead of being retried on every paint.
    cache_.try_emplace(first, Cells(static_cast<std::size_t>(column_count_)));
  }
  try {
    ReturnTo(*dataset, here, at_start, at_end);
  } catch (const std::exception&) {
    // The current record vanished meanwhile; the dataset's next event rebuilds.
  }
}

DataSetTableModel::Cells DataSetTableModel::ReadActiveRecord(TDataSet& dataset) const {
  Cells cells;
  const int count = std::min(column_count_, dataset.FieldCount());
  cells.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) {
    try {
      cells.emplace_back(ToQString(dataset.Fields()[column]->DisplayText()));
    } catch (const std::exception&) {
      cells.emplace_back();  // an unreadable value shows empty, the others still show
    }
  }
  return cells;
}

int DataSetTableModel::RowOfBookmark(const TBookmark& bookmark) const {
  const auto found = index_of_.find(bookmark);
  if (bookmark.empty() || found == index_of_.end()) return -1;
  const int row = found->second;
  return inserted_row_ >= 0 && row >= inserted_row_ ? row + 1 : row;
}

const TBookmark* DataSetTableModel::BookmarkOfRow(int row) const {
  if (row < 0 || row == inserted_row_) return nullptr;
  const int place = inserted_row_ >= 0 && row > inserted_row_ ? row - 1 : row;
  if (place >= static_cast<int>(bookmarks_.size())) return nullptr;
  return &bookmarks_[static_cast<std::size_t>(place)];
}

void DataSetTableModel::SetCurrentRow(int row) {
  if (row == current_row_) return;
  current_row_ = row;
  KeepCurrentRecord();
  if (OnCurrentRowChanged) OnCurrentRowChanged(row);
}

void DataSetTableModel::KeepCurrentRecord() {
  TDataSet* dataset = ActiveDataSet();
  const TBookmark* bookmark = BookmarkOfRow(current_row_);
  if (dataset == nullptr || bookmark == nullptr || dataset->State() != dsBrowse) return;
  cache_[*bookmark] = ReadActiveRecord(*dataset);
}

}  // namespace host
