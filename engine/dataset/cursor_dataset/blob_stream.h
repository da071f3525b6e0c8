// TQBXBlobStream: the stream the host's BLOB, memo and graphic fields read
// and write through. It is a thin front over the cursor's own stream for the
// field of the current record, which holds the value while the record is
// edited; closing this stream puts a changed value back into the record
// buffer, and posting the record stores it.
//
// The cursor may have to free its stream first (the record is posted or
// cancelled, the field closed, the table closed). It then writes a changed
// value back itself and tells this stream, which from then on refuses to be
// used: a value is never dropped unseen, and a freed stream never reached.
//
// Thread safety: used by the dataset's thread.
#pragma once

#include <cstdint>

#include "engine/core/base/stream.h"
#include "dataset_base/data_types.h"
#include "dataset_base/field.h"
#include "dataset_base/stream.h"

namespace qbx {

class TQBXDataSet;

class TQBXBlobStream : public host::TStream, private TQBXStreamOwner {
 public:
  // Opens field of the dataset's active record. Raises 10106 for a writing
  // mode on a read-only dataset, and what the dataset's OpenBlob raises
  // (10108 without cursor, 10111 when writing outside edit and insert).
  // A stream opened for writing starts empty.
  TQBXBlobStream(TQBXDataSet& dataset, host::TField& field, host::TBlobStreamMode mode);
  // Close(); a failure goes to the dataset's exception handler, so the
  // program hears of a value that could not go back.
  ~TQBXBlobStream() override;

  // Ends the stream: a changed value goes back into the record buffer and
  // the field is marked modified. Raises what the write-back raises; the
  // stream is ended either way. Nothing when already ended.
  void Close();

  // Each raises 10108 once the cursor let go of its stream.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Marks the value changed when bytes were written.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, host::TSeekOrigin origin) override;
  std::int64_t Size() override;
  // Marks the value changed when the size is then size.
  void SetSize(std::int64_t size) override;
  // Cuts the value at the current position.
  void Truncate();

  // Whether the value was changed through this stream.
  bool Modified();
  std::int32_t CopyBlockSize() const { return copy_block_size_; }

 private:
  void StreamReleased(TQBXStream& stream) override;
  // The cursor's stream. Raises 10108 once it is gone.
  TQBXStream& CursorStream();

  TQBXDataSet& dataset_;           // borrowed: the field's dataset
  host::TField& field_;            // borrowed: the BLOB field
  TQBXStream* cursor_stream_;      // owned by the cursor; null once released
  std::int32_t copy_block_size_;   // taken from the cursor's stream
  bool modified_ = false;          // the cursor's stream's Modified, kept when it goes
  bool closed_ = false;            // Close ran
};

}  // namespace qbx
