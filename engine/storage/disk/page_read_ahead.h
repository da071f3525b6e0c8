// PageReadAhead: the pages that follow a page read, read with it in one
// call. A walk in the file's order (a table scan: row pages, and the item
// pages of their strings between them) then asks the system once per
// window of pages rather than once per page.
//
// A page is handed out of the window only while the window is as good as
// a read now: the file changed through this handle by no write or resize
// since (TQBXDatabaseFile::ChangeCount), and the file's state counter
// still the one read before the window was (no commit of any process
// since). The owner hands out only pages that change in commits alone.
//
// Thread safety: none of its own; the disk page manager calls it under its
// mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbx {

class PageReadAhead {
 public:
  // What a window's pages are as good as: the file's changes through this
  // handle and its state counter when the window was read.
  struct Stamp {
    std::uint64_t file_changes;
    std::int32_t state_counter;
    bool operator==(const Stamp&) const = default;
  };

  // Bytes read ahead at once, at least two pages' worth.
  static constexpr std::size_t kWindowBytes = 64 * 1024;
  // A read this many pages past the last one or fewer counts as a walk.
  static constexpr std::int32_t kFollowingGap = 4;

  // For pages page_size bytes apart in the file.
  explicit PageReadAhead(std::size_t page_size);
  PageReadAhead(const PageReadAhead&) = delete;
  PageReadAhead& operator=(const PageReadAhead&) = delete;

  // The bytes of page page_no from the window, when it holds the page and
  // now is its stamp; else null. Either way page_no becomes the last read.
  const std::uint8_t* Find(std::int32_t page_no, const Stamp& now);
  // Whether the page Find was last asked for follows the one asked for
  // before it closely: a read of it that Find did not answer fills the
  // window.
  bool LastReadFollows() const { return follows_; }
  // Room for the window's pages from page_no on; Filled says how many
  // whole pages it got.
  std::uint8_t* StartFill(std::int32_t page_no);
  void Filled(std::size_t bytes_read, const Stamp& stamp);
  // Bytes the window holds at most.
  std::size_t WindowBytes() const { return static_cast<std::size_t>(window_pages_) * page_size_; }

 private:
  const std::size_t page_size_;
  const std::int32_t window_pages_;  // pages of window_
  std::vector<std::uint8_t> window_;  // allocated at the first fill
  std::int32_t first_page_ = 0;       // page number of window_'s first page
  std::int32_t held_pages_ = 0;       // whole pages window_ holds from first_page_
  Stamp stamp_{};                     // of the pages held
  std::int32_t last_read_ = -1;       // the page Find was last asked for
  bool follows_ = false;              // that page followed the one before it
};

}  // namespace qbx
