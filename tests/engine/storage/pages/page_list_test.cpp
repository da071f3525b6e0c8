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
  other.Append(std::move(stranger));

  std::vector<const TQBXPage*> model;
  std::mt19937 random(15);
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(random() % 4);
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
      if (action == 1) {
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
      ASSERT_EQ(list.Find(number) != nullptr, held) << "number " << number;
    }
  }
  const auto all = list.TakeAll();
  EXPECT_EQ(all.size(), model.size());
  for (const auto& page : all) EXPECT_EQ(page->GetList(), nullptr);
}

}  // namespace
}  // namespace qbx
