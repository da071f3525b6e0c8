// Ordered, indexed list of cached pages.
#include "engine/storage/pages/page_list.h"

namespace qbx {

void PageList::Append(std::unique_ptr<TQBXPage> page) {
  TQBXPage* raw = page.get();
  if (raw->IsReused()) ++reused_;
  pages_.push_back(std::move(page));
  const PageNumberIndex::Position position = std::prev(pages_.end());
  raw->SetList(this, position);
  index_.Insert(raw->GetPageNo(), position);
}

std::unique_ptr<TQBXPage> PageList::Remove(TQBXPage* page) {
  if (!Contains(page)) return nullptr;
  const PageNumberIndex::Position position = page->GetListPosition();
  index_.Erase(page->GetPageNo(), page);
  std::unique_ptr<TQBXPage> owned = std::move(*position);
  pages_.erase(position);
  owned->SetList(nullptr);
  if (owned->IsReused()) --reused_;
  return owned;
}

void PageList::MoveToEnd(TQBXPage* page) {
  // Splicing keeps every iterator valid, so neither the index nor the
  // page's own position needs a change.
  if (Contains(page)) pages_.splice(pages_.end(), pages_, page->GetListPosition());
}

void PageList::RemoveWhere(const std::function<bool(TQBXPage&)>& visit, std::size_t stop_at) {
  for (auto position = pages_.begin(); position != pages_.end() && pages_.size() > stop_at;) {
    TQBXPage* page = position->get();
    ++position;
    if (visit(*page)) Remove(page);
  }
}

void PageList::UnmarkOldestReused(std::size_t count) {
  for (auto position = pages_.begin(); position != pages_.end() && count > 0; ++position) {
    if (!(*position)->IsReused()) continue;
    SetReused(**position, false);
    --count;
  }
}

std::list<std::unique_ptr<TQBXPage>> PageList::TakeAll() {
  index_.Clear();
  reused_ = 0;
  std::list<std::unique_ptr<TQBXPage>> all = std::move(pages_);
  pages_.clear();
  for (auto& page : all) page->SetList(nullptr);
  return all;
}

}  // namespace qbx
