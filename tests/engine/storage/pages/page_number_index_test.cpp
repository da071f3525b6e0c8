// The page-number index of page lists: lookups, repeated numbers and removal
// against a plain model, through growth and the probe chains that colliding
// numbers build.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/pages/page_number_index.h"
#include "tests/engine/support/page_fake_manager.h"

namespace qbx {
namespace {

using Pages = std::list<std::unique_ptr<TQBXPage>>;

std::vector<const TQBXPage*> FoundFor(const PageNumberIndex& index, std::int32_t page_no) {
  std::vector<const TQBXPage*> found;
  index.FindIf(page_no, [&](const TQBXPage& page) {
    found.push_back(&page);
    return false;
  });
  // Each entry's position holds the page the entry names.
  for (const TQBXPage* page : found) {
    const PageNumberIndex::Entry* entry =
        index.FindIf(page_no, [page](const TQBXPage& at) { return &at == page; });
    EXPECT_TRUE(entry != nullptr && entry->position->get() == page);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(PageNumberIndex, AgreesWithAModelThroughInsertsAndErases) {
  testing::FakePageManager manager;
  Pages pages;
  PageNumberIndex index;
  std::vector<TQBXPage*> live;
  std::mt19937 random(11);
  // Few distinct numbers, spread wide: repeats, collisions and long chains.
  const auto some_number = [&] { return static_cast<std::int32_t>(random() % 97) * 4096; };
  for (int step = 0; step < 5000; ++step) {
    if (live.empty() || random() % 5 < 3) {
      pages.push_back(std::make_unique<TQBXPage>(&manager));
      pages.back()->SetPageNo(some_number());
      index.Insert(pages.back()->GetPageNo(), std::prev(pages.end()));
      live.push_back(pages.back().get());
    } else {
      const std::size_t victim = random() % live.size();
      ASSERT_TRUE(index.Erase(live[victim]->GetPageNo(), live[victim]));
      ASSERT_FALSE(index.Erase(live[victim]->GetPageNo(), live[victim]));
      live.erase(live.begin() + static_cast<long>(victim));
    }
    const std::int32_t probe = some_number();
    std::vector<const TQBXPage*> expected;
    for (const TQBXPage* page : live) {
      if (page->GetPageNo() == probe) expected.push_back(page);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(FoundFor(index, probe), expected) << "step " << step;
  }
  EXPECT_FALSE(index.Empty());
  index.Clear();
  EXPECT_TRUE(index.Empty());
  EXPECT_TRUE(FoundFor(index, live.front()->GetPageNo()).empty());
}

}  // namespace
}  // namespace qbx
