// The record copy: one insert per source record, field values converted by
// the destination fields, every failure logged with its record number.
#include "engine/dataset/restructure/record_copy.h"

#include <cmath>
#include <exception>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/dataset/restructure/log_text.h"
#include "dataset_base/binary_fields.h"
#include "dataset_base/dataset.h"
#include "dataset_base/numeric_fields.h"

namespace qbx {

namespace {

// The operations after which the destination's sequences follow the values
// copied: the destination is a table made for the copy.
bool TracksAutoInc(TQBXTableOperation operation) {
  return operation == tbopImport || operation == tbopRestructure || operation == tbopRepair;
}

// The bytes of a value as stored, for a byte-string destination.
std::vector<std::uint8_t> ValueBytes(const host::TField& source) {
  if (const auto* bytes = dynamic_cast<const host::TBytesField*>(&source)) return bytes->AsBytes();
  const std::string text = source.AsString();  // BLOBs read whole; scalars have only their text
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void AssignField(const host::TField& source, host::TField& destination) {
  if (source.IsNull()) {
    destination.Clear();
  } else if (auto* large = dynamic_cast<host::TLargeintField*>(&destination)) {
    large->SetAsLargeInt(source.AsLargeInt());
  } else if (auto* bytes = dynamic_cast<host::TBytesField*>(&destination)) {
    bytes->SetAsBytes(ValueBytes(source));
  } else {
    destination.SetAsVariant(source.AsVariant());
  }
}

// One AutoInc field of the destination and the furthest value its sequence
// must reach: the largest seen, or the smallest for a descending sequence.
struct TrackedAutoInc {
  host::TField* field;   // borrowed: a field of the destination
  bool descending;       // negative increment
  bool seen = false;
  std::int64_t furthest = 0;

  void Record() {
    if (field->IsNull()) return;
    const std::int64_t value = field->AsLargeInt();
    if (!seen || (descending ? value < furthest : value > furthest)) furthest = value;
    seen = true;
  }
};

class RecordCopy {
 public:
  RecordCopy(host::TDataSet& source, TQBXTable& destination, TQBXCopyProgress progress,
             std::string& log, TQBXTableOperation operation)
      : source_(source),
        destination_(destination),
        progress_(progress),
        log_(log),
        operation_(operation) {}

  std::int64_t Run() {
    log_.clear();
    source_.CheckBrowseMode();
    record_count_ = source_.RecordCount();
    if (Report(0)) {
      log_ = "Operation aborted";
      return 0;
    }
    const host::TBookmark position = source_.GetBookmark();
    if (TracksAutoInc(operation_)) TrackAutoIncFields();
    try {
      CopyAll();
    } catch (...) {
      try {
        MoveSequencesOn();
        if (!position.empty()) source_.GotoBookmark(position);
      } catch (...) {
        // What stopped the copy is the news, not what its clean-up met.
      }
      throw;
    }
    MoveSequencesOn();
    if (!position.empty()) source_.GotoBookmark(position);
    Report(100);
    return copied_;
  }

 private:
  void TrackAutoIncFields() {
    for (int i = 0; i < destination_.FieldCount(); ++i) {
      host::TField* field = destination_.Fields()[i];
      const TQBXAdvFieldDef* definition = destination_.AdvFieldDefs().Find(field->FieldName());
      if (definition == nullptr || !IsAutoIncAdvancedType(definition->DataType)) continue;
      tracked_.push_back(TrackedAutoInc{field, definition->Increment < 0});
    }
  }

  void CopyAll() {
    try {
      source_.First();
    } catch (...) {
      log_ += "Cannot retrieve first record";
      return;
    }
    std::int64_t record_no = 1;
    std::int64_t reported_whole = 0;
    while (!source_.Eof()) {
      CopyRecord(record_no);
      ++record_no;
      try {
        source_.Next();
      } catch (...) {
        log_ += "\r\n";
        log_ += FormatLogText(
            "Cannot retieve record #%d, operation aborted. %d records were successfully copied\r\n",
            {record_no, copied_});
        return;
      }
      if (record_count_ <= 0) continue;
      const double progress = static_cast<double>(record_no - 1) * 100.0 / record_count_;
      const auto whole = static_cast<std::int64_t>(std::floor(progress));
      if (whole <= reported_whole) continue;
      if (Report(progress)) {
        log_ += "\r\n";
        log_ += "Operation aborted";
        return;
      }
      reported_whole = whole;
    }
  }

  void CopyRecord(std::int64_t record_no) {
    destination_.Insert();
    // The insert drew the sequences' next values: they are spent even when
    // the copy overwrites them.
    for (TrackedAutoInc& autoinc : tracked_) autoinc.Record();
    for (int i = 0; i < source_.FieldCount(); ++i) {
      const host::TField& field = *source_.Fields()[i];
      host::TField* target = destination_.FindField(field.FieldName());
      if (target == nullptr) continue;
      try {
        AssignField(field, *target);
      } catch (...) {
        log_ += FormatLogText(
            "Error copying table. Record #%d, field '%s' was copied with Null value due to error: %s\r\n",
            {record_no, field.FieldName(), CurrentErrorText()});
        ClearQuietly(*target);
      }
    }
    for (TrackedAutoInc& autoinc : tracked_) autoinc.Record();
    try {
      destination_.Post();
      ++copied_;
    } catch (...) {
      log_ += FormatLogText(
          "Error copying table. Record #%d was not imported due to error: %s\r\n",
          {record_no, CurrentErrorText()});
      try {
        destination_.Cancel();
      } catch (...) {
        // The record was not stored either way.
      }
    }
  }

  static void ClearQuietly(host::TField& field) {
    try {
      field.Clear();
    } catch (...) {
      // A field that takes no NULL is left to the post, which logs it.
    }
  }

  // Later inserts continue past every value copied and drawn.
  void MoveSequencesOn() {
    for (const TrackedAutoInc& autoinc : tracked_) {
      if (autoinc.seen) destination_.SetAutoIncValue(autoinc.field->Index(), autoinc.furthest);
    }
  }

  bool Report(double progress) {
    if (progress_ == TQBXCopyProgress::kThroughDestination) {
      return ReportTableProgress(destination_, progress, operation_);
    }
    auto* table = dynamic_cast<TQBXTable*>(&source_);
    return table != nullptr && ReportTableProgress(*table, progress, operation_);
  }

  host::TDataSet& source_;
  TQBXTable& destination_;
  TQBXCopyProgress progress_;
  std::string& log_;
  TQBXTableOperation operation_;
  std::int64_t record_count_ = 0;
  std::int64_t copied_ = 0;               // records the destination stored
  std::vector<TrackedAutoInc> tracked_;  // empty when sequences are left alone
};

}  // namespace

std::int64_t CopyRecords(host::TDataSet& source, TQBXTable& destination,
                         TQBXCopyProgress progress, std::string& log,
                         TQBXTableOperation operation) {
  return RecordCopy(source, destination, progress, log, operation).Run();
}

bool ReportTableProgress(TQBXTable& table, double progress, TQBXTableOperation operation) {
  bool abort = false;
  if (table.OnProgress) table.OnProgress(table, progress, operation, abort);
  return abort;
}

std::string CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace qbx
