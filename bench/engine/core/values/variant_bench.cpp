// Speed of value comparison (integers and short strings) and of value stream
// round trips. Comparing two short strings must not allocate: a counting
// operator new reports heap allocations per iteration as a counter and the
// string benchmarks fail when it is above zero.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/base/stream.h"
#include "engine/core/values/variant.h"

namespace {

// Counts allocations of the whole process from its start, so each benchmark notes the value before
// its loop and reports the difference.
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // Relaxed order is enough, as the counter guards no other data.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc may return null for a size of 0, which would look like a failure here; asking for one
  // byte avoids that.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Goes through the single-object form, so arrays are counted too.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace qbx {
namespace {

void ReportAllocations(benchmark::State& state, std::uint64_t before, bool must_be_zero) {
  // Read before anything else, because adding an entry to the counters can itself allocate.
  std::uint64_t allocations = g_allocations.load() - before;
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  // Tests the raw total rather than the average: one allocation in a million iterations fails the
  // benchmark though the counter shows almost 0.
  if (must_be_zero && allocations != 0) state.SkipWithError("comparison allocated");
}

void BM_CompareIntegers(benchmark::State& state) {
  TQBXVariant a, b;
  a.SetAsInteger(12345);
  b.SetAsInteger(12346);
  // Taken once both values are set, so their own storage is not counted.
  std::uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
  ReportAllocations(state, before, true);
}
BENCHMARK(BM_CompareIntegers);

void BM_CompareShortStrings(benchmark::State& state) {
  bool case_insensitive = state.range(0) != 0;
  TQBXVariant a, b;
  // With case ignored the two names first differ at their last character, 1 against 2; otherwise
  // they differ at the first.
  a.SetAsString("PlayerName01");
  b.SetAsString("playername02");
  std::uint64_t before = g_allocations.load();
  for (auto _ : state)
    benchmark::DoNotOptimize(a.Compare(b, {.case_insensitive = case_insensitive}));
  ReportAllocations(state, before, true);
}
BENCHMARK(BM_CompareShortStrings)->Arg(0)->Arg(1);

void BM_CompareRawStrings(benchmark::State& state) {
  // The first text is a prefix of the second, so only the end of the shorter one tells them apart.
  const char* a = "Torvane";
  const char* b = "Torvane2";
  std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompareValues(a, b, kBaseString, kBaseString, false, false, -1, false));
  }
  ReportAllocations(state, before, true);
}
BENCHMARK(BM_CompareRawStrings);

void BM_CompareMixedIntegers(benchmark::State& state) {
  TQBXVariant a, b;
  // Signed against unsigned: taken as 32-bit unsigned, -1 would be 4294967295 and rank above 1.
  a.SetAsInteger(-1);
  b.SetAsCardinal(1);
  std::uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
  // Allocations are reported here but do not fail the benchmark.
  ReportAllocations(state, before, false);
}
BENCHMARK(BM_CompareMixedIntegers);

void BM_StreamRoundTrip(benchmark::State& state) {
  TQBXVariant value;
  // Argument 0 times an integer, 1 a string.
  if (state.range(0) == 0) {
    value.SetAsInteger(7);
  } else {
    value.SetAsString("a short player name");
  }
  TQBXMemoryStream stream;
  TQBXVariant loaded;
  for (auto _ : state) {
    // Saving starts at the front each time, so passes overwrite the same bytes instead of growing
    // the stream.
    stream.SetPosition(0);
    value.SaveToStream(stream);
    // Back to the start, to load what was just saved.
    stream.SetPosition(0);
    loaded.LoadFromStream(stream);
    benchmark::DoNotOptimize(loaded.Data());
  }
}
BENCHMARK(BM_StreamRoundTrip)->Arg(0)->Arg(1);

}  // namespace
}  // namespace qbx
