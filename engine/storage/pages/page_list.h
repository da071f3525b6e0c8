// An ordered list of cached pages that owns them: the page manager's shared
// list (order of last release, front = released longest ago) and each
// session's page list (order in which the session changed the pages).
// Lookups by page number go through a hash index, so long session lists
// inside a transaction stay cheap; a number may be held twice in the shared
// list for a short while (a committed copy next to a stale one in use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "engine/storage/pages/page.h"
#include "engine/storage/pages/page_number_index.h"

namespace qbx {

class PageList {
 public:
  PageList() = default;
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;

  std::size_t Size() const { return pages_.size(); }
  bool Empty() const { return pages_.empty(); }
  // A page with that number; nullptr if none.
  TQBXPage* Find(std::int32_t page_no) const {
    const PageNumberIndex::Entry* found =
        index_.FindIf(page_no, [](const TQBXPage&) { return true; });
    return found != nullptr ? found->page : nullptr;
  }
  // A page with that number, preferring one prefer(page) accepts; nullptr if
  // none. A template: every page take looks up here.
  template <typename Prefer>
  TQBXPage* Find(std::int32_t page_no, Prefer prefer) const {
    TQBXPage* found = nullptr;
    const PageNumberIndex::Entry* preferred =
        index_.FindIf(page_no, [&](TQBXPage& page) {
          if (prefer(page)) return true;
          if (found == nullptr) found = &page;
          return false;
        });
    return preferred != nullptr ? preferred->page : found;
  }
  // A page records the list holding it, and every way out of a list clears
  // that record.
  bool Contains(const TQBXPage* page) const { return page != nullptr && page->GetList() == this; }
  // Appends the page at the end and records the list in it.
  void Append(std::unique_ptr<TQBXPage> page);
  // Takes the page out of the list and hands it over. REQUIRES: Contains(page).
  std::unique_ptr<TQBXPage> Remove(TQBXPage* page);
  // Moves the page to the end of the list (the most recently used place)
  // without reallocating anything. REQUIRES: Contains(page).
  void MoveToEnd(TQBXPage* page);
  TQBXPage* Front() const { return pages_.empty() ? nullptr : pages_.front().get(); }
  // Calls visit for each page from the front.
  template <typename Visit>
  void ForEach(Visit visit) {
    for (const auto& page : pages_) visit(*page);
  }
  // Pages of the list marked as taken again while cached, counted as they
  // come and go so that eviction need not walk the list to know.
  std::size_t ReusedCount() const { return reused_; }
  // Marks a page of the list. REQUIRES: Contains(page).
  void SetReused(TQBXPage& page, bool reused) {
    if (page.IsReused() == reused) return;
    page.SetReused(reused);
    if (reused) {
      ++reused_;
    } else {
      --reused_;
    }
  }
  // Unmarks the count marked pages released longest ago.
  void UnmarkOldestReused(std::size_t count);
  // Calls visit for each page from the front; a true answer removes and frees
  // the page; stops once the list holds at most stop_at pages.
  void RemoveWhere(const std::function<bool(TQBXPage&)>& visit, std::size_t stop_at = 0);
  // Hands every page over in list order and leaves the list empty.
  std::list<std::unique_ptr<TQBXPage>> TakeAll();

 private:
  std::list<std::unique_ptr<TQBXPage>> pages_;  // owned, in list order
  PageNumberIndex index_;                        // page number -> position
  std::size_t reused_ = 0;                       // pages marked reused
};

}  // namespace qbx
