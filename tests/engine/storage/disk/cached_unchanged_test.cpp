// Whether the cache can vouch that pages a reader saw still hold what the
// file holds: the question a table asks before reading its small state
// file again after a commit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/support/disk_test_support.h"

namespace qbx {
namespace {

constexpr std::int32_t kSession = 1;

std::int32_t NewCommittedPage(TQBXDiskPageManager& pages) {
  TQBXPage* page = pages.AddNewPage(kSession);
  const std::int32_t page_no = page->GetPageNo();
  pages.PutPage(page);
  pages.CommitSessionPages(kSession);
  return page_no;
}

void CommitChange(TQBXDiskPageManager& pages, std::int32_t session, std::int32_t page_no) {
  TQBXPage* page = pages.GetPage(session, page_no);
  page->SetDirty(true);
  page->GetData()[0] ^= 1;
  pages.PutPage(page);
  pages.CommitSessionPages(session);
}

TEST(CachedUnchangedTest, OnlyPagesNoCommitOrChangeReachedSinceTheyWereSeenAreVouchedFor) {
  struct Case {
    const char* what;
    // Acts on the handle that saw the page, another handle, the seen page
    // and another page of the file.
    std::function<void(TQBXDiskPageManager&, TQBXDiskPageManager&, std::int32_t, std::int32_t)> act;
    bool unchanged;
  };
  const std::vector<Case> cases = {
      {"nothing since", [](auto&, auto&, auto, auto) {}, true},
      {"the handle's own commit of another page",
       [](auto& pages, auto&, auto, auto other_page) { CommitChange(pages, kSession, other_page); },
       true},
      {"the handle's own commit of the page",
       [](auto& pages, auto&, auto seen, auto) { CommitChange(pages, kSession, seen); }, false},
      {"another handle's commit of another page",
       [](auto&, auto& other, auto, auto other_page) { CommitChange(other, 2, other_page); }, false},
      {"the page changed, not committed",
       [](auto& pages, auto&, auto seen, auto) {
         TQBXPage* page = pages.GetPage(kSession, seen);
         page->SetDirty(true);
         pages.PutPage(page);
       },
       false},
      {"the page held",
       [](auto& pages, auto&, auto seen, auto) { pages.GetPage(kSession, seen); }, false},
  };
  for (const Case& c : cases) {
    test::ScratchFolder folder;
    const std::string path = folder.File("stamps.qbs");
    test::CreateDatabase(path);
    auto pages = test::OpenDatabase(path);
    auto other = test::OpenDatabase(path);
    const std::int32_t seen = NewCommittedPage(*pages);
    const std::int32_t other_page = NewCommittedPage(*pages);
    TQBXPage* page = pages->GetPage(kSession, seen);
    const std::vector<TQBXPageStamp> stamps = {{seen, page->TrustedContentStamp()}};
    pages->PutPage(page);
    c.act(*pages, *other, seen, other_page);
    EXPECT_EQ(pages->AreCachedUnchanged(stamps, pages->GetStateCounter()), c.unchanged) << c.what;
  }
}

}  // namespace
}  // namespace qbx
