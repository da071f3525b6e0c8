// Compression and decompression throughput of BLOB values per algorithm on
// 10 MB of mixed text, next to the plain zlib and bzip2 library calls on the
// same bytes.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/storage/blobs/compressed_blob_stream.h"

namespace qbx {
namespace {

// Ten megabytes of log-like text: words, numbers, names and line breaks.
const std::vector<std::uint8_t>& MixedText() {
  // Built once, on the first call, and then shared, so the benchmarks here all work on the same
  // bytes. They call this before their loops, which keeps the generation out of the measured time.
  static const std::vector<std::uint8_t> text = [] {
    static const char* const kWords[] = {"player", "killed", "the", "server", "match", "team", "score",
                                         "weekly", "ban", "warning", "chat", "Game", "message:", "joined",
                                         "left", "SetSetting", "net_KickClient", "captain", "map", "round"};
    // The fixed seed yields the same text in each run, so ratios and speeds can be compared
    // between runs.
    std::mt19937 rng(2024);
    std::vector<std::uint8_t> v;
    v.reserve(10 << 20);
    while (v.size() < (10u << 20)) {
      // The 20 must match the number of entries in kWords; a larger number would read past the
      // array.
      std::string w = kWords[rng() % 20];
      if (rng() % 5 == 0) w += std::to_string(rng() % 100000);
      // About one word in 17 gets a suffix of up to ten random digits, which compresses less well
      // than the repeated words.
      if (rng() % 17 == 0) {
        w += '_';
        w += std::to_string(rng());
      }
      w += rng() % 9 == 0 ? '\n' : ' ';
      v.insert(v.end(), w.begin(), w.end());
    }
    // The last word may run past the limit, so the text is cut to exactly 10,485,760 bytes.
    v.resize(10 << 20);
    return v;
  }();
  return text;
}

// Both numbers are narrowed to one byte, so benchmark arguments must lie in 0 to 255. Args({1, 6})
// arrives here as algorithm 1, mode 6.
TQBXCompressedBLOBDescriptor Descriptor(std::int64_t algorithm, std::int64_t mode) {
  TQBXCompressedBLOBDescriptor d;
  d.CompressionAlgorithm = static_cast<std::uint8_t>(algorithm);
  d.CompressionMode = static_cast<std::uint8_t>(mode);
  return d;
}

void BM_BlobWrite(benchmark::State& state) {
  const auto& text = MixedText();
  for (auto _ : state) {
    // A new target for each iteration, so no write lands on the output of the one before.
    TQBXMemoryStream data;
    TQBXCompressedBLOBStream s(data, false, true, Descriptor(state.range(0), state.range(1)));
    s.Write(text.data(), static_cast<std::int32_t>(text.size()));
    state.counters["ratio%"] = s.CompressionRatio();
  }
  // Counts the uncompressed bytes, so algorithms with different ratios stay comparable with each
  // other and with the plain library calls below.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_BlobRead(benchmark::State& state) {
  const auto& text = MixedText();
  TQBXMemoryStream data;
  TQBXCompressedBLOBDescriptor d;
  {
    TQBXCompressedBLOBStream s(data, false, true, Descriptor(state.range(0), state.range(1)));
    s.Write(text.data(), static_cast<std::int32_t>(text.size()));
    // Taken after the write and kept outside the block, because s ends here while the reading
    // streams below need the descriptor that belongs to the data.
    d = s.Descriptor();
  }
  std::vector<std::uint8_t> out(text.size());
  for (auto _ : state) {
    // Opening the stream is timed along with the read, once per iteration over the same compressed
    // data.
    TQBXCompressedBLOBStream s(data, false, false, d);
    benchmark::DoNotOptimize(s.Read(out.data(), static_cast<std::int32_t>(out.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// Algorithm and mode: none; zlib 6; bzip2 9; PPM 1 and 5.
#define BLOB_ARGS Args({0, 0})->Args({1, 6})->Args({2, 9})->Args({3, 1})->Args({3, 5})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BlobWrite)->BLOB_ARGS;
BENCHMARK(BM_BlobRead)->BLOB_ARGS;

void BM_PlainZlibCompress(benchmark::State& state) {
  const auto& text = MixedText();
  // compressBound is zlib's worst case for this input length, so the output always fits.
  std::vector<Bytef> out(compressBound(text.size()));
  for (auto _ : state) {
    // compress2 takes the capacity in n and returns the compressed size in it. Without the reset,
    // the second iteration would offer only the size of the first result as room.
    uLongf n = out.size();
    compress2(out.data(), &n, text.data(), text.size(), 6);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainZlibCompress)->Unit(benchmark::kMillisecond);

void BM_PlainZlibUncompress(benchmark::State& state) {
  const auto& text = MixedText();
  std::vector<Bytef> packed(compressBound(text.size()));
  uLongf c = packed.size();
  // Done once before the loop, so only decompression is timed. Afterwards c holds the real
  // compressed length, which uncompress needs instead of the buffer size.
  compress2(packed.data(), &c, text.data(), text.size(), 6);
  std::vector<Bytef> out(text.size());
  for (auto _ : state) {
    uLongf n = out.size();
    uncompress(out.data(), &n, packed.data(), c);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainZlibUncompress)->Unit(benchmark::kMillisecond);

void BM_PlainBzip2Compress(benchmark::State& state) {
  const auto& text = MixedText();
  // bzip2 asks for room of 1% more than the input plus 600 bytes: 10,485,760 + 104,857 + 600 =
  // 10,591,217.
  std::vector<char> out(text.size() + text.size() / 100 + 600);
  for (auto _ : state) {
    unsigned n = static_cast<unsigned>(out.size());
    // The library takes a non-const source pointer but does not write through it, hence the
    // const_cast. The 9 selects 900 kB blocks, and the last 0 selects the default work factor.
    BZ2_bzBuffToBuffCompress(out.data(), &n, reinterpret_cast<char*>(const_cast<std::uint8_t*>(text.data())),
                             static_cast<unsigned>(text.size()), 9, 0, 0);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainBzip2Compress)->Unit(benchmark::kMillisecond);

void BM_PlainBzip2Decompress(benchmark::State& state) {
  const auto& text = MixedText();
  std::vector<char> packed(text.size() + text.size() / 100 + 600);
  unsigned c = static_cast<unsigned>(packed.size());
  BZ2_bzBuffToBuffCompress(packed.data(), &c, reinterpret_cast<char*>(const_cast<std::uint8_t*>(text.data())),
                           static_cast<unsigned>(text.size()), 9, 0, 0);
  std::vector<char> out(text.size());
  for (auto _ : state) {
    unsigned n = static_cast<unsigned>(out.size());
    // The first 0 picks the faster decompressor, which uses more memory than the small one. As
    // above, n must hold the full capacity again before each call.
    BZ2_bzBuffToBuffDecompress(out.data(), &n, packed.data(), c, 0, 0);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainBzip2Decompress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qbx
