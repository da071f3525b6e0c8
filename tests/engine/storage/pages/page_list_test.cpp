// Page lists: order, membership and the reused count against a plain model
// through random appends, moves to the end and removals, numbers repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/pages/page_list.h"
#include "tests/engine/support/page_fake_manager.h"

namespace qbx {
namespace {

// Gives the pages' addresses in list order. Numbers repeat in these tests, so only the address
// tells one page from another.
std::vector<const TQBXPage*> InOrder(PageList& list) {
  std::vector<const TQBXPage*> order;
  list.ForEach([&](TQBXPage& page) { order.push_back(&page); });
  return order;
}

TEST(PageList, FollowsAModelThroughRandomMovesAndRemovals) {
  testing::FakePageManager cache(64);
  PageList list;
  PageList other;  // a page of another list is never moved or removed here
  auto stranger = std::make_unique<TQBXPage>(&cache);
  stranger->SetPageNo(3);
  TQBXPage* foreign = stranger.get();
  // The other list owns the page from here on, which keeps the plain pointer taken above valid to
  // the end of the test.
  other.Append(std::move(stranger));

  std::vector<const TQBXPage*> model;
  // A fixed seed makes a failing step number repeatable.
  std::mt19937 random(15);
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(random() % 4);
    // With an empty model there is nothing to move or remove, so the step appends whatever action
    // was drawn.
    if (action == 0 || model.empty()) {
      auto page = std::make_unique<TQBXPage>(&cache);
      page->SetPageNo(static_cast<std::int32_t>(random() % 8));  // numbers repeat
      page->SetReused(random() % 2 == 0);
      model.push_back(page.get());
      list.Append(std::move(page));
    } else {
      const std::size_t at = random() % model.size();
      auto* page = const_cast<TQBXPage*>(model[at]);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      // Action 1 removes; actions 2 and 3 both move, so moves come up twice as often as removals.
      if (action == 1) {
        // Ownership comes back to the test, which keeps the page alive for the two checks that
        // follow.
        std::unique_ptr<TQBXPage> removed = list.Remove(page);
        ASSERT_EQ(removed.get(), page);
        EXPECT_EQ(page->GetList(), nullptr);
        EXPECT_EQ(list.Remove(page), nullptr) << "removed once only";
      } else {
        list.MoveToEnd(page);
        model.push_back(page);
      }
    }
    if (step % 97 == 0) {
      // The foreign page has number 3, which pages of this list can have too, so a list that went
      // by number instead of by object would fail here.
      list.MoveToEnd(foreign);
      EXPECT_EQ(list.Remove(foreign), nullptr);
      EXPECT_TRUE(other.Contains(foreign));
    }
    ASSERT_EQ(InOrder(list), model) << "step " << step;
    const auto reused = static_cast<std::size_t>(
        std::count_if(model.begin(), model.end(), [](const TQBXPage* p) { return p->IsReused(); }));
    ASSERT_EQ(list.ReusedCount(), reused);
    for (std::int32_t number = 0; number < 8; ++number) {
      const bool held = std::any_of(model.begin(), model.end(),
                                    [&](const TQBXPage* p) { return p->GetPageNo() == number; });
      // Only presence is compared: when several pages share a number, the test leaves open which
      // one Find returns.
      ASSERT_EQ(list.Find(number) != nullptr, held) << "number " << number;
    }
  }
  const auto all = list.TakeAll();
  EXPECT_EQ(all.size(), model.size());
  for (const auto& page : all) EXPECT_EQ(page->GetList(), nullptr);
}

// The shared list's order: pages marked reused follow the others, each part
// in its own order; a page marked goes to the end of the marked part, pages
// unmarked go first, oldest first; eviction frees unused pages from the
// front, unmarked ones before marked ones, and passes over pages in use.
TEST(PageList, KeepsReusedPagesApartAndEvictsUnmarkedOnesFirst) {
  testing::FakePageManager cache(64);
  PageList list(PageListOrder::kReusedApart);
  std::vector<const TQBXPage*> unmarked;  // the model: each part in order
  std::vector<const TQBXPage*> marked;
  // The page must be in the given part, because erasing at the end position is not allowed.
  const auto take = [](std::vector<const TQBXPage*>& part, const TQBXPage* page) {
    part.erase(std::find(part.begin(), part.end(), page));
  };
  std::mt19937 random(23);
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(random() % 6);
    const std::size_t held = unmarked.size() + marked.size();
    if (action == 0 || held == 0) {
      auto page = std::make_unique<TQBXPage>(&cache);
      page->SetPageNo(static_cast<std::int32_t>(random() % 8));
      page->SetReused(random() % 2 == 0);
      // About one page in four counts as in use, so evictions meet pages they have to pass over.
      page->SetUseCount(random() % 4 == 0 ? 1 : 0);
      (page->IsReused() ? marked : unmarked).push_back(page.get());
      // The model took the address first, since the pointer is empty after the move.
      list.Append(std::move(page));
    } else if (action == 5) {
      // Asks for up to two pages fewer than are held. The min keeps the unsigned subtraction from
      // wrapping: with one page held and 2 drawn, the limit is 0.
      const std::size_t limit = held - std::min<std::size_t>(held, random() % 3);
      std::vector<const TQBXPage*> expected;
      std::size_t size = held;
      // Works out the survivors in eviction order. With 5 pages, a limit of 3 and the first one in
      // use, the second and third go if they are unused.
      for (auto* part : {&unmarked, &marked}) {
        for (const TQBXPage* page : *part) {
          if (size > limit && page->GetUseCount() == 0) {
            --size;
          } else {
            expected.push_back(page);
          }
        }
      }
      list.EvictUnusedDownTo(limit);
      // Evicted pages no longer exist by now, so the survivors are found by address alone, without
      // looking into a page.
      const auto kept = [&](const TQBXPage* page) {
        return std::find(expected.begin(), expected.end(), page) != expected.end();
      };
      std::erase_if(unmarked, [&](const TQBXPage* page) { return !kept(page); });
      std::erase_if(marked, [&](const TQBXPage* page) { return !kept(page); });
    } else if (action == 4) {
      const std::size_t count = random() % 3;
      std::vector<const TQBXPage*> oldest(marked.begin(),
                                          marked.begin() + std::min(count, marked.size()));
      for (const TQBXPage* page : oldest) take(marked, page);
      // The pages go to the front in their own order: unmarked a and marked b, c, d with a count
      // of 2 become b, c, a and d.
      unmarked.insert(unmarked.begin(), oldest.begin(), oldest.end());
      list.UnmarkOldestReused(count);
    } else {
      const std::size_t at = random() % held;
      // One index runs over both parts: with 3 unmarked pages, index 4 means the second marked
      // one.
      auto* page = const_cast<TQBXPage*>(at < unmarked.size() ? unmarked[at]
                                                                 : marked[at - unmarked.size()]);
      auto& part = page->IsReused() ? marked : unmarked;
      if (action == 1) {
        take(part, page);
        // The returned owner is a temporary, so the page is destroyed at the end of this statement
        // and must not be used afterwards.
        EXPECT_EQ(list.Remove(page).get(), page);
      } else if (action == 2) {
        take(part, page);
        part.push_back(page);
        list.MoveToEnd(page);
      } else {
        take(part, page);
        (page->IsReused() ? unmarked : marked).push_back(page);
        // A page losing its mark was just added at the back of the unmarked part; the rotation
        // brings it to the front, so a, b, p becomes p, a, b.
        if (page->IsReused()) std::rotate(unmarked.begin(), unmarked.end() - 1, unmarked.end());
        // Comes last because the lines above still read the old mark.
        list.SetReused(*page, !page->IsReused());
      }
    }
    std::vector<const TQBXPage*> model = unmarked;
    model.insert(model.end(), marked.begin(), marked.end());
    ASSERT_EQ(InOrder(list), model) << "step " << step;
    ASSERT_EQ(list.ReusedCount(), marked.size());
    ASSERT_EQ(list.Size(), model.size());
    ASSERT_EQ(list.Front(), model.empty() ? nullptr : model.front());
  }
}

}  // namespace
}  // namespace qbx
