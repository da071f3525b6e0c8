// TQBXPageManager: the session-aware page cache shared by every session of
// the process that uses one store (a database file, process memory or a
// temporary file). Concrete managers say how a page is numbered, read,
// written and given back; this class keeps the cache and each session's
// uncommitted changes.
//
// A page is in one of three places:
//   absent      not cached;
//   shared      clean (or being changed by the one session holding it), in
//               order of last release, front = released longest ago;
//   session     in one session's page list: dirty, or allocated by it, and
//               not yet committed.
// GetPage brings a page into the shared list; PutPage of a dirty page moves
// it to its session's list; commit writes it and moves it back as clean;
// rollback frees it.
//
// Resident pages: a store that keeps pages in process memory for good (the
// memory managers) names the numbers below a limit resident. Such a page is
// one page object found by its number in a table: never evicted, never
// revalidated (nothing changes the store behind the cache), taken by the
// sessions in turn, and listed with the session that changed it until
// commit or rollback, as the other pages are.
//
// Thread safety: every public operation runs under mutex_ (re-entrant, since
// the concrete managers' store operations may take it again), unless the
// owner serialises every call itself (SetOwnerSerialisesCalls). Invariants:
//   1. a page with use count > 0 is used by exactly one session (20090);
//   2. eviction frees only shared pages with use count 0 and runs only when
//      a page is put back into the shared list: pages used once go first,
//      oldest release first, then pages taken again while cached, oldest
//      first. A scan that reads more pages than the cache holds thus evicts
//      its own pages rather than the index and map pages every operation
//      comes back to; pages taken again may fill at most kReusedShare of the
//      capacity, so that a new page always finds room to prove itself;
//   3. a page a session has changed is never re-read from the store before
//      that session commits or rolls back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/base/reentrant_mutex.h"
#include "engine/storage/pages/page.h"
#include "engine/storage/pages/page_list.h"

namespace qbx {

class TQBXStream;

// A page's number and the content stamp a reader saw it with.
struct TQBXPageStamp {
  std::int32_t page_no;
  std::uint64_t stamp;
};

// What the taker of a page does with it. A page the store gives for reading
// alone keeps no stored image (TQBXPage::DeferStoredImage) until it is taken
// for a use that may change it: a scan's reads copy no page twice.
enum class TQBXPageUse { kMayChange, kReadOnly };

// Answers, for the state counter at which a cached page was read, whether
// the page must be revalidated (a table's NeedsPageReread).
using TQBXPageRereadCheck = std::function<bool(std::int32_t state_counter)>;

class TQBXPageManager {
 public:
  static constexpr std::int32_t kDefaultCapacity = 30;
  // Tenths of the capacity that pages taken again while cached may fill.
  static constexpr std::int32_t kReusedShare = 9;
  static constexpr std::uint16_t kDefaultPageSize = 4096;
  // The least a page must hold past its header: a B-tree page's own header
  // and a few entries. A database file's pages take the same least size.
  static constexpr std::uint16_t kMinPageDataSize = 128;

  TQBXPageManager();
  // Frees every cached page and session record; never throws (see Close).
  virtual ~TQBXPageManager();
  TQBXPageManager(const TQBXPageManager&) = delete;
  TQBXPageManager& operator=(const TQBXPageManager&) = delete;

  // Checks that no session holds uncommitted pages; raises 20097 otherwise.
  void Close();

  virtual std::int32_t GetPageCount() { return page_count_; }
  // Starts a commit and gives the state counter the written pages carry.
  virtual std::int32_t BeginCommit() { return 0; }
  // The store's current state counter.
  virtual std::int32_t GetStateCounter() { return 0; }
  // The counter as last learnt, without asking the store: no newer than the
  // store's, so a page read now and stamped with it is at worst revalidated
  // once too often.
  virtual std::int32_t GetKnownStateCounter() { return GetStateCounter(); }
  // The store's current counter for a caller that only compares it with one
  // it saw before: the header image is left as it is, so a store may answer
  // from a cheaper source than a header read.
  virtual std::int32_t PeekStateCounter() { return GetStateCounter(); }
  // GetPageCount and GetStateCounter together; a store may answer both from
  // one read of its header.
  virtual void GetPageCountAndStateCounter(std::int32_t& page_count, std::int32_t& state_counter) {
    page_count = GetPageCount();
    state_counter = GetStateCounter();
  }
  virtual void LoadFromStream(TQBXStream& /*stream*/) {}
  virtual void SaveToStream(TQBXStream& /*stream*/) {}
  // Gives the page a number (-1 when none is left) and a buffer.
  virtual void AllocatePage(TQBXPage& page) = 0;
  // Takes a page number back.
  virtual void FreePage(std::int32_t page_no) = 0;
  // Fills the page's buffer from the store.
  virtual void ReadPage(TQBXPage& page) = 0;
  // Puts the page's buffer into the store.
  virtual void WritePage(TQBXPage& page) = 0;
  // Puts the buffers of a commit's pages into the store, in whatever order
  // suits it; by default one WritePage each, in the order given.
  virtual void WritePages(const std::vector<TQBXPage*>& pages);
  // ReadPage, keeping the bytes read as the page's stored image when the
  // cache keeps them (deferred for a page read for reading alone).
  void LoadPage(TQBXPage& page, TQBXPageUse use = TQBXPageUse::kMayChange);
  virtual void Flush() {}
  // Whether new B-tree indexes store their leaf keys without trailing zero
  // bytes (btree_page.h): only in a store whose format says so.
  virtual bool StoresNarrowIndexKeys() const { return false; }

  // The page for the session, its use count raised by one. Raises 20090 when
  // another session holds it. check may be null (always revalidate).
  TQBXPage* GetPage(std::int32_t session, std::int32_t page_no,
                    const TQBXPageRereadCheck* check = nullptr);
  // GetPage for a number read from the store's own bytes, which may name no
  // page: null when the page must be read from the store and its number is
  // not below GetPageCount. A cached page whose bytes are still current
  // comes without asking the store's size, which may cost a header read.
  TQBXPage* GetStoredPage(std::int32_t session, std::int32_t page_no,
                          const TQBXPageRereadCheck* check,
                          TQBXPageUse use = TQBXPageUse::kMayChange);
  // Hands a page back. Raises 20065 for a page without number, 20040 for a
  // page no longer in its list, 10665 below use count 0.
  void PutPage(TQBXPage* page);
  // GetStoredPage, then PutPage of before (when not null) under one hold of
  // the lock: a reader that keeps one page at a time moves on to the next.
  // before goes back also when the take raises; when its hand-back raises,
  // the page just taken goes back as well and nothing is answered.
  // Inline so that a take with nothing to hand back costs what
  // GetStoredPage costs.
  TQBXPage* GetStoredPageInPlaceOf(TQBXPage* before, std::int32_t session, std::int32_t page_no,
                                   const TQBXPageRereadCheck* check,
                                   TQBXPageUse use = TQBXPageUse::kMayChange) {
    return before == nullptr ? GetStoredPage(session, page_no, check, use)
                             : TakeStoredPageHandingBack(before, session, page_no, check, use);
  }
  // Whether every page of the list is cached, unused, with the bytes its
  // stamp names, and current at state_counter (no commit of another cache
  // came since it was read): then the store holds what the reader saw.
  bool AreCachedUnchanged(const std::vector<TQBXPageStamp>& pages, std::int32_t state_counter);
  // Whether every commit the store saw since it stood at state_counter was
  // a commit of this cache (none at all included): then another handle
  // changed nothing since a reader saw the store at that counter.
  bool OnlyOwnCommitsSince(std::int32_t state_counter);
  // A new page for the session: numbered, held (use count 1) and dirty.
  // Raises 20064 when the store gives no number.
  TQBXPage* AddNewPage(std::int32_t session);
  // Records that the session gives the page up; done at commit.
  void FreeSessionPage(std::int32_t session, std::int32_t page_no);
  // Writes the session's pages and releases its freed ones. Raises 10822 for
  // a page that is not dirty and 10823 for one still in use.
  virtual void CommitSessionPages(std::int32_t session);
  // Forgets the session's changes and gives back its new pages. Raises 10820
  // for a page that is not dirty and 10821 for one still in use.
  void RollbackSessionPages(std::int32_t session);

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  // mutex_ held for the scope, or not taken when the owner serialises calls.
  // A caller that takes and hands back many pages in one operation (a key
  // move down a B-tree) holds it around them: each take inside is then a
  // nested one, counted inline.
  std::unique_lock<ReentrantMutex> LockCache() {
    return owner_serialises_ ? std::unique_lock<ReentrantMutex>(mutex_, std::defer_lock)
                             : std::unique_lock<ReentrantMutex>(mutex_);
  }
  // The owner serialises every call (a memory table's lock, the one thread
  // of a temporary table): the cache and its store take no lock of their own.
  void SetOwnerSerialisesCalls(bool serialised) { owner_serialises_ = serialised; }

  std::uint16_t GetPageSize() const { return page_size_; }
  std::uint16_t GetPageHeaderSize() const { return page_header_size_; }
  std::uint16_t GetPageDataSize() const { return page_size_ - page_header_size_; }
  std::int32_t GetCapacity() const { return capacity_; }
  bool IsExclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  // The pool the cache's page buffers are taken from; null when they come
  // from the heap (see TakeBuffersFromBlocks).
  PageBufferPool* GetBufferPool() const { return buffer_pool_.get(); }
  // Pages cached in the shared list (tests and diagnostics).
  std::size_t SharedPageCount() const;
  // Pages in the session's list; 0 for an unknown session.
  std::size_t SessionPageCount(std::int32_t session) const;

 protected:
  // Pages the shared list keeps from now on; at least 1.
  void SetCapacity(std::int32_t pages) { capacity_ = pages < 1 ? 1 : pages; }
  // REQUIRES: no page exists yet.
  void SetPageSizes(std::uint16_t page_size, std::uint16_t header_size) {
    page_size_ = page_size;
    page_header_size_ = header_size;
  }
  virtual const char* ClassName() const { return "TQBXPageManager"; }
  // A page a commit is about to write, with the bytes the store held for
  // it when they were last read or written (null when not kept) and the
  // state counter the page was read or written at: the image is what the
  // store holds now if no commit happened since that counter.
  struct PageToWrite {
    std::int32_t page_no;
    const std::uint8_t* stored_image;
    std::int32_t state_counter;
    // Allocated by the session since its last commit: whatever the store
    // holds for the number belongs to nothing committed.
    bool newly_allocated;
    const std::uint8_t* image;  // the bytes about to be written, or null
  };
  // Called by CommitSessionPages before it starts the commit, with the
  // pages it is about to write, when WantsPagesBeforeCommit says so.
  virtual void BeforeCommitWrites(const std::vector<PageToWrite>& /*pages*/) {}
  // Whether BeforeCommitWrites does anything: only then does a commit list
  // its pages, which a store that journals nothing would pay for on every
  // commit (a temporary index commits after each record).
  virtual bool WantsPagesBeforeCommit() const { return false; }
  // Keeps each cached page's stored image from now on (TQBXPage::
  // GetStoredImage): for a store that journals the old image of each page a
  // commit writes. Costs a copy per page read for a change, or taken for
  // one after a read for reading alone or after its commit, or written by
  // two commits in a row, and, at most, the memory of the shared list and
  // of as many changed pages again.
  void SetKeepsStoredImages(bool keep) { keeps_stored_images_ = keep; }
  // Page buffers come from now on from blocks of several buffers, each made
  // present at once, growing from 8 buffers to 64 as the cache reads more,
  // then in regions (PageBufferPool), up to the capacity's worth, or twice
  // that when the cache keeps stored images, whose copies come from the
  // pool too. Past it, and while a pool of another page size still has
  // buffers out, they come from the heap. For a store whose cold reads
  // would each first touch fresh memory.
  // REQUIRES: the page sizes, the capacity and SetKeepsStoredImages set.
  void TakeBuffersFromBlocks();
  // Frees every cached page no session holds; for stores that replace their
  // buffers wholesale (loading a stream image).
  void DiscardUnusedPages();
  // Cached pages read at state counter from count as read at to: for a
  // store whose counter moved from one to the other by a commit of this
  // cache alone, whose own pages take the new counter as they are written.
  // Costs the same however many pages are cached (see carried_run_).
  void CarryCachedPagesForward(std::int32_t from, std::int32_t to);
  // Numbers from 0 to limit - 1 name resident pages (see above).
  void KeepPagesResidentBelow(std::int32_t limit) { resident_below_ = limit; }
  ReentrantMutex mutex_;         // guards everything below
  std::int32_t page_count_ = 0;  // kept by the memory managers

 private:
  struct SessionRecord {
    std::int32_t session_id;
    PageList pages;                    // dirty and allocated pages
    std::vector<std::int32_t> allocated;  // numbers allocated since the last commit
    std::vector<std::int32_t> freed;      // numbers given up since the last commit
    std::vector<std::int32_t> resident_changed;  // resident pages awaiting commit
  };

  SessionRecord* FindSession(std::int32_t session) const;
  // For a page the commit just wrote: keeps its stored image, refreshed,
  // when the commit before wrote it too, else defers it.
  void SettleWrittenImage(TQBXPage& page);
  // Defers the images kept_before (kept by the commit before, or held then)
  // names for pages this commit did not write: past a commit, only its own
  // pages and those held keep the images a commit kept.
  void DeferImagesNotWrittenAgain(const std::vector<std::int32_t>& kept_before);
  // The pages a commit of record is about to write, for BeforeCommitWrites.
  std::vector<PageToWrite> PagesToWrite(SessionRecord& record);
  // GetPage; with in_store, null for a page to be read beyond GetPageCount.
  // REQUIRES: the cache locked (LockCache).
  TQBXPage* TakePage(std::int32_t session, std::int32_t page_no, const TQBXPageRereadCheck* check,
                     bool in_store, TQBXPageUse use = TQBXPageUse::kMayChange);
  // Inline for the record found last: nearly every take and hand-back asks
  // for it again.
  SessionRecord& FindOrAddSession(std::int32_t session) {
    if (last_session_ != nullptr && last_session_->session_id == session) return *last_session_;
    return FindOrAddOtherSession(session);
  }
  SessionRecord& FindOrAddOtherSession(std::int32_t session);
  // GetStoredPageInPlaceOf for a page to hand back.
  TQBXPage* TakeStoredPageHandingBack(TQBXPage* before, std::int32_t session, std::int32_t page_no,
                                      const TQBXPageRereadCheck* check, TQBXPageUse use);
  // PutPage with the cache locked.
  void PutPageLocked(TQBXPage* page);
  // PutPageLocked of a page, if any, whose error is dropped: another error
  // is on its way to the caller.
  void PutPageQuietly(TQBXPage* page) noexcept;
  void EvictUnused();
  // Gives a clean page read inside the carried run the run's last counter.
  void SettleCarriedCounter(TQBXPage& page) const;
  // Whether the counter lies in the carried run, from to to.
  bool InCarriedRun(std::int32_t state_counter) const;
  // Drops the unused cached copies of a page the store now holds other
  // bytes for; copies still held lose their stored image.
  void DropUnusedCopies(std::int32_t page_no);
  bool IsResidentNumber(std::int32_t page_no) const {
    return page_no >= 0 && page_no < resident_below_;
  }
  TQBXPage* GetResidentPage(std::int32_t session, std::int32_t page_no);
  void PutResidentPage(TQBXPage* page);
  // Installs a page just allocated under its number.
  void SetResidentPage(std::unique_ptr<TQBXPage> page);
  // Forgets the resident page of that number; one still held stays cached as
  // an ordinary shared page until it is handed back and evicted.
  void DropResidentPage(std::int32_t page_no);
  // Empties the session's resident changes, checking each page is dirty and
  // not in use (the two codes) before settle sees it.
  void SettleResidentPages(SessionRecord& record, std::int32_t not_dirty_code,
                           std::int32_t in_use_code, const std::function<void(TQBXPage&)>& settle);
  void CommitResidentPages(SessionRecord& record, std::int32_t counter);
  void RollbackResidentPages(SessionRecord& record);

  std::int32_t capacity_ = kDefaultCapacity;  // pages the shared list keeps
  // Declared before every page holder: the pages give their buffers back
  // to it as they go.
  std::unique_ptr<PageBufferPool> buffer_pool_;  // see TakeBuffersFromBlocks; may be null
  PageList shared_{PageListOrder::kReusedApart};  // clean pages, oldest release first
  // Counters from..to were all reached by commits of this cache alone, one
  // after the other: a clean page read at any of them is as good as read at
  // to. Pages are brought forward one by one as they are taken.
  struct CarriedRun {
    bool active = false;
    std::int32_t from = 0;
    std::int32_t to = 0;
  } carried_run_;
  std::vector<std::unique_ptr<SessionRecord>> sessions_;  // one per session seen, never removed
  SessionRecord* last_session_ = nullptr;  // the record found last: most takes repeat it
  std::uint16_t page_size_ = kDefaultPageSize;
  std::uint16_t page_header_size_ = 0;
  bool exclusive_ = false;  // no other process changes the store: no revalidation
  bool owner_serialises_ = false;  // no lock taken: the owner serialises calls
  bool keeps_stored_images_ = false;  // see SetKeepsStoredImages
  std::uint64_t page_commits_ = 0;  // commits that wrote pages, while images are kept
  std::vector<std::int32_t> images_kept_;  // pages whose image the last such commit kept
  std::int32_t resident_below_ = 0;                 // numbers below are resident
  std::vector<std::unique_ptr<TQBXPage>> resident_;  // by number; null when not read yet
};

}  // namespace qbx
