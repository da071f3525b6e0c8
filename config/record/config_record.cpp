// The process-wide configuration record, its fixed-text fields and its
// ".scg" file image (layout drawn in config_record.h).
#include "config/record/config_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_handle.h"
#include "platform/files.h"

namespace config {
namespace {

// Keeps the process's one configuration record and moves it to and from disk as raw bytes, which
// works because the struct is trivially copyable and its layout is checked at compile time.
// Loading checks the file's type and size but not the field values, so code that uses a loaded
// count or index must bound it. The text helpers deal with fields that lack a terminator and with
// texts too long for their field.
void SetError(std::string* error, const std::string& what, const std::string& path, int error_number) {
  if (error != nullptr) {
    *error = what + " \"" + path + "\": " + std::strerror(error_number) + " (errno " +
             std::to_string(error_number) + ")";
  }
}

}  // namespace

ConfigRecord& TheConfigRecord() {
  static ConfigRecord record{};
  return record;
}

std::string ReadFixedText(const char* field, std::size_t width) {
  // The search is bounded by width because a loaded image may hold a field with no zero byte.
  const void* zero = std::memchr(field, 0, width);
  std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : width;
  return std::string(field, length);
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // Since text is longer than max_bytes, text[cut] exists and is the first byte left out. For "aé"
  // (3 bytes) and a limit of 2, it is the second byte of "é", so cut steps back to 1.
  std::size_t cut = max_bytes;
  // A continuation byte (10xxxxxx) at the cut means a character straddles it.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool WriteFixedText(char* field, std::size_t width, std::string_view text) {
  // Without this, width - 1 would wrap to a huge length, and there is no room for the terminator.
  if (width == 0) return text.empty();
  std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::size_t length = Utf8PrefixLength(text, width - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
  // Compared with the text already shortened at its first zero byte, so dropping what follows that
  // zero does not count as a cut.
  return length == text.size();
}

LoadResult LoadConfigFile(const std::string& path, ConfigRecord& record, std::string* error) {
  platform::FileHandle file;
  platform::FileError file_error;
  if (!file.Open(path, platform::FileOpenMode::kReadOnly, &file_error)) {
    SetError(error, "cannot open the configuration", path, file_error.code);
    return LoadResult::kCannotOpen;
  }
  // Asks the open descriptor rather than the path, so the size checked belongs to the very file
  // that is read.
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
    SetError(error, "cannot open the configuration", path, S_ISDIR(info.st_mode) ? EISDIR : errno);
    return LoadResult::kCannotOpen;
  }
  if (static_cast<std::uint64_t>(info.st_size) != kConfigRecordSize) {
    if (error != nullptr) {
      *error = "\"" + path + "\" holds " + std::to_string(info.st_size) +
               " bytes; a saved configuration holds " + std::to_string(kConfigRecordSize);
    }
    return LoadResult::kWrongSize;
  }
  // Read into a copy first: the record changes only when the whole image came.
  auto image = std::make_unique<ConfigRecord>();
  const std::int64_t count = file.ReadAt(0, image.get(), kConfigRecordSize, &file_error);
  if (count != static_cast<std::int64_t>(kConfigRecordSize)) {
    // A short read carries no error code of its own, so it is reported as EIO.
    SetError(error, "cannot read the configuration", path, count < 0 ? file_error.code : EIO);
    return LoadResult::kReadError;
  }
  record = *image;
  return LoadResult::kLoaded;
}

bool SaveConfigFile(const std::string& path, const ConfigRecord& record, std::string* error) {
  // The length is passed explicitly because the image is full of zero bytes that would otherwise
  // end the string early.
  const std::string image(reinterpret_cast<const char*>(&record), kConfigRecordSize);
  return platform::WriteWholeFile(path, image, error, platform::FilePermissions::kOwnerOnly);
}

}  // namespace config
