// Throughput of the engine's runtime layer: guarded allocation, block CRC,
// whole-stream copies and checked field reads.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/base/crc32.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"

namespace qbx {
namespace {

void BM_GetMemFree(benchmark::State& state) {
  // A manager of its own, built outside the loop, so its construction is not timed.
  TQBXMemoryManager manager;
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = manager.GetMem(size);
    benchmark::DoNotOptimize(p);
    manager.FreeAndNilMem(p);
  }
}
BENCHMARK(BM_GetMemFree)->Arg(64)->Arg(4096)->Arg(102400);

void BM_BlockCRC32(benchmark::State& state) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    // The checksum starts from 0 on every pass instead of chaining from the last one, so each pass
    // does identical work.
    benchmark::DoNotOptimize(CalcBlockCRC32(0, data.data(), static_cast<std::int64_t>(data.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockCRC32)->Arg(4096)->Arg(1 << 20);

void BM_MemoryStreamCopy(benchmark::State& state) {
  TQBXMemoryStream source;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 1);
  // The size is narrowed to 32 bits; the largest argument, 16 << 20, is 16,777,216 bytes and fits.
  source.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  for (auto _ : state) {
    // A new destination each time, so the figure includes obtaining and releasing its memory as
    // well as the copy.
    TQBXMemoryStream destination;
    source.SaveToStream(destination);
    benchmark::DoNotOptimize(destination.Memory());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemoryStreamCopy)->Arg(1 << 20)->Arg(16 << 20);

void BM_ReadInt32Fields(benchmark::State& state) {
  TQBXMemoryStream stream;
  for (int i = 0; i < 1024; ++i) WriteInt32(stream, i, 10001);
  for (auto _ : state) {
    // Each pass reads all 1024 values, so without the rewind the second would start at the end of
    // the stream.
    stream.SetPosition(0);
    std::int64_t sum = 0;
    // Adding up the values makes every read count; 0 to 1023 gives 523,776 on each pass.
    for (int i = 0; i < 1024; ++i) sum += ReadInt32(stream, 10002);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_ReadInt32Fields);

}  // namespace
}  // namespace qbx
