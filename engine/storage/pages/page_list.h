// An ordered list of cached pages that owns them: the page manager's shared
// list (order of last release, front = released longest ago) and each
// session's page list (order in which the session changed the pages).
// Lookups by page number go through a hash index, so long session lists
// inside a transaction stay cheap; a number may be held twice in the shared
// list for a short while (a committed copy next to a stale one in use).
//
// The shared list keeps the pages marked reused (taken again while cached)
// in an order of their own beside the rest (PageListOrder::kReusedApart), so
// that eviction finds the next page to free at the front of one of the two
// without passing over the pages it must keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "engine/storage/pages/page.h"
#include "engine/storage/pages/page_number_index.h"

namespace qbx {

// How a page list orders its pages.
enum class PageListOrder {
  kOneOrder,      // one order for every page, the reused mark aside
  kReusedApart,   // the pages marked reused after all others, each part in its own order
};

class PageList {
 public:
  explicit PageList(PageListOrder order = PageListOrder::kOneOrder) : order_(order) {}
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;

  std::size_t Size() const { return pages_.size() + reused_pages_.size(); }
  bool Empty() const { return Size() == 0; }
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
  // Calls visit for every page of the list with that number.
  template <typename Visit>
  void ForEachCopy(std::int32_t page_no, Visit visit) const {
    index_.FindIf(page_no, [&](TQBXPage& page) {
      visit(page);
      return false;
    });
  }
  // A page records the list holding it, and every way out of a list clears
  // that record.
  bool Contains(const TQBXPage* page) const { return page != nullptr && page->GetList() == this; }
  // Appends the page at the end (of its part) and records the list in it.
  void Append(std::unique_ptr<TQBXPage> page);
  // Takes the page out of the list and hands it over. REQUIRES: Contains(page).
  std::unique_ptr<TQBXPage> Remove(TQBXPage* page);
  // Moves the page to the end of its part (the most recently used place)
  // without reallocating anything. REQUIRES: Contains(page).
  void MoveToEnd(TQBXPage* page);
  // The first page in list order.
  TQBXPage* Front() const {
    if (!pages_.empty()) return pages_.front().get();
    return reused_pages_.empty() ? nullptr : reused_pages_.front().get();
  }
  // Calls visit for each page in list order.
  template <typename Visit>
  void ForEach(Visit visit) {
    for (const auto& page : pages_) visit(*page);
    for (const auto& page : reused_pages_) visit(*page);
  }
  // Pages of the list marked as taken again while cached, counted as they
  // come and go so that eviction need not walk the list to know.
  std::size_t ReusedCount() const { return reused_; }
  // Marks a page of the list; kReusedApart moves a page marked to the end
  // of the reused part. REQUIRES: Contains(page).
  void SetReused(TQBXPage& page, bool reused);
  // Unmarks the count marked pages released longest ago; kReusedApart puts
  // them, oldest first, at the front of the list.
  void UnmarkOldestReused(std::size_t count);
  // Removes and frees pages with use count 0 from the front of the list
  // until it holds at most limit pages: kReusedApart takes the unmarked ones
  // first. Only pages in use are passed over, so a walk costs the pages it
  // frees and the few held at that moment.
  void EvictUnusedDownTo(std::size_t limit);
  // Calls visit for each page in list order; a true answer removes and frees
  // the page.
  void RemoveWhere(const std::function<bool(TQBXPage&)>& visit);
  // Hands every page over in list order and leaves the list empty.
  std::list<std::unique_ptr<TQBXPage>> TakeAll();

 private:
  using Pages = std::list<std::unique_ptr<TQBXPage>>;
  // The part of the list that holds, or would hold, the page.
  Pages& PartOf(const TQBXPage& page) {
    return order_ == PageListOrder::kReusedApart && page.IsReused() ? reused_pages_ : pages_;
  }
  // Frees use-count-0 pages of part from its front while the list holds more than limit.
  void EvictFrom(Pages& part, std::size_t limit);

  PageListOrder order_;
  Pages pages_;                // owned, in list order; kReusedApart: the unmarked ones
  Pages reused_pages_;         // kReusedApart: the marked ones, in their order
  PageNumberIndex index_;      // page number -> position
  std::size_t reused_ = 0;     // pages marked reused
};

}  // namespace qbx
