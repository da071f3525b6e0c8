// What the rollback journal costs a commit: a commit of n changed pages of
// 4,096 bytes through the page cache (journaled: the State lock held, each
// old page image saved first, the journal removed at the end) beside the
// same pages written straight to the file with a raised state counter, as
// a commit wrote them without a journal. Neither flushes, as commits of
// records do not. Counters report the time per commit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/engine/support/disk_test_support.h"

namespace qbx {
namespace {

constexpr std::int32_t kSession = 1;

struct BenchDatabase {
  explicit BenchDatabase(int page_count) {
    test::CreateDatabase(path);
    pages = test::OpenDatabase(path);
    for (int i = 0; i < page_count; ++i) {
      TQBXPage* page = pages->AddNewPage(kSession);
      numbers.push_back(page->GetPageNo());
      pages->PutPage(page);
    }
    pages->CommitSessionPages(kSession);
  }
  test::ScratchFolder folder;
  std::string path = folder.File("bench.qbs");
  std::unique_ptr<TQBXDiskPageManager> pages;
  std::vector<std::int32_t> numbers;
};

void BM_JournaledCommit(benchmark::State& state) {
  BenchDatabase database(static_cast<int>(state.range(0)));
  std::uint8_t fill = 0;
  for (auto _ : state) {
    ++fill;
    for (std::int32_t page_no : database.numbers) {
      TQBXPage* page = database.pages->GetPage(kSession, page_no);
      std::memset(page->GetData(), fill, static_cast<std::size_t>(page->GetDataSize()));
      page->SetDirty(true);
      database.pages->PutPage(page);
    }
    database.pages->CommitSessionPages(kSession);
  }
  state.counters["per_commit"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UnjournaledWrites(benchmark::State& state) {
  BenchDatabase database(static_cast<int>(state.range(0)));
  TQBXPage page(database.pages.get());
  page.AllocBuffer();
  std::uint8_t fill = 0;
  for (auto _ : state) {
    ++fill;
    database.pages->BeginCommit();
    for (std::int32_t page_no : database.numbers) {
      std::memset(page.GetData(), fill, static_cast<std::size_t>(page.GetDataSize()));
      page.SetPageNo(page_no);
      database.pages->WritePage(page);
    }
  }
  state.counters["per_commit"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_JournaledCommit)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnjournaledWrites)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qbx
