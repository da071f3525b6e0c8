// Reading the pages that follow a page with it (see page_read_ahead.h).
#include "engine/storage/disk/page_read_ahead.h"

#include <algorithm>

namespace qbx {

// With 4096-byte pages the window is 65536 / 4096 = 16 pages. page_size must not be zero.
PageReadAhead::PageReadAhead(std::size_t page_size)
    : page_size_(page_size),
      window_pages_(static_cast<std::int32_t>(std::max<std::size_t>(2, kWindowBytes / page_size))) {}

const std::uint8_t* PageReadAhead::Find(std::int32_t page_no, const Stamp& now) {
  // Judged before last_read_ moves on: after page 10, pages 11 to 14 follow, but 10 again, 9 or 15
  // do not.
  follows_ = last_read_ >= 0 && page_no > last_read_ && page_no - last_read_ <= kFollowingGap;
  last_read_ = page_no;
  if (held_pages_ == 0 || page_no < first_page_ || page_no - first_page_ >= held_pages_) {
    return nullptr;
  }
  if (!(now == stamp_)) {
    held_pages_ = 0;
    return nullptr;
  }
  return window_.data() + static_cast<std::size_t>(page_no - first_page_) * page_size_;
}

std::uint8_t* PageReadAhead::StartFill(std::int32_t page_no) {
  if (window_.empty()) window_.resize(WindowBytes());
  // Emptied before the buffer is overwritten, so if the read fails and Filled is never called,
  // Find returns none of its bytes.
  held_pages_ = 0;
  first_page_ = page_no;
  return window_.data();
}

void PageReadAhead::Filled(std::size_t bytes_read, const Stamp& stamp) {
  // The division drops a page cut short: 10000 bytes of 4096-byte pages count as 2.
  held_pages_ = static_cast<std::int32_t>(bytes_read / page_size_);
  stamp_ = stamp;
}

}  // namespace qbx
