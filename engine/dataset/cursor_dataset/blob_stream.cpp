// The dataset's BLOB operations (its streams, closing a field) and
// TQBXBlobStream over the cursor's stream.
#include "engine/dataset/cursor_dataset/blob_stream.h"

#include <algorithm>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/dataset/cursor_dataset/dataset.h"

namespace qbx {

namespace {

// Serves the host's stream calls from a stream the cursor owns. CreateBlobStream builds the front,
// whose constructor calls back into OpenBlob to place the cursor and fetch the engine stream.
// Reads, writes and seeks then pass through to it, and its Modified flag records whether the value
// changed. Either end can go first: Close detaches the front and has CloseBlob write back, while
// StreamReleased cuts the link when the cursor lets go. Both leave cursor_stream_ null, which
// CursorStream turns into an error.
SeekOrigin EngineOrigin(host::TSeekOrigin origin) {
  switch (origin) {
    case host::soCurrent:
      return SeekOrigin::kCurrent;
    case host::soEnd:
      return SeekOrigin::kEnd;
    default:
      return SeekOrigin::kBeginning;
  }
}

// The engine stream moves at most an int32 of bytes per call.
std::int32_t ChunkOf(std::int64_t count) {
  // A count of 3,000,000,000 gives 2,147,483,647 on the first pass and 852,516,353 on the second;
  // Read and Write loop for the rest.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// --- the dataset's BLOB operations ---------------------------------------------

std::unique_ptr<host::TStream> TQBXDataSet::CreateBlobStream(host::TField* field,
                                                             host::TBlobStreamMode mode) {
  if (mode != host::bmRead && ReadOnly()) {
    throw EQBXException::Create(10107, "Dataset is in read only mode");
  }
  // The constructor may raise, so FieldsModified is set only once the stream exists.
  auto stream = std::make_unique<TQBXBlobStream>(*this, *field, mode);
  if (mode != host::bmRead) FieldsModified = true;
  return stream;
}

void TQBXDataSet::CloseBlob(host::TField* field) {
  TQBXCursor& cursor = CursorOrRaise(10108);
  // The write-back goes into RecordBuffer, so it must point at the active record before the cursor
  // closes the field.
  cursor.RecordBuffer = ActiveRecordBuffer();
  cursor.CloseBlob(field->FieldNo() - 1);
}

TQBXStream* TQBXDataSet::OpenBlob(host::TField& field, host::TBlobStreamMode mode) {
  TQBXCursor& cursor = CursorOrRaise(10108);
  const bool editing = State() == host::dsEdit || State() == host::dsInsert;
  if (mode != host::bmRead && !editing) {
    throw EQBXException::Create(10111, "Dataset not in edit or insert mode");
  }
  const std::int32_t engine_mode =
      mode == host::bmRead ? kBlobRead : mode == host::bmWrite ? kBlobWrite : kBlobReadWrite;
  std::uint8_t* buffer = ActiveRecordBuffer();
  cursor.RecordBuffer = buffer;
  const std::int32_t n =
      StandOnBlobField(field.FieldNo() - 1, TQBXFieldNumbering::kCursorFields, buffer);
  // Without a record there is nothing stored to read: a new value.
  const bool new_record = buffer == nullptr || State() == host::dsInsert;
  return cursor.OpenBlob(new_record, n, engine_mode);
}

// --- the stream ---------------------------------------------------------------------

TQBXBlobStream::TQBXBlobStream(TQBXDataSet& dataset, host::TField& field,
                               host::TBlobStreamMode mode)
    : dataset_(dataset), field_(field) {
  if (mode != host::bmRead && dataset.ReadOnly()) {
    throw EQBXException::Create(10106, "Dataset is in read only mode");
  }
  cursor_stream_ = dataset.OpenBlob(*dataset.FieldByName(field.FieldName()), mode);
  if (cursor_stream_ == nullptr) throw EQBXException::Create(10108, "Nil pointer occured");
  copy_block_size_ = cursor_stream_->CopyBlockSize();
  // Cleared before the truncation below, which sets it again: a bmWrite stream closed without a
  // single write still stores an empty value.
  cursor_stream_->Modified = 0;
  if (mode == host::bmWrite) {
    cursor_stream_->Seek(0, SeekOrigin::kBeginning);
    Truncate();
  }
  // Only a stream that came into being is told of the cursor's release.
  cursor_stream_->Owner = this;
}

TQBXBlobStream::~TQBXBlobStream() {
  try {
    Close();
  } catch (...) {
    // Not silent: the value could not go back, and the program hears of it.
    dataset_.InternalHandleException();
  }
}

void TQBXBlobStream::Close() {
  if (closed_) return;
  // Set before anything can raise, so the destructor does not try a failed write-back a second
  // time.
  closed_ = true;
  if (cursor_stream_ == nullptr) {
    // The cursor let go first and wrote a changed value back itself; the
    // record it went into has been posted, cancelled or closed since.
    if (modified_) field_.Modified = true;
    return;
  }
  // CloseBlob frees the engine stream, so its flag is read and its Owner cleared first.
  modified_ = cursor_stream_->Modified != 0;
  cursor_stream_->Owner = nullptr;
  cursor_stream_ = nullptr;
  dataset_.CloseBlob(&field_);
  if (!modified_) return;
  field_.Modified = true;
  // The value is already back in the record here, so an error from the change event is reported
  // and not raised as a failed Close.
  try {
    dataset_.DataEvent(host::deFieldChange, {&field_, 0});
  } catch (...) {
    dataset_.InternalHandleException();
  }
}

void TQBXBlobStream::StreamReleased(TQBXStream& stream) {
  // The flag is copied while the engine stream still exists; Close and Modified use the copy
  // later.
  modified_ = modified_ || stream.Modified != 0;
  cursor_stream_ = nullptr;
}

TQBXStream& TQBXBlobStream::CursorStream() {
  if (cursor_stream_ == nullptr) {
    throw EQBXException::Create(10108, "BLOB stream is closed: its record was posted, cancelled or closed");
  }
  return *cursor_stream_;
}

std::int64_t TQBXBlobStream::Read(void* buffer, std::int64_t count) {
  TQBXStream& stream = CursorStream();
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int32_t read = stream.Read(bytes + done, ChunkOf(count - done));
    // Zero or a negative result ends the loop, so the caller gets the bytes moved so far, possibly
    // fewer than count.
    if (read <= 0) break;
    done += read;
  }
  return done;
}

std::int64_t TQBXBlobStream::Write(const void* buffer, std::int64_t count) {
  TQBXStream& stream = CursorStream();
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int32_t written = stream.Write(bytes + done, ChunkOf(count - done));
    if (written <= 0) break;
    done += written;
  }
  // A partial write counts as a change too.
  if (done > 0) stream.Modified = 1;
  return done;
}

std::int64_t TQBXBlobStream::Seek(std::int64_t offset, host::TSeekOrigin origin) {
  return CursorStream().Seek(offset, EngineOrigin(origin));
}

std::int64_t TQBXBlobStream::Size() { return CursorStream().GetSize(); }

void TQBXBlobStream::SetSize(std::int64_t size) {
  TQBXStream& stream = CursorStream();
  stream.SetSize(size);
  // Setting the size the value already has also marks it changed.
  if (stream.GetSize() == size) stream.Modified = 1;
}

// At position 10 of a 25-byte value, the first 10 bytes stay.
void TQBXBlobStream::Truncate() { SetSize(CursorStream().GetPosition()); }

bool TQBXBlobStream::Modified() {
  return cursor_stream_ != nullptr ? cursor_stream_->Modified != 0 : modified_;
}

}  // namespace qbx
