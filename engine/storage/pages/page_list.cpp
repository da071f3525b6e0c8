// Ordered, indexed list of cached pages.
#include "engine/storage/pages/page_list.h"

namespace qbx {

void PageList::Append(std::unique_ptr<TQBXPage> page) {
  TQBXPage* raw = page.get();
  if (raw->IsReused()) ++reused_;
  // The reused mark the page arrives with picks its part, and Remove relies on that mark still
  // matching the part.
  Pages& part = PartOf(*raw);
  part.push_back(std::move(page));
  const PageNumberIndex::Position position = std::prev(part.end());
  raw->SetList(this, position);
  index_.Insert(raw->GetPageNo(), position);
}

std::unique_ptr<TQBXPage> PageList::Remove(TQBXPage* page) {
  if (!Contains(page)) return nullptr;
  const PageNumberIndex::Position position = page->GetListPosition();
  // A number may be held twice, so the page pointer tells which entry goes.
  index_.Erase(page->GetPageNo(), page);
  std::unique_ptr<TQBXPage> owned = std::move(*position);
  PartOf(*owned).erase(position);
  owned->SetList(nullptr);
  if (owned->IsReused()) --reused_;
  return owned;
}

void PageList::MoveToEnd(TQBXPage* page) {
  // Splicing keeps every iterator valid, so neither the index nor the
  // page's own position needs a change.
  if (!Contains(page)) return;
  Pages& part = PartOf(*page);
  part.splice(part.end(), part, page->GetListPosition());
}

void PageList::SetReused(TQBXPage& page, bool reused) {
  // Marking a marked page again neither counts it twice nor moves it.
  if (page.IsReused() == reused) return;
  if (order_ == PageListOrder::kReusedApart) {
    Pages& from = PartOf(page);
    Pages& to = reused ? reused_pages_ : pages_;
    // Iterators stay valid across lists: the page's position still holds.
    to.splice(reused ? to.end() : to.begin(), from, page.GetListPosition());
  }
  // The mark changes only after the splice, since PartOf reads it to find the part the page is
  // leaving.
  page.SetReused(reused);
  if (reused) {
    ++reused_;
  } else {
    --reused_;
  }
}

void PageList::UnmarkOldestReused(std::size_t count) {
  if (order_ == PageListOrder::kReusedApart) {
    // Each goes in before the page that led the unmarked part, so the
    // oldest ends up first.
    const auto first_unmarked = pages_.begin();
    for (; count > 0 && !reused_pages_.empty(); --count) {
      TQBXPage& page = *reused_pages_.front();
      pages_.splice(first_unmarked, reused_pages_, reused_pages_.begin());
      page.SetReused(false);
      --reused_;
    }
    return;
  }
  for (auto position = pages_.begin(); position != pages_.end() && count > 0; ++position) {
    if (!(*position)->IsReused()) continue;
    // Only kOneOrder gets here, where SetReused splices nothing, so the walk's position stays
    // good.
    SetReused(**position, false);
    --count;
  }
}

void PageList::EvictFrom(Pages& part, std::size_t limit) {
  for (auto position = part.begin(); position != part.end() && Size() > limit;) {
    TQBXPage* page = position->get();
    // Step on first: Remove erases the page's node, which would leave position dangling.
    ++position;
    if (page->GetUseCount() == 0) Remove(page);
  }
}

void PageList::EvictUnusedDownTo(std::size_t limit) {
  // Size() counts both parts: with limit 100, 90 unmarked and 30 reused pages, all unused, this
  // frees 20 unmarked ones and the next call frees none.
  EvictFrom(pages_, limit);
  EvictFrom(reused_pages_, limit);
}

void PageList::RemoveWhere(const std::function<bool(TQBXPage&)>& visit) {
  for (Pages* part : {&pages_, &reused_pages_}) {
    for (auto position = part->begin(); position != part->end();) {
      TQBXPage* page = position->get();
      ++position;
      if (visit(*page)) Remove(page);
    }
  }
}

std::list<std::unique_ptr<TQBXPage>> PageList::TakeAll() {
  index_.Clear();
  reused_ = 0;
  Pages all = std::move(pages_);
  // A moved-from list is valid but its contents are unspecified, so it is emptied explicitly.
  pages_.clear();
  all.splice(all.end(), reused_pages_);
  // The reused marks stay on the pages, so a list they are appended to later counts them again.
  for (auto& page : all) page->SetList(nullptr);
  return all;
}

}  // namespace qbx
