// A small page manager for tests: keeps every page in a map of byte blocks
// (like a file), gives pages their own buffers, and counts reads, writes,
// allocations and frees so tests can see what the cache asked the store for.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx::testing {

class FakePageManager : public TQBXPageManager {
 public:
  // header_size 40 gives pages the disk page header in front of their data.
  explicit FakePageManager(std::uint16_t page_size = 4096, std::uint16_t header_size = 0) {
    SetPageSizes(page_size, header_size);
  }
  ~FakePageManager() override = default;

  bool StoresNarrowIndexKeys() const override { return narrow_index_keys; }
  // As a disk store's cache: pages keep the bytes read as their stored image.
  using TQBXPageManager::SetKeepsStoredImages;
  // Forgets the unused cached pages, so that the next take reads the store.
  using TQBXPageManager::DiscardUnusedPages;
  // As a disk store's cache: page buffers come from a pool of blocks.
  using TQBXPageManager::TakeBuffersFromBlocks;

  // Every number handed out so far, as a file's page count would.
  std::int32_t GetPageCount() override {
    ++page_count_asks;
    return next_number_;
  }

  std::int32_t BeginCommit() override { return ++state_counter_; }
  std::int32_t GetStateCounter() override { return state_counter_; }

  void AllocatePage(TQBXPage& page) override {
    std::int32_t number;
    if (!free_numbers_.empty()) {
      number = *free_numbers_.begin();
      free_numbers_.erase(free_numbers_.begin());
    } else {
      number = next_number_++;
    }
    ++allocations;
    page.SetPageNo(number);
    page.AllocBuffer();
    store_[number].assign(GetPageSize(), 0);
  }
  void FreePage(std::int32_t page_no) override {
    ++frees;
    free_numbers_.insert(page_no);
  }
  void ReadPage(TQBXPage& page) override {
    if (fail_reads) throw EQBXException::Create(10466, "Error reading page");
    ++reads;
    if (page.GetBuffer() == nullptr || !page.OwnsBuffer()) page.AllocBuffer();
    auto stored = store_.find(page.GetPageNo());
    if (stored == store_.end()) {
      std::memset(page.GetBuffer(), 0, GetPageSize());
    } else {
      std::memcpy(page.GetBuffer(), stored->second.data(), GetPageSize());
    }
  }
  void WritePage(TQBXPage& page) override {
    ++writes;
    store_[page.GetPageNo()].assign(page.GetBuffer(), page.GetBuffer() + GetPageSize());
  }

  // Changes the stored bytes behind the cache's back, as another process would.
  void PokeStore(std::int32_t page_no, std::size_t offset, std::uint8_t value) {
    store_[page_no].resize(GetPageSize());
    store_[page_no][offset] = value;
    ++state_counter_;
  }
  // Cuts the store to its first count pages, as another process that frees
  // the last pages of a file would.
  void ShrinkStore(std::int32_t count) {
    store_.erase(store_.lower_bound(count), store_.end());
    next_number_ = count;
    ++state_counter_;
  }
  std::uint8_t StoredByte(std::int32_t page_no, std::size_t offset) {
    return store_[page_no].at(offset);
  }
  // The stored bytes of a page, as a file holds them (committed pages only).
  std::vector<std::uint8_t>& StoredPage(std::int32_t page_no) {
    store_[page_no].resize(GetPageSize());
    return store_[page_no];
  }
  bool IsFree(std::int32_t page_no) const { return free_numbers_.count(page_no) != 0; }
  // Page numbers handed out and not given back.
  std::size_t PagesInUse() const {
    return static_cast<std::size_t>(next_number_) - free_numbers_.size();
  }

  int reads = 0;
  int writes = 0;
  int allocations = 0;
  int frees = 0;
  int page_count_asks = 0;
  bool fail_reads = false;  // every read from the store raises 10466
  bool narrow_index_keys = false;  // new indexes narrow their leaf keys

 private:
  std::map<std::int32_t, std::vector<std::uint8_t>> store_;  // page number -> bytes
  std::set<std::int32_t> free_numbers_;                      // given back, reused lowest first
  std::int32_t next_number_ = 0;
  std::int32_t state_counter_ = 0;
};

}  // namespace qbx::testing
