// The local cursor's table repair (see local_cursor_repair.h).
#include "engine/dataset/cursor/local_cursor_repair.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/cursor/session.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/cursor/local_cursor.h"

namespace qbx {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kCannotGetRecord =
    "Error during table repairing. Cannot get record, PageNo = %d, PageItemNo = %d, talbeName = ";

// An autoincrement field whose sequence the copy carries over.
struct TrackedAutoInc {
  // Index into the table's field list; the copy has the same fields in the same order, so it fits
  // both cursors.
  std::int32_t field_no;  // table field number
  bool descending;        // negative increment: keep the smallest value
  std::int64_t value = 0;
};

// One run of the copy, used once: Run picks the fields to track, CopyAll walks the source, and
// CopyRecord stores each record and logs its own failure, so one bad record does not end the walk.
class RepairCopy {
 public:
  RepairCopy(TQBXLocalCursor& source, TQBXLocalCursor& target, std::string& log)
      : source_(source), target_(target), log_(log) {}

  void Run() {
    const TQBXFieldDefs& fields = *source_.TableFieldDefs;
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
      const TQBXFieldDef& field = fields.GetFieldDef(i);
      // A cycled sequence is left out, because its largest value says nothing about where it
      // continues.
      if (IsAutoIncAdvancedType(field.AdvancedType) && !field.AutoIncCycled) {
        tracked_.push_back({i, field.AutoIncIncrement < 0});
      }
    }
    // Declared outside the try block, so the cursors get their own buffers back on every way out
    // of Run.
    BufferScope buffers(source_, target_);
    source_.Repairing = true;
    try {
      CopyAll();
    } catch (...) {
      source_.Repairing = false;
      throw;
    }
    source_.Repairing = false;
    // With nothing stored no value was tracked, and setting the initial 0 would overwrite the
    // sequences the new table was created with.
    if (copied_ == 0) return;
    for (const TrackedAutoInc& autoinc : tracked_) {
      target_.SetAutoIncValue(autoinc.field_no, autoinc.value);
    }
  }

 private:
  // Both cursors read and write fresh buffers for the copy's span.
  class BufferScope {
   public:
    BufferScope(TQBXLocalCursor& source, TQBXLocalCursor& target)
        : source_(source), target_(target), source_saved_(source.RecordBuffer),
          target_saved_(target.RecordBuffer), source_buffer_(source.AllocRecordBuffer()),
          target_buffer_(target.AllocRecordBuffer()) {
      source.RecordBuffer = source_buffer_.get();
      target.RecordBuffer = target_buffer_.get();
    }
    // The body runs before the members are destroyed, so both cursors point back at their old
    // buffers before the temporary ones are freed.
    ~BufferScope() {
      source_.RecordBuffer = source_saved_;
      target_.RecordBuffer = target_saved_;
    }
    BufferScope(const BufferScope&) = delete;
    BufferScope& operator=(const BufferScope&) = delete;

   private:
    TQBXLocalCursor& source_;
    TQBXLocalCursor& target_;
    std::uint8_t* source_saved_;
    std::uint8_t* target_saved_;
    QBXMemPtr source_buffer_;
    QBXMemPtr target_buffer_;
  };

  // Reads inwards from both ends of the damage. With ten records and the sixth unreadable, the
  // forward pass copies 1 to 5 and the backward pass 10 down to 7. Read errors of either pass are
  // logged here and do not reach Run.
  void CopyAll() {
    std::optional<TQBXRecordID> failed_at;
    try {
      source_.SetBOF();
      while (true) {
        const std::uint8_t result = source_.GetRecord(kGetNext);
        if (result == kGetRecordEOF || result == kGetRecordBOF) break;
        if (result == kGetRecordNone) {
          failed_at = source_.RecordID;
          RaiseCannotGetRecord(11167);
        }
        forward_read_ = true;
        CopyRecord();
      }
      return;
    } catch (const std::exception& error) {
      // GetRecord may also raise by itself; the position the source then stands at becomes the
      // stop mark.
      if (!failed_at) failed_at = source_.RecordID;
      Log("Error during table repairing. Cannot get records from first, table: ", error);
    }
    try {
      source_.SetEOF();
      while (true) {
        const std::uint8_t result = source_.GetRecord(kGetPrior);
        // Tested before the result and before copying, so a mark that is the last record copied
        // forward is not stored twice, and reaching the bad record again is not logged again. If
        // the forward pass read nothing, no record can be doubled and the mark is ignored.
        if (forward_read_ && source_.RecordID == *failed_at) break;
        if (result == kGetRecordBOF || result == kGetRecordEOF) break;
        if (result == kGetRecordNone) RaiseCannotGetRecord(11168);
        CopyRecord();
      }
    } catch (const std::exception& error) {
      Log("Error during table repairing. Cannot get records from last, table: ", error);
    }
  }

  [[noreturn]] void RaiseCannotGetRecord(std::int32_t code) {
    throw EQBXException::CreateFmt(
        code, kCannotGetRecord,
        {source_.RecordID.PageNo, static_cast<std::int32_t>(source_.RecordID.PageItemNo)});
  }

  void Log(const char* what, const std::exception& error) {
    log_ += what + source_.TableName + kCrLf + error.what() + kCrLf;
  }

  void CopyRecord() {
    try {
      // A raw copy works only because the target was created from the source's field definitions
      // and so has the same record layout.
      std::memcpy(target_.RecordBuffer, source_.RecordBuffer,
                  static_cast<std::size_t>(source_.RecordBufferSize));
      target_.BeginInsert();
      if (source_.TableFieldDefs->HasBlobOrVarStringFields) CopyBlobs();
      target_.PostRecord(true);
      // A failed post can show in Status without an exception; raising it here sends both kinds to
      // the same log entry and keeps the record out of copied_.
      if (target_.Status != kCursorStatusOk) {
        throw EQBXException::Create(0, target_.ErrorText);
      }
      TrackAutoIncValues();
      ++copied_;
    } catch (const std::exception& error) {
      Log("Error during table repairing. Cannot insert recird, table:", error);
    }
  }

  // Runs between BeginInsert and PostRecord. Failing to read a value costs only that value, while
  // failing to open or close the target's stream costs the whole record, through CopyRecord's
  // catch.
  void CopyBlobs() {
    const TQBXFieldDefs& fields = *source_.TableFieldDefs;
    for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
      if (!IsBlobAdvancedType(fields.GetFieldDef(n).AdvancedType)) continue;
      TQBXStream* written = target_.OpenBlob(true, n, kBlobWrite);
      try {
        TQBXStream* read = source_.OpenBlob(false, n, kBlobRead);
        read->SetPosition(0);
        written->LoadFromStream(*read);
        source_.CloseBlob(n);  // a read stream is only freed
      } catch (const std::exception& error) {
        // Frees the source stream that was left open by the failure, then drops whatever part of
        // the value had already been loaded.
        source_.FreeBlobs(false);
        written->SetSize(0);
        // The value is gone from the copy: say which one.
        log_ += "Error during table repairing. BLOB value lost, field: " + fields.GetFieldDef(n).Name +
                ", PageNo = " + std::to_string(source_.RecordID.PageNo) +
                ", PageItemNo = " + std::to_string(source_.RecordID.PageItemNo) +
                ", table: " + source_.TableName + kCrLf + error.what() + kCrLf;
      }
      written->Modified = 1;
      target_.CloseBlob(n);
    }
  }

  // Called after the post, so only values of stored records count.
  void TrackAutoIncValues() {
    for (TrackedAutoInc& autoinc : tracked_) {
      TQBXVariant value;
      target_.GetFieldValue(value, autoinc.field_no, true, true);
      if (value.IsNull()) continue;
      const std::int64_t v = value.GetAsLargeInt();
      // The first record's value replaces the initial 0 whatever its sign: with a negative
      // increment and values 5, 3, 4 the result is 3, though 5 is not below 0.
      if (copied_ == 0 || (autoinc.descending ? v < autoinc.value : v > autoinc.value)) {
        autoinc.value = v;
      }
    }
  }

  TQBXLocalCursor& source_;
  TQBXLocalCursor& target_;
  std::string& log_;
  std::vector<TrackedAutoInc> tracked_;
  std::int64_t copied_ = 0;    // records stored in the target
  bool forward_read_ = false;  // the forward pass read at least one record
};

}  // namespace

void CopyRecordsForRepair(TQBXLocalCursor& source, TQBXLocalCursor& target, std::string& log) {
  RepairCopy(source, target, log).Run();
}

// Returns true when the table was replaced or lives only in memory, and false when the old table
// cannot be opened or the new one cannot be made. Wrong mode, a running transaction and a failed
// copy or swap raise instead.
bool TQBXLocalCursor::RepairTable(std::string& log, TQBXBaseSession* session) {
  if (TableLivesInObject()) return true;
  if (!Exclusive) {
    throw EQBXException::CreateFmt(11165, "Error - table '%s' is not opened in exclusive mode",
                                   {TableName});
  }
  // The old table is deleted and the copy renamed once it is complete, and a
  // transaction refuses both: a copy made in one would lose the rows its
  // rollback takes after the old table is gone.
  TQBXBaseSession* target_session = session != nullptr ? session : Session;
  if (SessionInTransaction()) throw EQBXException::Create(10838, kInTransactionText);
  if (target_session->InTransaction()) throw EQBXException::Create(10839, kInTransactionText);
  try {
    OpenTable(nullptr, nullptr, nullptr);
    InitFieldDefs();
  } catch (...) {
    return false;
  }
  auto target = std::make_unique<TQBXLocalCursor>();
  target->Session = target_session;
  target->Exclusive = true;
  const std::string prefix = TableName + "_REPAIRED_";
  do {
    target->TableName = UniqueTempName(prefix);
  } while (target->Session->TableExists(target->TableName));  // a failure here is not "no table"
  try {
    // CreateTable resets the root pages in the list it is given, so it gets a copy and this
    // cursor's own definitions stay intact.
    TQBXIndexDefs indexes;
    indexes.Assign(*CursorIndexDefs);
    target->CreateTable(*TableFieldDefs, indexes, *CursorConstraintDefs);
    target->OpenTable(nullptr, nullptr, nullptr);
    // The copy needs the target's field list, which OpenTable does not build.
    target->InitFieldDefs();
  } catch (...) {
    log += "Error - repair table failed. Cannot create new table: " + target->TableName + kCrLf;
    return false;
  }
  try {
    CopyRecordsForRepair(*this, *target, log);
  } catch (...) {
    // The copy is not complete: the original stays and the copy goes.
    target->CloseTable();
    try {
      target->DeleteTable(true);
    } catch (...) {
      log += "Error - repair table failed. Cannot delete the incomplete copy: " +
             target->TableName + kCrLf;
    }
    // Rethrows the error of the copy, not one from the clean-up, which has been handled by now.
    throw;
  }
  // Both cursors let go of their tables first, and the old table must be gone before its name can
  // be given to the copy.
  target->CloseTable();
  CloseTable();
  DeleteTable(false);  // refused (foreign keys): the copy stays under its own name
  target->RenameTable(TableName);
  return true;
}

}  // namespace qbx
