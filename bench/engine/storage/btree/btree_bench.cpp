// B-tree insert and point-seek speed: 1,000,000 integer keys and 100,000
// string keys in a memory page manager with default 4,096-byte pages,
// committing the session's pages every 100 inserts as posts outside a
// transaction do. Counters report the time per operation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/storage/btree/btree_tree.h"
#include "engine/storage/pages/page_memory_manager.h"

namespace qbx {
namespace {

// Measures how fast a B-tree index held in memory pages is filled and how fast single keys are
// found in it. BenchTree owns the pages, the key layout and the tree, and turns a plain int into a
// record and then into the key that both inserts and seeks use. InsertAll builds a whole new tree
// inside the timed loop, while SeekAll fills one tree first and times lookups alone. Values come
// in a shuffled order from fixed seeds, so runs are comparable.
constexpr std::int32_t kSession = 1;
constexpr int kIntKeys = 1'000'000;
constexpr int kStringKeys = 100'000;
constexpr std::int32_t kTextSize = 21;  // 20 characters and the terminator

// One index over a memory page manager; records are a 1-byte NULL bitmap
// followed by the key field.
struct BenchTree {
  explicit BenchTree(bool text) : text(text), ops(pages, keys, kSession) {
    keys.AddColumn(1, 0, text ? kTextSize : 4, text ? kBaseString : kBaseInt32, false, false);
    root = ops.CreateRoot();
    pages.CommitSessionPages(kSession);
    record.assign(1 + (text ? kTextSize : 4), 0);
    key.assign(keys.GetKeySize(), 0);
  }
  const std::uint8_t* KeyFor(int value) {
    if (text) {
      // The unsigned product wraps at 32 bits before the remainder scatters it: value 1 gives
      // "player-427799-x". The longest word has 16 characters, so it fits the field.
      const std::string word = "player-" + std::to_string(value * 2654435761u % 1000003u) + "-x";
      // The record buffer is reused, so a shorter word would otherwise keep the tail of a longer
      // one.
      std::memset(record.data() + 1, 0, kTextSize);
      std::memcpy(record.data() + 1, word.data(), std::min<std::size_t>(word.size(), kTextSize - 1));
    } else {
      std::memcpy(record.data() + 1, &value, 4);
    }
    keys.MakeKey(record.data(), key.data());
    // The pointer leads into the member buffer, which the next call overwrites.
    return key.data();
  }
  void Insert(int value) {
    std::uint8_t reference[6];
    // The second part keeps only the low 16 bits: value 70,000 stores 4,464.
    StoreRecordID(reference, TQBXRecordID{value, static_cast<std::uint16_t>(value)});
    TQBXKeyPath path;
    ops.InsertKey(root, KeyFor(value), path, reference);
  }

  bool text;
  TQBXMemoryPageManager pages;
  TQBXBTreeKeyRef keys;
  // Must stay below pages and keys, since members are built in declaration order and ops is
  // constructed from both.
  BTreeOperations ops;
  std::int32_t root = -1;
  std::vector<std::uint8_t> record;
  std::vector<std::uint8_t> key;
};

std::vector<int> ShuffledValues(int count) {
  std::vector<int> values(count);
  std::iota(values.begin(), values.end(), 0);
  std::shuffle(values.begin(), values.end(), std::mt19937(42));
  return values;
}

void InsertAll(benchmark::State& state, bool text, int count) {
  const std::vector<int> values = ShuffledValues(count);
  for (auto _ : state) {
    BenchTree tree(text);
    for (int i = 0; i < count; ++i) {
      tree.Insert(values[i]);
      if (i % 100 == 99) tree.pages.CommitSessionPages(kSession);
    }
    // Commits what is left when count is not a multiple of 100.
    tree.pages.CommitSessionPages(kSession);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_insert"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SeekAll(benchmark::State& state, bool text, int count) {
  BenchTree tree(text);
  for (int value : ShuffledValues(count)) tree.Insert(value);
  tree.pages.CommitSessionPages(kSession);
  std::mt19937 random(7);
  TQBXKeyPath path;
  for (auto _ : state) {
    // The remainder stays below count, so each key sought was inserted. Building the key is part
    // of the measured time.
    const std::uint8_t* key = tree.KeyFor(static_cast<int>(random() % count));
    benchmark::DoNotOptimize(tree.ops.Seek(tree.root, true, path, SearchCondition::kEqual, key));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BTreeInsertIntKeys(benchmark::State& state) { InsertAll(state, false, kIntKeys); }
void BM_BTreeSeekIntKeys(benchmark::State& state) { SeekAll(state, false, kIntKeys); }
void BM_BTreeInsertStringKeys(benchmark::State& state) { InsertAll(state, true, kStringKeys); }
void BM_BTreeSeekStringKeys(benchmark::State& state) { SeekAll(state, true, kStringKeys); }

BENCHMARK(BM_BTreeInsertIntKeys)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BTreeSeekIntKeys)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BTreeInsertStringKeys)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BTreeSeekStringKeys)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qbx
