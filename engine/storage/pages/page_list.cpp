// Ordered, indexed list of cached pages.
#include "engine/storage/pages/page_list.h"

namespace qbx {

TQBXPage* PageList::Find(std::int32_t page_no,
                         const std::function<bool(const TQBXPage&)>& prefer) const {
  auto [first, last] = index_.equal_range(page_no);
  TQBXPage* found = nullptr;
  for (auto it = first; it != last; ++it) {
    TQBXPage* page = it->second->get();
    if (!prefer || prefer(*page)) return page;
    if (found == nullptr) found = page;
  }
  return found;
}

bool PageList::Contains(const TQBXPage* page) const {
  if (page == nullptr) return false;
  auto [first, last] = index_.equal_range(page->GetPageNo());
  for (auto it = first; it != last; ++it) {
    if (it->second->get() == page) return true;
  }
  return false;
}

void PageList::Append(std::unique_ptr<TQBXPage> page) {
  page->SetList(this);
  const std::int32_t page_no = page->GetPageNo();
  pages_.push_back(std::move(page));
  index_.emplace(page_no, std::prev(pages_.end()));
}

std::unique_ptr<TQBXPage> PageList::Remove(TQBXPage* page) {
  auto [first, last] = index_.equal_range(page->GetPageNo());
  for (auto it = first; it != last; ++it) {
    if (it->second->get() != page) continue;
    Iterator position = it->second;
    index_.erase(it);
    std::unique_ptr<TQBXPage> owned = std::move(*position);
    pages_.erase(position);
    owned->SetList(nullptr);
    return owned;
  }
  return nullptr;
}

void PageList::MoveToEnd(TQBXPage* page) {
  auto [first, last] = index_.equal_range(page->GetPageNo());
  for (auto it = first; it != last; ++it) {
    if (it->second->get() != page) continue;
    // Splicing keeps every iterator valid, so the index needs no change.
    pages_.splice(pages_.end(), pages_, it->second);
    return;
  }
}

void PageList::RemoveWhere(const std::function<bool(TQBXPage&)>& visit, std::size_t stop_at) {
  for (auto position = pages_.begin(); position != pages_.end() && pages_.size() > stop_at;) {
    TQBXPage* page = position->get();
    ++position;
    if (visit(*page)) Remove(page);
  }
}

std::list<std::unique_ptr<TQBXPage>> PageList::TakeAll() {
  index_.clear();
  std::list<std::unique_ptr<TQBXPage>> all = std::move(pages_);
  pages_.clear();
  for (auto& page : all) page->SetList(nullptr);
  return all;
}

}  // namespace qbx
