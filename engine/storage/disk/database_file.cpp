// Database file over the platform's shared file: modes, checked transfers,
// byte locks and the engine's error texts.
#include "engine/storage/disk/database_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"

namespace qbx {
namespace {

// Wraps the shared platform file so that failures become engine exceptions with the file's name
// and the system's error. Opening or creating settles access and share mode, and the share mode
// later decides whether lock calls reach the system at all. Transfers go through Seek, which
// checks the position, and then use explicit offsets, so the file pointer is just a number kept
// here. Writes and resizes raise the change count and tell the observer before they touch the
// file.
bool FileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

// Counts must fit a signed 32-bit integer: 0 and 2147483647 pass, -1 and 2147483648 do not.
bool ValidTransferCount(std::int64_t count) {
  return count >= 0 && count <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// Goes straight to the platform file instead of CloseFile, whose CheckOpen would raise for an
// object that is already closed.
TQBXDatabaseFile::~TQBXDatabaseFile() { file_.Close(); }

void TQBXDatabaseFile::CheckOpen(const char* operation) const {
  if (!file_.IsOpen()) {
    throw EQBXException::CreateFmt(30376, "Cannot perform this operation (%s) on a closed file",
                                   {operation});
  }
}

void TQBXDatabaseFile::CheckClosed(const char* operation) const {
  if (file_.IsOpen()) {
    throw EQBXException::CreateFmt(30377, "Cannot perform this operation (%s) on a opened file",
                                   {operation});
  }
}

void TQBXDatabaseFile::CreateFile(const std::string& file_name) {
  CheckClosed("CreateFile");
  if (file_name.empty()) throw EQBXException::Create(30374, "Cannot create file with blank FileName");
  file_name_ = file_name;
  platform::FileError error;
  if (!file_.Create(file_name, &error)) {
    throw EQBXException::CreateFmt(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                                   {file_name, error.code, error.message});
  }
  access_ = kAccessReadWrite;
  // With exclusive share the lock methods answer by themselves until the file is opened again in
  // another mode.
  share_ = kShareExclusive;
  position_ = 0;
}

void TQBXDatabaseFile::OpenFile(const std::string& file_name, std::uint8_t& access,
                                std::uint8_t& share) {
  CheckClosed("OpenFile");
  if (access != kAccessReadOnly && access != kAccessReadWrite) {
    throw EQBXException::CreateFmt(30366, "Unknown Access mode: '%d'", {access});
  }
  if (share != kShareExclusive && share != kShareReadWrite) {
    throw EQBXException::CreateFmt(30367, "Unknown Share mode: '%d'", {share});
  }
  // Counted before the attempt, so a failed open moves the count too; bytes cached under the old
  // count are then not taken as current.
  ++changes_;
  file_name_ = file_name;
  // Asked separately so that a missing file raises 11351 and not the general 30364.
  if (!FileExists(file_name)) {
    throw EQBXException::CreateFmt(11351, "Error - database file '%s' does not exists", {file_name});
  }
  // Not const, unlike the share mode: Open may change it to the access it really got.
  platform::FileAccess file_access =
      access == kAccessReadOnly ? platform::FileAccess::kReadOnly : platform::FileAccess::kReadWrite;
  const platform::FileShare file_share =
      share == kShareExclusive ? platform::FileShare::kExclusive : platform::FileShare::kShared;
  platform::FileError error;
  if (!file_.Open(file_name, &file_access, file_share, &error)) {
    throw EQBXException::CreateFmt(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                                   {file_name, error.code, error.message});
  }
  // Takes the mode granted, not the one asked for: a read-write request that ended read-only
  // leaves 0 here and in the caller's access.
  access_ = file_access == platform::FileAccess::kReadOnly ? kAccessReadOnly : kAccessReadWrite;
  share_ = share;
  access = access_;
  position_ = 0;
}

void TQBXDatabaseFile::CloseFile() {
  CheckOpen("CloseFile");
  ++changes_;
  platform::FileError error;
  if (!file_.Close(&error)) {
    throw EQBXException::CreateFmt(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                                   {file_name_, error.code, error.message});
  }
}

void TQBXDatabaseFile::Seek(std::int32_t code, std::int64_t position) {
  CheckOpen("Seek");
  if (position < 0) {
    throw EQBXException::CreateFmt(
        code == 0 ? 30372 : code,
        "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
        {position, file_name_, position_, file_.Size()});
  }
  // Only the number changes, no system call is made, and a position beyond the end is accepted.
  position_ = position;
}

std::int64_t TQBXDatabaseFile::GetPosition() {
  CheckOpen("GetPosition");
  return position_;
}

void TQBXDatabaseFile::SetSize(std::int64_t size) {
  CheckOpen("SetSize");
  ++changes_;
  platform::FileError error;
  // A negative size never reaches the observer or the file; EINVAL is filled in by hand so the
  // raise below has an error to report.
  if (size < 0) platform::SetFileError(&error, EINVAL, "ftruncate", file_name_);
  // Must come before Truncate, while the bytes about to be cut off can still be read.
  if (size >= 0 && observer_ != nullptr) observer_->BeforeResize(size);
  if (size < 0 || !file_.Truncate(size, &error)) {
    throw EQBXException::CreateFmt(
        30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
        {file_name_, size, error.code, error.message});
  }
  // The pointer ends at the new end of the file, wherever it was before.
  position_ = size;
}

std::int64_t TQBXDatabaseFile::GetSize() {
  CheckOpen("GetSize");
  platform::FileError error;
  const std::int64_t size = file_.Size(&error);
  if (size < 0) {
    throw EQBXException::CreateFmt(
        30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
        {file_name_, error.code, error.message});
  }
  return size;
}

// Shows both the requested position and the current pointer. After a short read they differ: 100
// of 4096 bytes read at 8192 give Position = 8192 and FilePosition = 8292.
void TQBXDatabaseFile::RaiseTransfer(const char* verb, std::int32_t code, std::int64_t position,
                                     std::int64_t count, int error_code,
                                     const std::string& error_message) {
  const std::string format =
      std::string("Cannot ") + verb +
      " file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
      "ErrorCode:%d. ErrorMessage: %s";
  throw EQBXException::CreateFmt(code, format,
                                 {file_name_, position, count, position_, file_.Size(), error_code,
                                  error_message});
}

std::int64_t TQBXDatabaseFile::ReadBuffer(void* buffer, std::int32_t code, std::int64_t position,
                                          std::int64_t count) {
  CheckOpen("ReadBuffer");
  // Rejects a negative position with the caller's code before any transfer.
  Seek(code, position);
  platform::FileError error;
  if (!ValidTransferCount(count)) platform::SetFileError(&error, EINVAL, "pread", file_name_);
  // A bad count becomes -1 without a system call and so takes the same raise as a failed read.
  const std::int64_t done =
      ValidTransferCount(count) ? file_.ReadAt(position, buffer, static_cast<std::size_t>(count), &error)
                                : -1;
  if (done < 0) RaiseTransfer("Read from", code, position, count, error.code, error.message);
  // Moves by the bytes really read, so a read at the end of the file may leave the pointer short
  // of position + count.
  position_ = position + done;
  return done;
}

void TQBXDatabaseFile::ReadBufferFully(void* buffer, std::int32_t code, std::int64_t position,
                                       std::int64_t count) {
  const std::int64_t done = ReadBuffer(buffer, code, position, count);
  if (done != count) {
    // Error code 0, since no system call failed; the text tells how far the file went.
    RaiseTransfer("Read from", code, position, count, 0,
                  "the file ends after " + std::to_string(done) + " of these bytes");
  }
}

void TQBXDatabaseFile::WriteBuffer(const void* buffer, std::int32_t code, std::int64_t position,
                                   std::int64_t count) {
  CheckOpen("WriteBuffer");
  // Counted before the write, so even a write that fails or is stopped by the observer makes
  // earlier reads count as outdated.
  ++changes_;
  Seek(code, position);
  platform::FileError error;
  if (!ValidTransferCount(count)) platform::SetFileError(&error, EINVAL, "pwrite", file_name_);
  // Invalid counts are not announced. A raise from the observer leaves the file's bytes alone,
  // though Seek has already moved the pointer.
  if (ValidTransferCount(count) && observer_ != nullptr) observer_->BeforeWrite(position, buffer, count);
  const std::int64_t done =
      ValidTransferCount(count)
          ? file_.WriteAt(position, buffer, static_cast<std::size_t>(count), &error)
          : -1;
  if (done < 0) RaiseTransfer("Write to", code, position, count, error.code, error.message);
  position_ = position + done;
}

void TQBXDatabaseFile::WriteBuffers(std::span<const platform::WritePiece> pieces,
                                    std::int32_t code, std::int64_t position) {
  CheckOpen("WriteBuffer");
  ++changes_;
  Seek(code, position);
  platform::FileError error;
  std::int64_t count = 0;
  bool valid = true;
  for (const platform::WritePiece& piece : pieces) {
    // The sum goes on after a bad piece, so the error text shows the total asked for.
    valid = valid && ValidTransferCount(static_cast<std::int64_t>(piece.count));
    count += static_cast<std::int64_t>(piece.count);
  }
  if (!valid) {
    platform::SetFileError(&error, EINVAL, "pwritev", file_name_);
    RaiseTransfer("Write to", code, position, count, error.code, error.message);
  }
  // Every piece is announced before the first byte of the write changes:
  // the journal saves what each one overwrites before any of them lands.
  if (observer_ != nullptr) {
    // Pieces lie end to end: with position 4096 and sizes 16 and 4096 they are announced at 4096
    // and 4112.
    std::int64_t at = position;
    for (const platform::WritePiece& piece : pieces) {
      observer_->BeforeWrite(at, piece.bytes, static_cast<std::int64_t>(piece.count));
      at += static_cast<std::int64_t>(piece.count);
    }
  }
  const std::int64_t done = file_.WriteGatheredAt(position, pieces, &error);
  if (done < 0) RaiseTransfer("Write to", code, position, count, error.code, error.message);
  position_ = position + done;
}

void TQBXDatabaseFile::FlushFileBuffers() {
  CheckOpen("FlushFileBuffers");
  platform::FileError error;
  if (!file_.Sync(&error)) {
    throw EQBXException::CreateFmt(
        30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
        {file_name_, error.code, error.message});
  }
}

bool TQBXDatabaseFile::LockByte(std::int64_t count, std::int64_t position) {
  CheckOpen("LockByte");
  // Checked before the share mode, so a negative count raises for an exclusive handle too.
  if (count < 0) throw ERangeError();
  if (share_ == kShareExclusive) return true;
  // The platform file takes position first and count second, the reverse of this method.
  return file_.LockBytes(position, count);
}

bool TQBXDatabaseFile::UnlockByte(std::int64_t count, std::int64_t position) {
  CheckOpen("UnlockByte");
  if (count < 0) throw ERangeError();
  // LockByte took nothing in this mode, so there is nothing to release.
  if (share_ == kShareExclusive) return true;
  return file_.UnlockBytes(position, count);
}

bool TQBXDatabaseFile::IsByteLocked(std::int64_t position) {
  CheckOpen("IsByteLocked");
  return IsRegionLocked(1, position);
}

bool TQBXDatabaseFile::IsRegionLocked(std::int64_t count, std::int64_t position) {
  CheckOpen("IsRegionLocked");
  if (count < 0) throw ERangeError();
  // An exclusive handle holds no byte locks, not even ones its own LockByte answered true for.
  if (share_ == kShareExclusive) return false;
  return file_.IsRegionLocked(position, count);
}

bool TQBXDatabaseFile::IsRegionLockedElsewhere(std::int64_t count, std::int64_t position) {
  CheckOpen("IsRegionLocked");
  if (count < 0) throw ERangeError();
  if (share_ == kShareExclusive) return false;
  // Locks of this handle do not count here, while IsRegionLocked reports them as well.
  return file_.IsRegionLockedElsewhere(position, count);
}

bool TQBXDatabaseFile::IsRegionLockedBesides(std::int64_t count, std::int64_t position,
                                             const std::vector<std::int64_t>& skipped) {
  CheckOpen("IsRegionLocked");
  if (count < 0) throw ERangeError();
  if (share_ == kShareExclusive) return false;
  return file_.IsRegionLockedBesides(position, count, skipped);
}

}  // namespace qbx
