// TQBXScanPageHold: one page a storage-order scan keeps taken from one read
// to the next. Rows that follow each other lie on the same row page, and
// their strings mostly on the same item page, so the page cache (its lock,
// its lookups, its release order) is asked only when the scan moves on to
// another page rather than once per row and per item.
//
// A kept page is not revalidated between reads. That is sound only while
// nothing can change the table's pages: the owner keeps pages only for a
// scan that runs under the table's critical section and read lock, where
// the table's NeedsPageReread trusts every page read anyway, and stops
// keeping before any change of its own.
//
// Thread safety: none of its own; the owner's callers are serialised.
#pragma once

#include <cstdint>

#include "engine/storage/pages/page_manager.h"

namespace qbx {

class TQBXScanPageHold {
 public:
  explicit TQBXScanPageHold(TQBXPageManager& pages) : pages_(pages) {}
  ~TQBXScanPageHold() { Stop(); }
  TQBXScanPageHold(const TQBXScanPageHold&) = delete;
  TQBXScanPageHold& operator=(const TQBXScanPageHold&) = delete;

  // From now on pages read for the session are kept (see Take).
  void Start(std::int32_t session) {
    Stop();
    session_ = session;
  }
  // Hands the kept page back and keeps none from now on. Errors of the cache
  // are swallowed: this also runs while an error unwinds.
  void Stop() noexcept {
    session_ = kNone;
    TQBXPage* page = page_;
    page_ = nullptr;
    if (page == nullptr) return;
    try {
      pages_.PutPage(page);
    } catch (...) {
    }
  }
  // Whether pages read for the session are kept.
  bool Keeps(std::int32_t session) const { return session_ == session && session_ != kNone; }
  // The kept page when it is page page_no, else null.
  TQBXPage* KeptPage(std::int32_t page_no) const {
    return page_ != nullptr && page_->GetPageNo() == page_no ? page_ : nullptr;
  }
  // The page page_no: the kept one when it is that page, else the page
  // take(before) answers (taken for the session, checked), kept from now on
  // in place of the one before. take hands before (null when none) back to
  // the cache, also when it raises, and then the hold keeps no page: moving
  // on costs one visit to the cache rather than two (see
  // TQBXPageManager::GetStoredPageInPlaceOf). The caller must not hand the
  // answer back. REQUIRES: Keeps(session).
  template <typename Taker>
  TQBXPage* Take(std::int32_t page_no, Taker take) {
    if (page_ != nullptr && page_->GetPageNo() == page_no) return page_;
    TQBXPage* before = page_;
    page_ = nullptr;
    page_ = take(before);
    return page_;
  }

 private:
  static constexpr std::int32_t kNone = -1;

  TQBXPageManager& pages_;         // borrowed: the cache the page comes from
  TQBXPage* page_ = nullptr;       // the kept page, taken once; null when none
  std::int32_t session_ = kNone;   // the session whose pages are kept; kNone: keeping none
};

// The page one read works on: borrowed from a hold that keeps pages for the
// session, else taken for this read alone and handed back when it ends.
class TQBXReadPage {
 public:
  template <typename Taker>
  TQBXReadPage(TQBXPageManager& pages, TQBXScanPageHold& hold, std::int32_t session,
               std::int32_t page_no, Taker take)
      : pages_(pages), kept_(hold.Keeps(session)) {
    page_ = kept_ ? hold.Take(page_no, take) : take(nullptr);
  }
  ~TQBXReadPage() { Release(); }
  TQBXReadPage(const TQBXReadPage&) = delete;
  TQBXReadPage& operator=(const TQBXReadPage&) = delete;

  TQBXPage* operator->() const { return page_; }
  TQBXPage* get() const { return page_; }
  // The read is over: a page taken for it goes back, the cache's errors let through.
  void Put() {
    TQBXPage* page = page_;
    page_ = nullptr;
    if (!kept_ && page != nullptr) pages_.PutPage(page);
  }

 private:
  void Release() noexcept {
    TQBXPage* page = page_;
    page_ = nullptr;
    if (kept_ || page == nullptr) return;
    try {
      pages_.PutPage(page);
    } catch (...) {
    }
  }

  TQBXPageManager& pages_;  // the cache the page came from
  TQBXPage* page_;          // null once the read is over
  bool kept_;               // the hold keeps the page: never handed back here
};

}  // namespace qbx
