// Temporary page manager: pages below the quota in memory, the rest in a
// temporary file; number reuse only below the quota; the stream image.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/storage/pages/page_temporary_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {
using testing_support::RaisedCode;

// Runs small page managers of 128-byte pages whose quotas (2, 3 or 10) decide how many of a few
// pages stay in memory. AllocateCommitted adds, stamps, puts back and commits pages, and ByteNine
// later fetches a page and reads its stamp, so a page that comes back under the wrong number
// shows. The image tests save one manager to a memory stream, sometimes overwrite a field near its
// end, rewind, and load it into a second manager with the same page size and quota. Each page
// taken from a manager is put back before the next step.
constexpr std::int32_t kSession = 3;

std::vector<std::int32_t> AllocateCommitted(TQBXTemporaryPageManager& pages, int count,
                                            std::uint8_t mark) {
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < count; ++i) {
    TQBXPage* page = pages.AddNewPage(kSession);
    // The stamp depends on the number the manager gave: with mark 100, page 5 carries 105, so
    // neighbouring pages differ.
    page->GetBuffer()[9] = static_cast<std::uint8_t>(mark + page->GetPageNo());
    numbers.push_back(page->GetPageNo());
    pages.PutPage(page);
  }
  pages.CommitSessionPages(kSession);
  return numbers;
}

std::uint8_t ByteNine(TQBXTemporaryPageManager& pages, std::int32_t page_no) {
  TQBXPage* page = pages.GetPage(kSession, page_no);
  const std::uint8_t value = page->GetBuffer()[9];
  pages.PutPage(page);
  return value;
}

TEST(TemporaryPageManager, ReusesFreedNumbersOnlyBelowTheQuota) {
  TQBXTemporaryPageManager below(128, 10);
  AllocateCommitted(below, 6, 0);
  below.FreeSessionPage(kSession, 3);
  below.CommitSessionPages(kSession);
  // Six pages stay under the quota of 10, so number 3, free once the commit is done, is handed out
  // again instead of 6.
  EXPECT_EQ(AllocateCommitted(below, 1, 0), (std::vector<std::int32_t>{3}));
  EXPECT_FALSE(below.HasTemporaryFile());

  TQBXTemporaryPageManager spilled(128, 3);
  // With a quota of 3, pages 0 to 2 stay in memory and 3 and 4 go to the file.
  EXPECT_EQ(AllocateCommitted(spilled, 5, 0), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(spilled.HasTemporaryFile());
  spilled.FreeSessionPage(kSession, 1);
  spilled.FreeSessionPage(kSession, 4);
  spilled.CommitSessionPages(kSession);
  EXPECT_EQ(spilled.GetPageCount(), 3);
  // Number 1 lies below the quota and is free, yet numbering goes on at 5: reuse ends once the
  // numbers handed out have passed the quota.
  EXPECT_EQ(AllocateCommitted(spilled, 2, 0), (std::vector<std::int32_t>{5, 6}));
}

TEST(TemporaryPageManager, NumbersNotInUseCannotBeReadOrWritten) {
  TQBXTemporaryPageManager pages(128, 2);
  AllocateCommitted(pages, 3, 0);
  TQBXPage loose(&pages);
  // Numbers 0 to 2 are in use, so 9 was never handed out; the page is built by hand because the
  // manager would give none with that number.
  loose.SetPageNo(9);
  loose.AllocBuffer();
  EXPECT_EQ(RaisedCode([&] { pages.ReadPage(loose); }), 10396);
  EXPECT_EQ(RaisedCode([&] { pages.WritePage(loose); }), 10397);
  EXPECT_EQ(RaisedCode([&] { pages.CloseTemporaryPages(); }), 20036);
}

TEST(TemporaryPageManager, TheStreamImageCarriesMemoryAndFilePages) {
  TQBXTemporaryPageManager pages(128, 3);
  AllocateCommitted(pages, 6, 100);
  TQBXMemoryStream image;
  pages.SaveToStream(image);

  TQBXTemporaryPageManager copy(128, 3);
  image.SetPosition(0);
  copy.LoadFromStream(image);
  // The load must stop exactly at the image's end, so that whatever follows in a longer stream
  // would be read from the right place.
  EXPECT_EQ(image.GetPosition(), image.GetSize());
  EXPECT_EQ(copy.GetPageCount(), 6);
  EXPECT_EQ(copy.GetSlotCount(), 6);
  for (std::int32_t n = 0; n < 6; ++n) EXPECT_EQ(ByteNine(copy, n), 100 + n) << "page " << n;
}

TEST(TemporaryPageManager, AnImageWhoseSlotCountOutrunsItsUsedMapIsRefused) {
  // The slot count sits 24 bytes before the end of an image without file
  // pages; a damaged one would number the next new page past every map.
  for (const std::int32_t slot_count : {51, 1 << 30}) {
    // A quota of 10 keeps both pages in memory, which leaves the image without file pages and its
    // closing fields at fixed distances from the end.
    TQBXTemporaryPageManager pages(128, 10);
    AllocateCommitted(pages, 2, 0);
    TQBXMemoryStream image;
    pages.SaveToStream(image);
    // The closing fields take 4+4+2+2+4+8 = 24 bytes, and the slot count is the first of them. The
    // used map covers 50 bits, so 51 is the smallest count that outruns it.
    image.SetPosition(image.GetSize() - 24);
    image.WriteBuffer(&slot_count, sizeof slot_count);
    TQBXTemporaryPageManager copy(128, 10);
    image.SetPosition(0);
    EXPECT_EQ(RaisedCode([&] { copy.LoadFromStream(image); }), 11202) << slot_count;
  }
}

TEST(TemporaryPageManager, AnImageWhosePageSizesDisagreeWithItsMemoryPagesIsRefused) {
  // Page and header sizes sit 16 and 14 bytes before the end of an image
  // without file pages; the memory pages before them keep their own sizes,
  // and a page read with a larger size would run past its buffer.
  const struct {
    std::int64_t offset_from_end;
    std::uint16_t value;
  } damages[] = {{16, 4096}, {16, 64}, {14, 8}};
  // The pages were saved with 128 bytes each: 4096 states too large a page, 64 too small a one,
  // and the last case changes the header size alone.
  for (const auto& damage : damages) {
    TQBXTemporaryPageManager pages(128, 10);
    AllocateCommitted(pages, 2, 0);
    TQBXMemoryStream image;
    pages.SaveToStream(image);
    image.SetPosition(image.GetSize() - damage.offset_from_end);
    image.WriteBuffer(&damage.value, sizeof damage.value);
    TQBXTemporaryPageManager copy(128, 10);
    image.SetPosition(0);
    EXPECT_EQ(RaisedCode([&] { copy.LoadFromStream(image); }), 11204)
        << damage.offset_from_end << " " << damage.value;
  }
}

TEST(TemporaryPageManager, WithoutATemporaryFileTheImageCarriesLengthZero) {
  TQBXTemporaryPageManager pages(128, 10);
  AllocateCommitted(pages, 2, 0);
  TQBXMemoryStream inner_only;
  {
    // A plain memory manager with the same two pages gives the size of the inner image, so the
    // check below need not know its layout.
    TQBXMemoryPageManager reference(128);
    TQBXPage* a = reference.AddNewPage(kSession);
    reference.PutPage(a);
    TQBXPage* b = reference.AddNewPage(kSession);
    reference.PutPage(b);
    reference.CommitSessionPages(kSession);
    reference.SaveToStream(inner_only);
  }
  TQBXMemoryStream image;
  pages.SaveToStream(image);
  // inner image, bit array (8 + 7 bytes for 50 bits), then 4+4+2+2+4+8.
  EXPECT_EQ(image.GetSize(), inner_only.GetSize() + 8 + 7 + 24);
  image.SetPosition(image.GetSize() - 8);
  // Starting from -1 proves that the zero was read from the stream.
  std::int64_t length = -1;
  image.ReadBuffer(&length, 8);
  EXPECT_EQ(length, 0);
}

TEST(TemporaryPageManager, PagesBelowTheQuotaStayOneObjectEachFilePagesAreCached) {
  TQBXTemporaryPageManager pages(128, 2);
  AllocateCommitted(pages, 4, 0);
  TQBXPage* memory_page = pages.GetPage(kSession, 1);
  pages.PutPage(memory_page);
  TQBXPage* file_page = pages.GetPage(kSession, 3);
  pages.PutPage(file_page);
  // Page 3 alone was fetched since the commit, so page 2 is still cached from its allocation;
  // memory pages 0 and 1 do not count here.
  EXPECT_EQ(pages.SharedPageCount(), 2u) << "the two file pages only";
  for (std::int32_t n = 0; n < 4; ++n) EXPECT_EQ(ByteNine(pages, n), n);
  // Another session gets the same object for a memory page, not a copy of its own.
  TQBXPage* again = pages.GetPage(kSession + 1, 1);
  EXPECT_EQ(again, memory_page);
  pages.PutPage(again);
}

}  // namespace
}  // namespace qbx::testing
