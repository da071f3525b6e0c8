// Writing a text export's pieces to its file.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/text_exports.h"

namespace report {

bool TextPageWriter::Write(std::string_view text, std::string* error) {
  const char* data = text.data();
  std::size_t size = text.size();
  // write may take only part of the data, so the rest is offered again. An interrupted call is
  // repeated, and a count of 0 is treated as an I/O error so the loop cannot spin.
  while (size > 0) {
    ssize_t count = ::write(fd_, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      *error = std::string("writing the file failed: ") + std::strerror(count < 0 ? errno : EIO);
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace report
