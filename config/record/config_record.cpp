// The process-wide configuration record, its fixed-text fields and its
// ".scg" file image (layout drawn in config_record.h).
#include "config/record/config_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace config {
namespace {

// Files are opened "without sharing" by holding an exclusive open-file-
// description lock on one byte far beyond any real content for as long as
// the file is open; a second opener anywhere fails instead of interleaving.
constexpr off_t kShareLockByte = off_t{1} << 62;

void SetError(std::string* error, const std::string& what, const std::string& path, int error_number) {
  if (error != nullptr) {
    *error = what + " \"" + path + "\": " + std::strerror(error_number) + " (errno " +
             std::to_string(error_number) + ")";
  }
}

bool LockExclusively(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareLockByte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Opens path with flags and takes the share lock; -1 with *error set on failure.
int OpenUnshared(const std::string& path, int flags, const char* what, std::string* error) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetError(error, what, path, errno);
    return -1;
  }
  if (!LockExclusively(fd)) {
    int saved = errno;
    ::close(fd);
    SetError(error, what, path, saved == EAGAIN || saved == EACCES ? EBUSY : saved);
    return -1;
  }
  return fd;
}

}  // namespace

ConfigRecord& TheConfigRecord() {
  static ConfigRecord record{};
  return record;
}

std::string ReadFixedText(const char* field, std::size_t width) {
  const void* zero = std::memchr(field, 0, width);
  std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : width;
  return std::string(field, length);
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t cut = max_bytes;
  // A continuation byte (10xxxxxx) at the cut means a character straddles it.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool WriteFixedText(char* field, std::size_t width, std::string_view text) {
  if (width == 0) return text.empty();
  std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::size_t length = Utf8PrefixLength(text, width - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
  return length == text.size();
}

bool LoadConfigFile(const std::string& path, ConfigRecord& record, std::string* error) {
  int fd = OpenUnshared(path, O_RDWR, "cannot open the configuration", error);
  if (fd < 0) return false;
  char image[kConfigRecordSize];
  std::size_t total = 0;
  while (total < sizeof image) {
    ssize_t count = ::pread(fd, image + total, sizeof image - total, static_cast<off_t>(total));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      SetError(error, "cannot read the configuration", path, errno);
      ::close(fd);
      return false;
    }
    if (count == 0) break;
    total += static_cast<std::size_t>(count);
  }
  ::close(fd);
  std::memcpy(reinterpret_cast<char*>(&record), image, total);
  return true;
}

bool SaveConfigFile(const std::string& path, const ConfigRecord& record, std::string* error) {
  // Not O_TRUNC: the old content goes only once the share lock is held.
  int fd = OpenUnshared(path, O_RDWR | O_CREAT, "cannot create the configuration", error);
  if (fd < 0) return false;
  if (::ftruncate(fd, 0) != 0) {
    SetError(error, "cannot create the configuration", path, errno);
    ::close(fd);
    return false;
  }
  const char* image = reinterpret_cast<const char*>(&record);
  std::size_t total = 0;
  while (total < kConfigRecordSize) {
    ssize_t count = ::pwrite(fd, image + total, kConfigRecordSize - total, static_cast<off_t>(total));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      SetError(error, "cannot write the configuration", path, count < 0 ? errno : EIO);
      ::close(fd);
      return false;
    }
    total += static_cast<std::size_t>(count);
  }
  int synced = ::fdatasync(fd);
  int sync_error = errno;
  if (::close(fd) != 0 || synced != 0) {
    SetError(error, "cannot write the configuration", path, synced != 0 ? sync_error : errno);
    return false;
  }
  return true;
}

}  // namespace config
