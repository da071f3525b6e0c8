// Commits that stamp one generation number on several pages at once, so a
// database file can be checked for commits that are wholly there or wholly
// absent after a writer died at any moment.
//
// Page 3 is the directory: the generation, the stamped pages and the extra
// pages. Each commit stamps every stamped page and the directory with the
// next generation, adds an extra page stamped with it (the file grows) and
// gives an extra back (the oldest, or every third time the one it just
// added, which trims the file's tail inside the commit).
//
//   directory data: uint32 generation, int32 stamped[kStampedPages],
//                   int32 extra count, {int32 page, uint32 generation}[count]
//   stamped page data: uint32 generation, int32 page number, then every
//                   byte (generation x 7 + page number) mod 256
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/file_header.h"
#include "tests/engine/support/disk_test_support.h"

namespace qbx::test {

class CommitGenerations {
 public:
  static constexpr std::int32_t kSession = 1;
  static constexpr std::int32_t kDirectoryPage = 3;
  static constexpr int kStampedPages = 8;
  static constexpr std::size_t kMaxExtras = 4;

  struct Directory {
    std::uint32_t generation = 0;
    std::vector<std::int32_t> stamped;
    std::vector<std::pair<std::int32_t, std::uint32_t>> extras;  // page, generation
  };

  // Lays out the directory and the stamped pages of a new database as
  // generation 1.
  static void Create(TQBXDiskPageManager& pages) {
    TQBXPage* directory = pages.AddNewPage(kSession);
    ASSERT_EQ(directory->GetPageNo(), kDirectoryPage);
    Directory content;
    content.generation = 1;
    for (int i = 0; i < kStampedPages; ++i) {
      TQBXPage* page = pages.AddNewPage(kSession);
      Stamp(page->GetData(), page->GetDataSize(), page->GetPageNo(), 1);
      content.stamped.push_back(page->GetPageNo());
      pages.PutPage(page);
    }
    Store(content, directory->GetData());
    pages.PutPage(directory);
    pages.CommitSessionPages(kSession);
  }

  // A new database file whose stamped pages stand at generation, opened
  // shared read-write.
  static std::unique_ptr<TQBXDiskPageManager> CreateFileAt(const std::string& path,
                                                           std::uint16_t page_size,
                                                           std::uint16_t extent_page_count,
                                                           std::uint32_t generation) {
    CreateDatabase(path, page_size, extent_page_count);
    auto pages = OpenDatabase(path);
    Create(*pages);
    for (std::uint32_t at = 1; at < generation; ++at) CommitNext(*pages);
    return pages;
  }

  // One commit of the next generation; answers it.
  static std::uint32_t CommitNext(TQBXDiskPageManager& pages) {
    TQBXPage* directory = pages.GetPage(kSession, kDirectoryPage);
    Directory content = Load(directory->GetData());
    const std::uint32_t generation = ++content.generation;
    for (std::int32_t page_no : content.stamped) {
      TQBXPage* page = pages.GetPage(kSession, page_no);
      Stamp(page->GetData(), page->GetDataSize(), page_no, generation);
      page->SetDirty(true);
      pages.PutPage(page);
    }
    TQBXPage* extra = pages.AddNewPage(kSession);
    const std::int32_t extra_no = extra->GetPageNo();
    Stamp(extra->GetData(), extra->GetDataSize(), extra_no, generation);
    pages.PutPage(extra);
    if (generation % 3 == 0) {
      pages.FreeSessionPage(kSession, extra_no);
    } else {
      content.extras.emplace_back(extra_no, generation);
      if (content.extras.size() > kMaxExtras) {
        pages.FreeSessionPage(kSession, content.extras.front().first);
        content.extras.erase(content.extras.begin());
      }
    }
    Store(content, directory->GetData());
    directory->SetDirty(true);
    pages.PutPage(directory);
    pages.CommitSessionPages(kSession);
    return generation;
  }

  // Checks from the file's bytes that every page holds the generation the
  // directory gives it; answers the directory.
  static Directory ExpectWhole(const std::vector<std::uint8_t>& file) {
    const std::int64_t page_size = file[TQBXFileHeader::kPageSizeOffset] |
                                   file[TQBXFileHeader::kPageSizeOffset + 1] << 8;
    const auto data_of = [&](std::int32_t page_no) {
      return file.data() + TQBXFileHeader::kPrefixSize + page_no * page_size + kDiskPageHeaderSize;
    };
    const auto page_count = Int32At(file, TQBXFileHeader::kPageCountOffset);
    const Directory content = Load(data_of(kDirectoryPage));
    const auto data_size = static_cast<std::int32_t>(page_size - kDiskPageHeaderSize);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(data_size));
    const auto expect_stamp = [&](std::int32_t page_no, std::uint32_t generation) {
      if (page_no <= kDirectoryPage || page_no >= page_count) {
        ADD_FAILURE() << "page " << page_no << " is not a page of the file";
        return;
      }
      Stamp(expected.data(), data_size, page_no, generation);
      EXPECT_EQ(std::memcmp(data_of(page_no), expected.data(), expected.size()), 0)
          << "page " << page_no << " is not of generation " << generation;
    };
    EXPECT_EQ(content.stamped.size(), static_cast<std::size_t>(kStampedPages));
    for (std::int32_t page_no : content.stamped) expect_stamp(page_no, content.generation);
    for (const auto& [page_no, generation] : content.extras) {
      EXPECT_LE(generation, content.generation);
      expect_stamp(page_no, generation);
    }
    return content;
  }

 private:
  static void Stamp(std::uint8_t* data, std::int32_t size, std::int32_t page_no,
                    std::uint32_t generation) {
    const auto fill = static_cast<std::uint8_t>(generation * 7 + static_cast<std::uint32_t>(page_no));
    std::memset(data, fill, static_cast<std::size_t>(size));
    std::memcpy(data, &generation, 4);
    std::memcpy(data + 4, &page_no, 4);
  }

  static void Store(const Directory& content, std::uint8_t* data) {
    std::uint8_t* at = data;
    const auto put = [&at](const void* value) {
      std::memcpy(at, value, 4);
      at += 4;
    };
    put(&content.generation);
    for (std::int32_t page_no : content.stamped) put(&page_no);
    const auto extras = static_cast<std::int32_t>(content.extras.size());
    put(&extras);
    for (const auto& [page_no, generation] : content.extras) {
      put(&page_no);
      put(&generation);
    }
  }

  static Directory Load(const std::uint8_t* data) {
    Directory content;
    const std::uint8_t* at = data;
    const auto get = [&at](void* value) {
      std::memcpy(value, at, 4);
      at += 4;
    };
    get(&content.generation);
    content.stamped.resize(kStampedPages);
    for (std::int32_t& page_no : content.stamped) get(&page_no);
    std::int32_t extras = 0;
    get(&extras);
    if (extras < 0 || extras > static_cast<std::int32_t>(kMaxExtras)) {
      ADD_FAILURE() << "directory holds " << extras << " extra pages";
      extras = 0;
    }
    content.extras.resize(static_cast<std::size_t>(extras));
    for (auto& [page_no, generation] : content.extras) {
      get(&page_no);
      get(&generation);
    }
    return content;
  }
};

}  // namespace qbx::test
