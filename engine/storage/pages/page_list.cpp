// Ordered, indexed list of cached pages.
#include "engine/storage/pages/page_list.h"

namespace qbx {

const PageNumberIndex::Position* PageList::PositionOf(const TQBXPage* page) const {
  const PageNumberIndex::Entry* found =
      index_.FindIf(page->GetPageNo(), [page](const TQBXPage& at) { return &at == page; });
  return found != nullptr ? &found->position : nullptr;
}

void PageList::Append(std::unique_ptr<TQBXPage> page) {
  page->SetList(this);
  if (page->IsReused()) ++reused_;
  const std::int32_t page_no = page->GetPageNo();
  pages_.push_back(std::move(page));
  index_.Insert(page_no, std::prev(pages_.end()));
}

std::unique_ptr<TQBXPage> PageList::Remove(TQBXPage* page) {
  const PageNumberIndex::Position* found = PositionOf(page);
  if (found == nullptr) return nullptr;
  const PageNumberIndex::Position position = *found;
  index_.Erase(page->GetPageNo(), page);
  std::unique_ptr<TQBXPage> owned = std::move(*position);
  pages_.erase(position);
  owned->SetList(nullptr);
  if (owned->IsReused()) --reused_;
  return owned;
}

void PageList::MoveToEnd(TQBXPage* page) {
  // Splicing keeps every iterator valid, so the index needs no change.
  if (const PageNumberIndex::Position* position = PositionOf(page)) {
    pages_.splice(pages_.end(), pages_, *position);
  }
}

void PageList::RemoveWhere(const std::function<bool(TQBXPage&)>& visit, std::size_t stop_at) {
  for (auto position = pages_.begin(); position != pages_.end() && pages_.size() > stop_at;) {
    TQBXPage* page = position->get();
    ++position;
    if (visit(*page)) Remove(page);
  }
}

void PageList::SetReused(TQBXPage& page, bool reused) {
  if (page.IsReused() == reused) return;
  page.SetReused(reused);
  if (reused) {
    ++reused_;
  } else {
    --reused_;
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
