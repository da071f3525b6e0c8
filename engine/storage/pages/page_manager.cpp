// Session-aware page cache: taking and handing back pages, per-session
// change lists, commit and rollback.
#include "engine/storage/pages/page_manager.h"

#include <algorithm>

#include "engine/core/base/exception.h"

namespace qbx {
namespace {

// A page leaving its session's changes at commit or rollback must be dirty
// and handed back; the codes say which of the two refused it.
void CheckPageToSettle(const TQBXPage& page, std::int32_t not_dirty_code,
                       std::int32_t in_use_code) {
  if (!page.IsDirty()) {
    throw EQBXException::CreateFmt(not_dirty_code, "Page is not dirty, pageNo = %d",
                                   {page.GetPageNo()});
  }
  if (page.GetUseCount() > 0) {
    throw EQBXException::CreateFmt(in_use_code, "Cannot remove used page, pageNo = %d, UseCount = %d",
                                   {page.GetPageNo(), page.GetUseCount()});
  }
}

// Raises the page's use count for the session; a page another session
// holds is refused.
TQBXPage* TakeForSession(TQBXPage& page, std::int32_t session) {
  if (page.GetUseCount() >= 1 && page.GetSessionID() != session) {
    throw EQBXException::Create(20090, "Page is used by other session");
  }
  page.SetSessionID(session);
  page.SetUseCount(page.GetUseCount() + 1);
  return &page;
}

// Lowers the page's use count and answers it; raises below 0.
std::int32_t HandBack(TQBXPage& page) {
  const std::int32_t use_count = page.GetUseCount() - 1;
  if (use_count < 0) {
    throw EQBXException::CreateFmt(10665, "Error - invalid use count = %d, pageNo = %d",
                                   {use_count, page.GetPageNo()});
  }
  page.SetUseCount(use_count);
  return use_count;
}

}  // namespace

TQBXPageManager::TQBXPageManager() = default;

TQBXPageManager::~TQBXPageManager() = default;

void TQBXPageManager::Close() {
  auto guard = LockCache();
  for (const auto& record : sessions_) {
    if (!record->pages.Empty() || !record->resident_changed.empty()) {
      throw EQBXException::CreateFmt(
          20097, "Cannot free not commited pages, page manager classname = %s", {ClassName()});
    }
  }
}

std::size_t TQBXPageManager::SharedPageCount() const {
  auto* self = const_cast<TQBXPageManager*>(this);
  auto guard = self->LockCache();
  return shared_.Size();
}

std::size_t TQBXPageManager::SessionPageCount(std::int32_t session) const {
  auto* self = const_cast<TQBXPageManager*>(this);
  auto guard = self->LockCache();
  const SessionRecord* record = FindSession(session);
  return record == nullptr ? 0 : record->pages.Size() + record->resident_changed.size();
}

TQBXPageManager::SessionRecord* TQBXPageManager::FindSession(std::int32_t session) const {
  for (const auto& record : sessions_) {
    if (record->session_id == session) return record.get();
  }
  return nullptr;
}

TQBXPageManager::SessionRecord& TQBXPageManager::FindOrAddOtherSession(std::int32_t session) {
  if (SessionRecord* record = FindSession(session)) {
    last_session_ = record;
    return *record;
  }
  auto record = std::make_unique<SessionRecord>();
  record->session_id = session;
  record->allocated.reserve(10);
  record->freed.reserve(10);
  sessions_.push_back(std::move(record));
  last_session_ = sessions_.back().get();
  return *last_session_;
}

TQBXPage* TQBXPageManager::GetPage(std::int32_t session, std::int32_t page_no,
                                   const TQBXPageRereadCheck* check) {
  auto guard = LockCache();
  return TakePage(session, page_no, check, false);
}

TQBXPage* TQBXPageManager::GetStoredPage(std::int32_t session, std::int32_t page_no,
                                         const TQBXPageRereadCheck* check, TQBXPageUse use) {
  auto guard = LockCache();
  return TakePage(session, page_no, check, true, use);
}

TQBXPage* TQBXPageManager::TakeStoredPageHandingBack(TQBXPage* before, std::int32_t session,
                                                     std::int32_t page_no,
                                                     const TQBXPageRereadCheck* check,
                                                     TQBXPageUse use) {
  auto guard = LockCache();
  TQBXPage* page = nullptr;
  try {
    page = TakePage(session, page_no, check, true, use);
  } catch (...) {
    // The take's error is the one to report.
    PutPageQuietly(before);
    throw;
  }
  try {
    PutPageLocked(before);
  } catch (...) {
    // The caller gets no page: the one just taken goes back too.
    PutPageQuietly(page);
    throw;
  }
  return page;
}

void TQBXPageManager::PutPageQuietly(TQBXPage* page) noexcept {
  if (page == nullptr) return;
  try {
    PutPageLocked(page);
  } catch (...) {
  }
}

TQBXPage* TQBXPageManager::TakePage(std::int32_t session, std::int32_t page_no,
                                    const TQBXPageRereadCheck* check, bool in_store,
                                    TQBXPageUse use) {
  // A page read now must be one the store holds; one cached and current was.
  const auto beyond_store = [&] { return in_store && page_no >= GetPageCount(); };
  if (IsResidentNumber(page_no)) {
    return beyond_store() ? nullptr : GetResidentPage(session, page_no);
  }
  SessionRecord& record = FindOrAddSession(session);
  TQBXPage* page = record.pages.Empty() ? nullptr : record.pages.Find(page_no);
  if (page == nullptr) {
    // A page the session holds is the one it must get back; otherwise any
    // unused copy will do.
    page = shared_.Find(page_no, [session](const TQBXPage& candidate) {
      return candidate.GetUseCount() == 0 || candidate.GetSessionID() == session;
    });
    if (page == nullptr) {
      if (beyond_store()) return nullptr;
      auto fresh = std::make_unique<TQBXPage>(this);
      fresh->SetPageNo(page_no);
      fresh->SetSessionID(session);
      page = fresh.get();
      shared_.Append(std::move(fresh));
      try {
        LoadPage(*page, use);
      } catch (...) {
        // Never leave a page that failed to read in the cache.
        shared_.Remove(page);
        throw;
      }
      page->SetStateCounter(GetKnownStateCounter());
    } else {
      SettleCarriedCounter(*page);
      // A page in use is being read or changed by its session: re-reading
      // it now would throw away what that session has done to it.
      if (!exclusive_ && page->GetUseCount() == 0) {
        const bool reread = check == nullptr || !*check || (*check)(page->GetStateCounter());
        if (reread) {
          // A page checked again for a number from the store's bytes needs
          // the store's size and its counter: one question for both.
          std::int32_t counter = 0;
          if (in_store) {
            std::int32_t page_count = 0;
            GetPageCountAndStateCounter(page_count, counter);
            if (page_no >= page_count) return nullptr;
          } else {
            counter = GetStateCounter();
          }
          page->RevalidateAt(counter);
        }
      }
      // Unused and clean, the page still holds the bytes read: the image a
      // read deferred is taken before a use that may change them.
      if (use == TQBXPageUse::kMayChange && page->DefersStoredImage() && page->GetUseCount() == 0 &&
          !page->IsDirty()) {
        page->KeepStoredImage();
      }
      shared_.SetReused(*page, true);
    }
  }
  return TakeForSession(*page, session);
}

void TQBXPageManager::PutPage(TQBXPage* page) {
  auto guard = LockCache();
  PutPageLocked(page);
}

void TQBXPageManager::PutPageLocked(TQBXPage* page) {
  if (page->GetPageNo() == -1) throw EQBXException::Create(20065, "Invalid page number");
  if (page->IsResident()) {
    PutResidentPage(page);
    return;
  }
  PageList* list = page->GetList();
  if (list == nullptr || !list->Contains(page)) {
    throw EQBXException::Create(20040, "Used page was released too early");
  }
  const std::int32_t use_count = HandBack(*page);
  if (use_count == 0 && list == &shared_) {
    if (page->IsDirty()) {
      PageList& changed = FindOrAddSession(page->GetSessionID()).pages;
      // A large unit's changed pages would double their memory with their
      // images: past the cache's capacity the commit reads them instead.
      if (changed.Size() >= static_cast<std::size_t>(capacity_)) page->DropStoredImage();
      changed.Append(shared_.Remove(page));
    } else {
      shared_.MoveToEnd(page);
    }
  }
  if (page->GetList() == &shared_ && shared_.Size() > static_cast<std::size_t>(capacity_)) {
    EvictUnused();
  }
}

void TQBXPageManager::EvictUnused() {
  // Past their share, the pages taken again released longest ago count as
  // used once: they go first, and a new page keeps its chance.
  const auto share = static_cast<std::size_t>(capacity_) * kReusedShare / 10;
  if (shared_.ReusedCount() > share) shared_.UnmarkOldestReused(shared_.ReusedCount() - share);
  shared_.EvictUnusedDownTo(static_cast<std::size_t>(capacity_));
}

void TQBXPageManager::DiscardUnusedPages() {
  auto guard = LockCache();
  shared_.RemoveWhere([](TQBXPage& page) { return page.GetUseCount() == 0; });
  for (auto& page : resident_) {
    if (page != nullptr && page->GetUseCount() == 0 && !page->IsAwaitingCommit()) page.reset();
  }
}

void TQBXPageManager::TakeBuffersFromBlocks() {
  auto guard = LockCache();
  // A pool with buffers out stays: its pages give them back to it.
  if (buffer_pool_ != nullptr &&
      (buffer_pool_->BufferSize() == page_size_ || buffer_pool_->BuffersTaken() > 0)) {
    return;
  }
  // Kept stored images come from the pool too, at most one a cached page.
  const std::size_t most = static_cast<std::size_t>(capacity_) * (keeps_stored_images_ ? 2 : 1);
  buffer_pool_ = std::make_unique<PageBufferPool>(page_size_, PageBufferPool::kFirstBlockBuffers, most);
}

void TQBXPageManager::CarryCachedPagesForward(std::int32_t from, std::int32_t to) {
  auto guard = LockCache();
  // Commits of this cache that follow one another extend one run; pages
  // take the run's last counter as they are taken (SettleCarriedCounter),
  // so a commit costs the same however many pages are cached. A run that
  // does not follow on forgets the last one: its pages not taken since are
  // checked against their own older counters, at worst once too often.
  if (!carried_run_.active || from != carried_run_.to) carried_run_.from = from;
  carried_run_.to = to;
  carried_run_.active = true;
}

void TQBXPageManager::SettleCarriedCounter(TQBXPage& page) const {
  // A changed page is not what the store holds: it keeps its counter.
  if (!page.IsDirty() && InCarriedRun(page.GetStateCounter())) {
    page.SetStateCounter(carried_run_.to);
  }
}

bool TQBXPageManager::InCarriedRun(std::int32_t state_counter) const {
  if (!carried_run_.active) return false;
  // Counters wrap: the distances are taken modulo 2^32.
  const auto since_from = static_cast<std::uint32_t>(state_counter) -
                          static_cast<std::uint32_t>(carried_run_.from);
  const auto run_length = static_cast<std::uint32_t>(carried_run_.to) -
                          static_cast<std::uint32_t>(carried_run_.from);
  return since_from <= run_length;
}

bool TQBXPageManager::OnlyOwnCommitsSince(std::int32_t state_counter) {
  const std::int32_t now = PeekStateCounter();
  if (now == state_counter) return true;
  auto guard = LockCache();
  // A run ending anywhere but at the store's counter was followed by a
  // commit of another handle.
  return now == carried_run_.to && InCarriedRun(state_counter);
}

bool TQBXPageManager::AreCachedUnchanged(const std::vector<TQBXPageStamp>& pages,
                                         std::int32_t state_counter) {
  auto guard = LockCache();
  for (const TQBXPageStamp& seen : pages) {
    if (IsResidentNumber(seen.page_no)) return false;
    TQBXPage* page = shared_.Find(seen.page_no, [&seen](const TQBXPage& candidate) {
      return candidate.StillHolds(seen.stamp);
    });
    if (page == nullptr || !page->StillHolds(seen.stamp) || page->GetUseCount() != 0) return false;
    SettleCarriedCounter(*page);
    if (page->GetStateCounter() != state_counter) return false;
  }
  return true;
}

void TQBXPageManager::LoadPage(TQBXPage& page, TQBXPageUse use) {
  ReadPage(page);
  if (!keeps_stored_images_) return;
  if (use == TQBXPageUse::kReadOnly) {
    page.DeferStoredImage();
  } else {
    page.KeepStoredImage();
  }
}

void TQBXPageManager::DropUnusedCopies(std::int32_t page_no) {
  while (TQBXPage* stale = shared_.Find(page_no, [](const TQBXPage& candidate) {
           return candidate.GetUseCount() == 0;
         })) {
    if (stale->GetUseCount() != 0) break;
    shared_.Remove(stale);
  }
  // A held copy may still be brought forward as current when its session
  // takes it again; its image must never stand for the store's bytes.
  shared_.ForEachCopy(page_no, [](TQBXPage& held) { held.DropStoredImage(); });
}

TQBXPage* TQBXPageManager::AddNewPage(std::int32_t session) {
  auto guard = LockCache();
  SessionRecord& record = FindOrAddSession(session);
  auto page = std::make_unique<TQBXPage>(this);
  AllocatePage(*page);
  const std::int32_t page_no = page->GetPageNo();
  if (page_no == -1) throw EQBXException::Create(20064, "Invalid page number");
  page->SetUseCount(1);
  page->SetDirty(true);
  page->SetSessionID(session);
  page->SetStateCounter(GetStateCounter());
  record.allocated.push_back(page_no);
  TQBXPage* raw = page.get();
  if (IsResidentNumber(page_no)) {
    page->SetAwaitingCommit(true);
    record.resident_changed.push_back(page_no);
    SetResidentPage(std::move(page));
  } else {
    record.pages.Append(std::move(page));
  }
  return raw;
}

void TQBXPageManager::FreeSessionPage(std::int32_t session, std::int32_t page_no) {
  auto guard = LockCache();
  FindOrAddSession(session).freed.push_back(page_no);
}

std::vector<TQBXPageManager::PageToWrite> TQBXPageManager::PagesToWrite(SessionRecord& record) {
  std::vector<std::int32_t> allocated = record.allocated;
  std::sort(allocated.begin(), allocated.end());
  const auto newly_allocated = [&allocated](std::int32_t page_no) {
    return std::binary_search(allocated.begin(), allocated.end(), page_no);
  };
  std::vector<PageToWrite> to_write;
  to_write.reserve(record.pages.Size() + record.resident_changed.size());
  record.pages.ForEach([&to_write, &newly_allocated](TQBXPage& page) {
    to_write.push_back({page.GetPageNo(), page.GetStoredImage(), page.GetStateCounter(),
                        newly_allocated(page.GetPageNo()), page.GetBuffer()});
  });
  for (const std::int32_t page_no : record.resident_changed) {
    to_write.push_back({page_no, nullptr, 0, newly_allocated(page_no), nullptr});
  }
  return to_write;
}

void TQBXPageManager::WritePages(const std::vector<TQBXPage*>& pages) {
  for (TQBXPage* page : pages) WritePage(*page);
}

void TQBXPageManager::CommitSessionPages(std::int32_t session) {
  auto guard = LockCache();
  SessionRecord* record = FindSession(session);
  if (record == nullptr) return;
  if (WantsPagesBeforeCommit()) BeforeCommitWrites(PagesToWrite(*record));
  const std::int32_t counter = BeginCommit();
  std::vector<TQBXPage*> to_write;
  to_write.reserve(record->pages.Size());
  record->pages.ForEach([&to_write](TQBXPage& page) {
    CheckPageToSettle(page, 10822, 10823);
    to_write.push_back(&page);
  });
  // All at once: a store may write neighbouring pages in one go.
  WritePages(to_write);
  const bool settles_images = keeps_stored_images_ && !to_write.empty();
  std::vector<std::int32_t> kept_before;
  if (settles_images) {
    ++page_commits_;
    kept_before.swap(images_kept_);
  }
  while (TQBXPage* page = record->pages.Front()) {
    if (settles_images) SettleWrittenImage(*page);
    page->SetDirty(false);
    page->SetStateCounter(counter);
    // Copies read before this commit are stale now.
    DropUnusedCopies(page->GetPageNo());
    shared_.Append(record->pages.Remove(page));
  }
  if (settles_images) DeferImagesNotWrittenAgain(kept_before);
  CommitResidentPages(*record, counter);
  for (std::int32_t page_no : record->freed) {
    FreePage(page_no);
    if (IsResidentNumber(page_no)) DropResidentPage(page_no);
    while (TQBXPage* page = record->pages.Find(page_no)) record->pages.Remove(page);
    // A copy another session still holds stays until it is handed back; it
    // is dropped as stale when the number is next committed.
    DropUnusedCopies(page_no);
  }
  record->freed.clear();
  record->allocated.clear();
}

void TQBXPageManager::SettleWrittenImage(TQBXPage& page) {
  // The bytes just written are the image. Most pages a commit writes are
  // not changed again while cached: their copy waits for a change, and the
  // memory goes back for the pages read next. A page the commit before
  // wrote too is likely changed by the next one as well (a statement
  // repeated outside a transaction): it keeps its buffer, since freeing it
  // only for the next change to take another costs the heap's growth again.
  const std::uint64_t last = page.GetWrittenInCommit();
  if (page.GetStoredImage() != nullptr && last != 0 && last + 1 == page_commits_) {
    page.KeepStoredImage();
    images_kept_.push_back(page.GetPageNo());
  } else {
    page.DeferStoredImage();
  }
  page.SetWrittenInCommit(page_commits_);
}

void TQBXPageManager::DeferImagesNotWrittenAgain(const std::vector<std::int32_t>& kept_before) {
  // Unused and clean, a page holds the bytes its image would: the copy can
  // be taken again when a change comes. A copy in use may be changed before
  // its dirty mark: it keeps its image and is looked at again next commit.
  for (const std::int32_t page_no : kept_before) {
    shared_.ForEachCopy(page_no, [this, page_no](TQBXPage& page) {
      if (page.GetWrittenInCommit() == page_commits_ || page.GetStoredImage() == nullptr) return;
      if (page.GetUseCount() == 0 && !page.IsDirty()) {
        page.DeferStoredImage();
      } else {
        images_kept_.push_back(page_no);
      }
    });
  }
}

void TQBXPageManager::RollbackSessionPages(std::int32_t session) {
  auto guard = LockCache();
  SessionRecord* record = FindSession(session);
  if (record == nullptr) return;
  for (std::int32_t page_no : record->allocated) FreePage(page_no);
  record->allocated.clear();
  RollbackResidentPages(*record);
  while (TQBXPage* page = record->pages.Front()) {
    CheckPageToSettle(*page, 10820, 10821);
    record->pages.Remove(page);
  }
  record->freed.clear();
}

// --- resident pages ------------------------------------------------------------

TQBXPage* TQBXPageManager::GetResidentPage(std::int32_t session, std::int32_t page_no) {
  const auto slot = static_cast<std::size_t>(page_no);
  TQBXPage* page = slot < resident_.size() ? resident_[slot].get() : nullptr;
  if (page == nullptr) {
    auto fresh = std::make_unique<TQBXPage>(this);
    fresh->SetPageNo(page_no);
    fresh->SetSessionID(session);
    ReadPage(*fresh);  // refuses a number not in use before the table grows
    fresh->SetStateCounter(GetStateCounter());
    page = fresh.get();
    SetResidentPage(std::move(fresh));
  }
  return TakeForSession(*page, session);
}

void TQBXPageManager::PutResidentPage(TQBXPage* page) {
  const std::int32_t use_count = HandBack(*page);
  if (use_count == 0 && page->IsDirty() && !page->IsAwaitingCommit()) {
    page->SetAwaitingCommit(true);
    FindOrAddSession(page->GetSessionID()).resident_changed.push_back(page->GetPageNo());
  }
}

void TQBXPageManager::SetResidentPage(std::unique_ptr<TQBXPage> page) {
  const auto slot = static_cast<std::size_t>(page->GetPageNo());
  if (slot >= resident_.size()) resident_.resize(slot + 1);
  DropResidentPage(page->GetPageNo());
  page->SetResident(true);
  resident_[slot] = std::move(page);
}

void TQBXPageManager::DropResidentPage(std::int32_t page_no) {
  const auto slot = static_cast<std::size_t>(page_no);
  if (slot >= resident_.size() || resident_[slot] == nullptr) return;
  std::unique_ptr<TQBXPage> page = std::move(resident_[slot]);
  if (page->GetUseCount() == 0) return;
  page->SetResident(false);
  page->SetAwaitingCommit(false);
  page->SetDirty(false);
  shared_.Append(std::move(page));
}

void TQBXPageManager::SettleResidentPages(SessionRecord& record, std::int32_t not_dirty_code,
                                          std::int32_t in_use_code,
                                          const std::function<void(TQBXPage&)>& settle) {
  while (!record.resident_changed.empty()) {
    const auto slot = static_cast<std::size_t>(record.resident_changed.back());
    TQBXPage* page = slot < resident_.size() ? resident_[slot].get() : nullptr;
    if (page != nullptr && page->IsAwaitingCommit()) {
      CheckPageToSettle(*page, not_dirty_code, in_use_code);
      settle(*page);
    }
    record.resident_changed.pop_back();
  }
}

void TQBXPageManager::CommitResidentPages(SessionRecord& record, std::int32_t counter) {
  SettleResidentPages(record, 10822, 10823, [this, counter](TQBXPage& page) {
    WritePage(page);
    // A copy the page made of its bytes (an enlarged buffer) is in the
    // store now: use the store's bytes again rather than keep a second copy.
    if (page.OwnsBuffer()) ReadPage(page);
    page.SetDirty(false);
    page.SetAwaitingCommit(false);
    page.SetStateCounter(counter);
  });
}

void TQBXPageManager::RollbackResidentPages(SessionRecord& record) {
  SettleResidentPages(record, 10820, 10821, [this](TQBXPage& page) {
    // Read again on next use: a copy of the bytes the page made for itself
    // (an enlarged buffer) is forgotten, as for any other page.
    resident_[static_cast<std::size_t>(page.GetPageNo())].reset();
  });
}

}  // namespace qbx
