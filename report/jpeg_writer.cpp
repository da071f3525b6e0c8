// JPEG through libjpeg: baseline, quality 90, rows compressed as they come.
#include <csetjmp>
#include <cstdio>
#include <unistd.h>

#include <jpeglib.h>

#include "report/image_export.h"

namespace report {
namespace {

constexpr int kQuality = 90;

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the call that failed with the library's text.
struct JumpingErrors {
  // Must stay the first member: JumpOnError casts the library's pointer to it back to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JumpingErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  // The jump is valid only while the function that called setjmp is still running, so every method
  // that calls libjpeg sets its own target first.
  std::longjmp(errors->jump, 1);
}

class JpegWriter : public ScanlineWriter {
 public:
  // jpeg_std_error fills in the whole manager, so error_exit is replaced after it. info_ now
  // points into errors_, so the two must stay at their addresses together.
  explicit JpegWriter(int fd) : fd_(fd) {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = JumpOnError;
    errors_.message[0] = '\0';
  }
  ~JpegWriter() override {
    // The compressor goes before the file it writes to. Closing the stream also closes its
    // descriptor, so fd_ is closed directly only when no stream was made.
    if (created_) jpeg_destroy_compress(&info_);
    if (file_ != nullptr) {
      std::fclose(file_);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool Begin(int width, int height, double dots_per_inch, std::string* error) override {
    file_ = ::fdopen(fd_, "wb");
    if (file_ == nullptr) {
      *error = "JPEG: cannot write the file";
      return false;
    }
    if (setjmp(errors_.jump) != 0) return Failed(error);
    jpeg_create_compress(&info_);
    // Set only after creation succeeds, so the destructor skips a compressor that was never made.
    // Being a member, it keeps its value across the jump.
    created_ = true;
    jpeg_stdio_dest(&info_, file_);
    info_.image_width = static_cast<JDIMENSION>(width);
    info_.image_height = static_cast<JDIMENSION>(height);
    info_.input_components = 3;
    info_.in_color_space = JCS_RGB;
    // Defaults depend on in_color_space, so that is set before; they also reset quality and
    // density, so those follow.
    jpeg_set_defaults(&info_);
    jpeg_set_quality(&info_, kQuality, TRUE);
    info_.density_unit = 1;  // dots per inch
    info_.X_density = info_.Y_density = static_cast<UINT16>(dots_per_inch + 0.5);
    jpeg_start_compress(&info_, TRUE);
    return true;
  }

  bool WriteRow(const std::uint8_t* rgb, std::string* error) override {
    // Begin has returned, so its jump target is dead and a new one is needed for each row.
    if (setjmp(errors_.jump) != 0) return Failed(error);
    // libjpeg's signature lacks const, but it only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(rgb);
    jpeg_write_scanlines(&info_, &row, 1);
    return true;
  }

  bool Finish(std::string* error) override {
    if (setjmp(errors_.jump) != 0) return Failed(error);
    // Raises an error if fewer rows than image_height were written.
    jpeg_finish_compress(&info_);
    // Rows may still sit in the stdio buffer, so a full disk can first show up at the flush or the
    // close.
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    // fclose ends the stream even when it fails; clearing both members keeps the destructor from
    // closing again.
    file_ = nullptr;
    fd_ = -1;
    if (!flushed || !closed) {
      *error = "JPEG: writing the file failed";
      return false;
    }
    return true;
  }

 private:
  bool Failed(std::string* error) {
    *error = std::string("JPEG: ") + errors_.message;
    return false;
  }

  int fd_;
  std::FILE* file_ = nullptr;
  jpeg_compress_struct info_{};
  JumpingErrors errors_{};
  bool created_ = false;
};

}  // namespace

std::unique_ptr<ScanlineWriter> MakeJpegWriter(int fd) { return std::make_unique<JpegWriter>(fd); }

}  // namespace report
