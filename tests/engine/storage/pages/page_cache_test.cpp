// Page cache: use counts, per-session dirty lists, commit and rollback,
// eviction and revalidation, seen through a fake store that counts reads
// and writes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/base/exception.h"
#include "tests/engine/support/page_fake_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

using testing_support::RaisedCode;

// Two session numbers; tests that need only one session use kA.
constexpr std::int32_t kA = 1;
constexpr std::int32_t kB = 2;

class PageCacheTest : public ::testing::Test {
 protected:
  // Pages 0 .. count - 1 exist in the store with their number in byte 100.
  void MakeStoredPages(int count) {
    // Each page comes from AddNewPage already in use once, so it must be put back before the
    // commit, which refuses pages still in use. Numbers run from 0 in the empty store, and byte
    // 100 then tells later tests which page they hold.
    for (int i = 0; i < count; ++i) {
      TQBXPage* page = cache_.AddNewPage(kA);
      page->GetBuffer()[100] = static_cast<std::uint8_t>(page->GetPageNo());
      cache_.PutPage(page);
    }
    cache_.CommitSessionPages(kA);
    // Clears what the setup itself read and wrote, so tests can compare the counters with absolute
    // values.
    cache_.reads = cache_.writes = 0;
  }
  // Fills the shared list with pages 0 .. count - 1, released in order.
  void TouchInOrder(int count) {
    // Each page is released before the next is taken, so with more than 30 pages the earliest ones
    // can be evicted along the way.
    for (int i = 0; i < count; ++i) cache_.PutPage(cache_.GetPage(kA, i));
  }

  FakePageManager cache_{256};
};

TEST_F(PageCacheTest, UseCountsFollowGetAndPut) {
  MakeStoredPages(1);
  TQBXPage* page = cache_.GetPage(kA, 0);
  EXPECT_EQ(page->GetUseCount(), 1);
  // The same session may take a page it already holds: it gets the same object and the count goes
  // from 1 to 2, so two puts are owed.
  EXPECT_EQ(cache_.GetPage(kA, 0), page);
  EXPECT_EQ(page->GetUseCount(), 2);
  cache_.PutPage(page);
  cache_.PutPage(page);
  EXPECT_EQ(page->GetUseCount(), 0);
  // The count is already 0, so a third put raises instead of going negative.
  EXPECT_EQ(RaisedCode([&] { cache_.PutPage(page); }), 10665);
}

TEST_F(PageCacheTest, ACachedPageIsNotReadAgainWhileTheStoreIsUnchanged) {
  MakeStoredPages(2);  // committed pages stay cached, read at their commit's counter
  cache_.PutPage(cache_.GetPage(kA, 1));
  cache_.PutPage(cache_.GetPage(kA, 1));
  // A different session may use the same cached copy, because kA has put the page back.
  cache_.PutPage(cache_.GetPage(kB, 1));
  EXPECT_EQ(cache_.reads, 0);
  // The store holds pages 0 and 1 only, yet GetPage still reads number 7. It is GetStoredPage that
  // compares the number with the store's size.
  cache_.PutPage(cache_.GetPage(kB, 7));  // not cached: read from the store
  EXPECT_EQ(cache_.reads, 1);
}

TEST_F(PageCacheTest, ReleasingThe31stCleanPageEvictsTheOldest) {
  // Pages 0 to 30 are released in turn. The last release brings the list to 31, one over its
  // limit, and page 0 at the front goes.
  TouchInOrder(31);  // each read once from the store
  EXPECT_EQ(cache_.SharedPageCount(), 30u);
  const int reads = cache_.reads;
  cache_.PutPage(cache_.GetPage(kA, 30));  // still cached
  EXPECT_EQ(cache_.reads, reads);
  cache_.PutPage(cache_.GetPage(kA, 1));  // still cached
  EXPECT_EQ(cache_.reads, reads);
  // Page 0 is asked for last because reading it back fills the list past 30 again and would push
  // out another page.
  cache_.PutPage(cache_.GetPage(kA, 0));  // released longest ago: gone
  EXPECT_EQ(cache_.reads, reads + 1);
}

TEST_F(PageCacheTest, AScanLongerThanTheCacheKeepsThePagesTakenAgain) {
  // An index root taken by every operation, then a scan over 40 pages.
  cache_.PutPage(cache_.GetPage(kA, 100));
  // This second take, while the page is still cached, is what sets page 100 apart from pages used
  // once.
  cache_.PutPage(cache_.GetPage(kA, 100));
  // The 40 scan pages are taken once each and compete for the 29 places that page 100 leaves, so
  // the oldest of them make room for the newest.
  TouchInOrder(40);
  EXPECT_EQ(cache_.SharedPageCount(), 30u);
  const int reads = cache_.reads;
  cache_.PutPage(cache_.GetPage(kA, 100));
  EXPECT_EQ(cache_.reads, reads);
  // The scan's newest page is cached, its oldest gone.
  cache_.PutPage(cache_.GetPage(kA, 39));
  EXPECT_EQ(cache_.reads, reads);
  cache_.PutPage(cache_.GetPage(kA, 0));
  EXPECT_EQ(cache_.reads, reads + 1);
}

TEST_F(PageCacheTest, PagesTakenAgainLeaveRoomForNewOnes) {
  TouchInOrder(30);
  // If pages taken again were kept at any cost, page 100 below would be the only one open to
  // eviction and would go at its own release. Some older pages therefore have to lose their
  // protection.
  TouchInOrder(30);  // all 30 taken again
  cache_.PutPage(cache_.GetPage(kA, 100));
  cache_.PutPage(cache_.GetPage(kA, 101));
  EXPECT_EQ(cache_.SharedPageCount(), 30u);
  const int reads = cache_.reads;
  cache_.PutPage(cache_.GetPage(kA, 100));  // a new page stays long enough to be taken again
  EXPECT_EQ(cache_.reads, reads);
  // Page 29 was released last in both passes, so the two pages pushed out by 100 and 101 must come
  // from the older ones.
  cache_.PutPage(cache_.GetPage(kA, 29));  // and the pages taken again most lately stay
  EXPECT_EQ(cache_.reads, reads);
}

TEST_F(PageCacheTest, EvictionNeverTouchesAPageInUse) {
  MakeStoredPages(31);
  std::vector<TQBXPage*> held;
  // All 31 pages are now in use, one more than the list normally keeps.
  for (int i = 0; i < 31; ++i) held.push_back(cache_.GetPage(kA, i));
  // Page 0 goes to a count of 2 and back to 1. The put finds the list over its limit but no page
  // it may evict, so the list stays at 31.
  cache_.PutPage(cache_.GetPage(kA, 0));  // a put into the shared list with all in use
  EXPECT_EQ(cache_.SharedPageCount(), 31u);
  for (TQBXPage* page : held) {
    // Compares with the number written by MakeStoredPages; a buffer freed or filled with another
    // page while held would show here.
    EXPECT_EQ(page->GetPageNo(), page->GetBuffer()[100]) << "a held page keeps its bytes";
  }
  // As soon as a page's count drops to 0 it can be evicted, which brings the list back to 30.
  for (TQBXPage* page : held) cache_.PutPage(page);
  EXPECT_EQ(cache_.SharedPageCount(), 30u);
}

TEST_F(PageCacheTest, APageHeldByOneSessionIsRefusedToAnother) {
  MakeStoredPages(1);
  TQBXPage* page = cache_.GetPage(kA, 0);
  // A page in use belongs to the session holding it, so another session gets an error rather than
  // a shared pointer.
  EXPECT_EQ(RaisedCode([&] { cache_.GetPage(kB, 0); }), 20090);
  cache_.PutPage(page);
  // Once the count is 0 the page may change hands, and its session number follows the new holder.
  TQBXPage* again = cache_.GetPage(kB, 0);
  EXPECT_EQ(again->GetSessionID(), kB);
  cache_.PutPage(again);
}

TEST_F(PageCacheTest, DirtyPagesStayWithTheirSessionUntilCommit) {
  MakeStoredPages(1);
  TQBXPage* page = cache_.GetPage(kA, 0);
  page->GetBuffer()[100] = 99;
  // The flag has to be set before the put, since the put decides by it whether the page goes to
  // the session's own list or back to the shared one.
  page->SetDirty(true);
  cache_.PutPage(page);
  EXPECT_EQ(cache_.SessionPageCount(kA), 1u);
  // The changed page was moved, not copied: the shared list no longer has page 0, so kB has to
  // read it from the store.
  EXPECT_EQ(cache_.SharedPageCount(), 0u);

  // Another session sees the committed bytes through a page of its own.
  TQBXPage* other = cache_.GetPage(kB, 0);
  EXPECT_NE(other, page);
  // 0 is the number of page 0 as MakeStoredPages stored it, so kB does not see the uncommitted 99.
  EXPECT_EQ(other->GetBuffer()[100], 0);
  cache_.PutPage(other);
  // The session itself gets its own changed version back.
  TQBXPage* own = cache_.GetPage(kA, 0);
  EXPECT_EQ(own, page);
  cache_.PutPage(own);

  cache_.CommitSessionPages(kA);
  EXPECT_EQ(cache_.writes, 1);
  EXPECT_EQ(cache_.StoredByte(0, 100), 99);
  EXPECT_EQ(cache_.SessionPageCount(kA), 0u);
  EXPECT_FALSE(page->IsDirty());
  // kB's earlier copy still held 0 and sat in the shared list. Had the commit left it there, this
  // take could return the old byte.
  TQBXPage* after = cache_.GetPage(kB, 0);
  EXPECT_EQ(after->GetBuffer()[100], 99) << "the stale copy was dropped at commit";
  cache_.PutPage(after);
}

TEST_F(PageCacheTest, CommitRaisesTheStateCounterEvenWithNothingToWrite) {
  MakeStoredPages(1);
  const std::int32_t before = cache_.GetStateCounter();
  // kA has no changed pages at this point, and the counter still goes up by exactly one.
  cache_.CommitSessionPages(kA);
  EXPECT_EQ(cache_.GetStateCounter(), before + 1);
  // Session 42 has never taken a page, so there is nothing to commit and the counter stays where
  // it was.
  cache_.CommitSessionPages(42);  // never seen: nothing at all
  EXPECT_EQ(cache_.GetStateCounter(), before + 1);
}

TEST_F(PageCacheTest, CommitFreesTheSessionsFreedPages) {
  MakeStoredPages(3);
  // The number is only noted for the session here; the store gives the page up when the session
  // commits.
  cache_.FreeSessionPage(kA, 1);
  EXPECT_FALSE(cache_.IsFree(1)) << "nothing happens before commit";
  cache_.CommitSessionPages(kA);
  EXPECT_TRUE(cache_.IsFree(1));
}

TEST_F(PageCacheTest, RollbackDropsChangesAndGivesBackNewPages) {
  MakeStoredPages(2);
  TQBXPage* page = cache_.GetPage(kA, 1);
  page->GetBuffer()[100] = 77;
  page->SetDirty(true);
  cache_.PutPage(page);
  // The rollback has three things to undo: a changed stored page, a page that never reached the
  // store, and a number waiting to be freed.
  TQBXPage* fresh = cache_.AddNewPage(kA);
  const std::int32_t fresh_no = fresh->GetPageNo();
  EXPECT_TRUE(fresh->IsDirty());
  EXPECT_EQ(fresh->GetUseCount(), 1);
  cache_.PutPage(fresh);
  cache_.FreeSessionPage(kA, 0);

  cache_.RollbackSessionPages(kA);
  EXPECT_TRUE(cache_.IsFree(fresh_no));
  EXPECT_EQ(cache_.SessionPageCount(kA), 0u);
  EXPECT_EQ(cache_.writes, 0);
  TQBXPage* reread = cache_.GetPage(kA, 1);
  // Page 1 holds its own number again, read from the store, because the copy with 77 was dropped.
  EXPECT_EQ(reread->GetBuffer()[100], 1);
  cache_.PutPage(reread);
  // This commit would free page 0 if the rollback had left the number waiting.
  cache_.CommitSessionPages(kA);
  EXPECT_FALSE(cache_.IsFree(0)) << "the freed number was forgotten by the rollback";
}

TEST_F(PageCacheTest, CommitAndRollbackRefuseAPageStillInUse) {
  MakeStoredPages(1);
  TQBXPage* fresh = cache_.AddNewPage(kA);
  // The new page still has the use count of 1 it was created with. Both calls raise and leave the
  // page in place, so it can be put back and committed below.
  EXPECT_EQ(RaisedCode([&] { cache_.CommitSessionPages(kA); }), 10823);
  EXPECT_EQ(RaisedCode([&] { cache_.RollbackSessionPages(kA); }), 10821);
  cache_.PutPage(fresh);
  // The page is no longer in use but still uncommitted, and closing would lose it, so Close raises
  // until the commit.
  EXPECT_EQ(RaisedCode([&] { cache_.Close(); }), 20097);
  try {
    cache_.Close();
  } catch (const EQBXException& error) {
    // A result of 0 from rfind with start 0 means the message begins with this text; the class
    // name after it is not compared.
    EXPECT_EQ(error.Message().rfind("Cannot free not commited pages, page manager classname = ", 0), 0u);
  }
  cache_.CommitSessionPages(kA);
  EXPECT_NO_THROW(cache_.Close());
}

TEST_F(PageCacheTest, AStoreChangedElsewhereIsReadAgainUnlessTheCheckSaysNo) {
  MakeStoredPages(1);
  cache_.PutPage(cache_.GetPage(kA, 0));
  // Changing the store behind the cache makes the cached copy of page 0 out of date, though its
  // own bytes still say 0.
  cache_.PokeStore(0, 100, 55);  // another process commits

  const TQBXPageRereadCheck never = [](std::int32_t) { return false; };
  // The check is asked about the outdated copy and answers that no read is needed, so the old byte
  // 0 is accepted.
  TQBXPage* page = cache_.GetPage(kA, 0, &never);
  EXPECT_EQ(page->GetBuffer()[100], 0);
  cache_.PutPage(page);

  // Without a check the page is read again. The take before must not have marked the old copy as
  // current, or this one would return 0 too.
  page = cache_.GetPage(kA, 0);
  EXPECT_EQ(page->GetBuffer()[100], 55);
  cache_.PutPage(page);

  // With exclusive use the cache does not look for outside changes, so the poke of 66 goes unseen
  // and 55 stays.
  cache_.SetExclusive(true);
  cache_.PokeStore(0, 100, 66);
  page = cache_.GetPage(kA, 0);
  EXPECT_EQ(page->GetBuffer()[100], 55) << "an exclusive store is never re-read";
  cache_.PutPage(page);
}

TEST_F(PageCacheTest, RevalidationNeverRereadsAPageInUseOrChangedByTheSession) {
  MakeStoredPages(2);
  TQBXPage* held = cache_.GetPage(kA, 0);
  held->GetBuffer()[100] = 11;  // being changed, not yet handed back
  // The poke changes byte 101 only. If the page were read again, byte 100 would fall back from 11
  // to 0, which is how the test would notice.
  cache_.PokeStore(0, 101, 1);
  TQBXPage* again = cache_.GetPage(kA, 0);
  EXPECT_EQ(again->GetBuffer()[100], 11);
  // Marked dirty before either put, so when the second put brings the count to 0 the page goes to
  // the session's list with its change.
  held->SetDirty(true);
  cache_.PutPage(again);
  cache_.PutPage(held);

  cache_.PokeStore(0, 101, 2);
  // The page is now unused but dirty; reading it again would throw away work the session has not
  // committed.
  TQBXPage* own = cache_.GetPage(kA, 0);
  EXPECT_EQ(own->GetBuffer()[100], 11) << "the session's uncommitted change survives";
  cache_.PutPage(own);
  cache_.RollbackSessionPages(kA);
}

TEST_F(PageCacheTest, AStoredPageAsksTheStoreSizeOnlyWhenItMustBeRead) {
  MakeStoredPages(3);
  const TQBXPageRereadCheck never = [](std::int32_t) { return false; };
  cache_.page_count_asks = 0;
  cache_.PutPage(cache_.GetStoredPage(kA, 2, &never));  // cached at its commit
  EXPECT_EQ(cache_.page_count_asks, 0);
  EXPECT_EQ(cache_.reads, 0);

  // The store holds pages 0 to 2, so number 3 gives a null pointer instead of an error, and no
  // read is tried.
  EXPECT_EQ(cache_.GetStoredPage(kA, 3, &never), nullptr) << "beyond the store: not read";
  EXPECT_EQ(cache_.reads, 0);
  EXPECT_EQ(cache_.SharedPageCount(), 3u) << "nothing cached for a page not read";

  // Another process frees the last page: a stale copy is not read past the end.
  cache_.ShrinkStore(2);
  // Page 2 is still cached, but the copy is out of date and would have to be read, so the size is
  // asked and found to be 2.
  EXPECT_EQ(cache_.GetStoredPage(kA, 2, nullptr), nullptr);
  EXPECT_EQ(cache_.reads, 0);
  TQBXPage* page = cache_.GetStoredPage(kA, 1, nullptr);  // stale too: read again
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetBuffer()[100], 1);
  EXPECT_EQ(cache_.reads, 1);
  cache_.PutPage(page);
  EXPECT_EQ(page->GetUseCount(), 0);
}

TEST_F(PageCacheTest, APageTakenInPlaceOfAnotherHandsThatOneBackWhateverTheTakeMeets) {
  struct Case {
    const char* what;
    std::int32_t page_no;
    bool stale_and_read_fails;  // the cached copy must be read again, and that raises
    int code;                   // raised; 0 when none
    bool answered;              // a page comes back
  };
  const Case cases[] = {
      {"a cached page", 1, false, 0, true},
      {"the page handed back itself", 0, false, 0, true},
      {"a page beyond the store", 3, false, 0, false},
      {"a page whose read raises", 2, true, 10466, false},
  };
  for (const Case& c : cases) {
    for (const bool with_before : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (with_before ? ", one page kept" : ", none kept"));
      // A cache of its own for each case, since the poked store and the failing reads would
      // otherwise carry over to the next.
      FakePageManager cache(256);
      for (int i = 0; i < 3; ++i) cache.PutPage(cache.AddNewPage(kA));
      cache.CommitSessionPages(kA);
      TQBXPage* before = with_before ? cache.GetPage(kA, 0) : nullptr;
      if (c.stale_and_read_fails) {
        // The poke makes the cached copy outdated, so the take must read, and fail_reads turns
        // that read into error 10466.
        cache.PokeStore(c.page_no, 100, 1);
        cache.fail_reads = true;
      }
      TQBXPage* taken = nullptr;
      EXPECT_EQ(RaisedCode([&] { taken = cache.GetStoredPageInPlaceOf(before, kA, c.page_no, nullptr); }),
                c.code);
      EXPECT_EQ(taken != nullptr, c.answered);
      // The old page is handed back even when the take finds nothing or raises. Only when the same
      // page comes back does it stay in use.
      if (before != nullptr && taken != before) { EXPECT_EQ(before->GetUseCount(), 0); }
      if (taken != nullptr) {
        EXPECT_EQ(taken->GetPageNo(), c.page_no);
        // Also holds when a page replaces itself: the take brings its count from 1 to 2 and the
        // hand-back returns it to 1.
        EXPECT_EQ(taken->GetUseCount(), 1);
        cache.PutPage(taken);
      }
      EXPECT_EQ(cache.SharedPageCount(), 3u) << "nothing left behind or lost";
    }
  }
}

TEST_F(PageCacheTest, APageThatCannotBeHandedBackTakesTheNewOneBackWithIt) {
  MakeStoredPages(2);
  TQBXPage* before = cache_.GetPage(kA, 0);
  cache_.PutPage(before);  // handed back already: a second hand-back raises
  TQBXPage* taken = nullptr;
  EXPECT_EQ(RaisedCode([&] { taken = cache_.GetStoredPageInPlaceOf(before, kA, 1, nullptr); }),
            10665);
  EXPECT_EQ(taken, nullptr);
  TQBXPage* page = cache_.GetPage(kA, 1);
  // A hold left over from the failed call would make this count 2.
  EXPECT_EQ(page->GetUseCount(), 1) << "the page taken for the failed call went back";
  cache_.PutPage(page);
}

TEST_F(PageCacheTest, AContentStampNamesTheBytesOnlyWhileTheyCannotChange) {
  MakeStoredPages(1);
  const auto stamp_of_take = [&] {
    TQBXPage* page = cache_.GetPage(kA, 0);
    // Read between the take and the put, while the page is held exactly once and clean, the state
    // in which a stamp is given.
    const std::uint64_t stamp = page->TrustedContentStamp();
    cache_.PutPage(page);
    return stamp;
  };
  const std::uint64_t first = stamp_of_take();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(stamp_of_take(), first) << "an unchanged page keeps its stamp";

  // Each condition is tried alone: first held twice but clean, then held once but dirty. A stamp
  // of 0 means the bytes cannot be relied on to stay the same.
  TQBXPage* page = cache_.GetPage(kA, 0);
  TQBXPage* twice = cache_.GetPage(kA, 0);
  EXPECT_EQ(page->TrustedContentStamp(), 0u) << "held twice: a writer may be at work";
  cache_.PutPage(twice);
  page->SetDirty(true);
  EXPECT_EQ(page->TrustedContentStamp(), 0u) << "dirty";
  page->GetBuffer()[100] = 9;
  cache_.PutPage(page);
  cache_.CommitSessionPages(kA);
  const std::uint64_t committed = stamp_of_take();
  EXPECT_NE(committed, 0u);
  EXPECT_NE(committed, first) << "committed changes name new bytes";

  cache_.PokeStore(0, 100, 55);  // another process commits: the page is read again
  const std::uint64_t reread = stamp_of_take();
  EXPECT_NE(reread, committed);
  EXPECT_NE(reread, 0u);

  TQBXPage borrowed(&cache_);
  std::uint8_t block[4096] = {};
  borrowed.BorrowBuffer(block);
  // A count of 1 rules out the use count as the reason for the 0 below and leaves the borrowed
  // buffer.
  borrowed.SetUseCount(1);
  EXPECT_EQ(borrowed.TrustedContentStamp(), 0u) << "a borrowed buffer may be shared";
}

TEST_F(PageCacheTest, PutPageRefusesPagesItDoesNotKnow) {
  TQBXPage loose(&cache_);
  // A page without a number (-1) and a page whose number the cache does not hold raise different
  // errors.
  EXPECT_EQ(RaisedCode([&] { cache_.PutPage(&loose); }), 20065);
  loose.SetPageNo(3);
  EXPECT_EQ(RaisedCode([&] { cache_.PutPage(&loose); }), 20040);
}

TEST(PageBuffer, EnlargeKeepsTheBytesAndRefusesBadSizes) {
  FakePageManager cache(64);
  TQBXPage page(&cache);
  // There is no buffer to enlarge yet, so even a larger size is refused.
  EXPECT_EQ(RaisedCode([&] { page.EnlargeBuffer(128); }), 20038);
  std::vector<std::uint8_t> kept(64, 0x5A);
  page.BorrowBuffer(kept.data());
  EXPECT_EQ(RaisedCode([&] { page.EnlargeBuffer(63); }), 20039);
  // Growing cannot be done in the borrowed memory: the 64 bytes move to a buffer the page owns,
  // and bytes 64 to 79 are zeroed.
  page.EnlargeBuffer(80);
  EXPECT_TRUE(page.OwnsBuffer());
  EXPECT_NE(page.GetBuffer(), kept.data());
  EXPECT_EQ(page.GetBuffer()[63], 0x5A);
  EXPECT_EQ(page.GetBuffer()[79], 0);
  page.GetBuffer()[79] = 1;
  // This time the page grows from its own buffer, and all 80 bytes must be carried over, not just
  // the first 64.
  page.EnlargeBuffer(96);
  EXPECT_EQ(page.GetBuffer()[79], 1);
  EXPECT_EQ(page.GetBufferSize(), 96u);
}

TEST(PageBuffer, NewBufferCarriesTheInitialPageHeader) {
  FakePageManager cache(64);
  TQBXPage page(&cache);
  EXPECT_EQ(page.GetPageNo(), -1);
  EXPECT_FALSE(page.IsDirty());
  page.AllocBuffer();
  const std::uint8_t* b = page.GetBuffer();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "QBSP");
  std::int32_t v;
  // Offsets 10, 22 and 26 are not multiples of 4, so the values are copied out instead of being
  // read through an integer pointer.
  std::memcpy(&v, b + 10, 4);
  EXPECT_EQ(v, -1);
  std::memcpy(&v, b + 22, 4);
  EXPECT_EQ(v, -1);
  std::memcpy(&v, b + 26, 4);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(b[63], 0);
}

// Sessions of one process on two threads share the cache: each change and
// each commit runs under the cache's lock, so no change is lost and (under
// ThreadSanitizer) no access goes unguarded, while pages beyond the
// capacity are evicted and read again.
TEST_F(PageCacheTest, SessionsOnTwoThreadsShareTheCacheWithoutLosingAChange) {
  // Two ranges of 40 make 80 pages, well over the 30 the shared list keeps, so pages are evicted
  // and read back during the run.
  constexpr int kPagesEach = 40;
  constexpr int kRounds = 50;
  constexpr std::size_t kMarkAt = 200;
  MakeStoredPages(2 * kPagesEach);
  // The threads work on separate ranges, 0 to 39 and 40 to 79, because a page held by one session
  // would be refused to the other.
  const auto change_in_rounds = [this](std::int32_t session, int first) {
    for (int round = 1; round <= kRounds; ++round) {
      for (int n = first; n < first + kPagesEach; ++n) {
        TQBXPage* page = cache_.GetPage(session, n);
        page->GetBuffer()[kMarkAt] = static_cast<std::uint8_t>(round);
        page->SetDirty(true);
        cache_.PutPage(page);
      }
      // Each page was put back inside the loop; a commit with one still held would raise.
      cache_.CommitSessionPages(session);
    }
  };
  std::thread first(change_in_rounds, kA, 0);
  std::thread second(change_in_rounds, kB, kPagesEach);
  first.join();
  second.join();
  // Both threads have ended and no page is held, so the cache can be emptied and the loop below
  // checks what the commits wrote to the store.
  cache_.DiscardUnusedPages();
  for (int n = 0; n < 2 * kPagesEach; ++n) {
    TQBXPage* page = cache_.GetPage(kA, n);
    EXPECT_EQ(page->GetBuffer()[kMarkAt], kRounds) << "page " << n;
    cache_.PutPage(page);
  }
}

}  // namespace
}  // namespace qbx::testing
