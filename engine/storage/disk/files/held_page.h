// One cached page held for the length of a scope, handed back on every exit.
#pragma once

#include "engine/storage/pages/page_manager.h"

namespace qbx {

class HeldPage {
 public:
  HeldPage(TQBXPageManager& pages, TQBXPage* page) : pages_(pages), page_(page) {}
  ~HeldPage() { Release(); }
  HeldPage(const HeldPage&) = delete;
  HeldPage& operator=(const HeldPage&) = delete;

  TQBXPage* operator->() const { return page_; }
  TQBXPage* get() const { return page_; }
  // Hands the page back now. Errors of the cache are swallowed, since this
  // also runs while an error unwinds; a normal exit calls Put instead.
  void Release() noexcept {
    if (page_ == nullptr) return;
    TQBXPage* page = page_;
    page_ = nullptr;
    try {
      pages_.PutPage(page);
    } catch (...) {
    }
  }
  // Hands the page back, letting the cache's errors through.
  void Put() {
    TQBXPage* page = page_;
    page_ = nullptr;
    pages_.PutPage(page);
  }

 private:
  TQBXPageManager& pages_;  // the cache the page came from
  TQBXPage* page_;          // null once handed back
};

}  // namespace qbx
