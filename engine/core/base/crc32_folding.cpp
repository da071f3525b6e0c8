// Carry-less folding of the reflected CRC-32 (polynomial 0xEDB88320).
//
// In the reflected bit order a 128-bit lane holds 128 coefficients of the
// message polynomial; multiplying its two 64-bit halves by x^(d+32) and
// x^(d-32) modulo P (the constants below, for a distance of d bits) moves
// its value d bits further on, where it is added (xor) to the lane found
// there. Four lanes side by side fold 512 bits per step; at the end the
// lanes fold into one, whose 16 bytes have the value of everything folded.
#include "engine/core/base/crc32_folding.h"

#include <immintrin.h>

namespace qbx {
namespace {

// x^(512+32) mod P and x^(512-32) mod P, bit-reflected: four lanes apart.
constexpr std::uint64_t kFold512Low = 0x154442bd4;
constexpr std::uint64_t kFold512High = 0x1c6e41596;
// x^(128+32) mod P and x^(128-32) mod P, bit-reflected: one lane apart.
constexpr std::uint64_t kFold128Low = 0x1751997d0;
constexpr std::uint64_t kFold128High = 0x0ccaa009e;
constexpr std::size_t kLane = 16;
constexpr std::size_t kStep = 4 * kLane;

__attribute__((target("pclmul,sse2"))) inline __m128i FoldLane(__m128i lane, __m128i constants,
                                                               __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i LoadLane(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

}  // namespace

bool CarrylessFoldingAvailable() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return available;
}

__attribute__((target("pclmul,sse2"))) std::size_t FoldBlockCRC32(std::uint32_t crc,
                                                                  const std::uint8_t* buffer,
                                                                  std::size_t count,
                                                                  std::uint8_t remainder[16]) {
  if (count < kStep) return 0;
  // The register enters as a change of the first four bytes.
  __m128i lane0 = _mm_xor_si128(LoadLane(buffer), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i lane1 = LoadLane(buffer + kLane);
  __m128i lane2 = LoadLane(buffer + 2 * kLane);
  __m128i lane3 = LoadLane(buffer + 3 * kLane);
  std::size_t done = kStep;
  const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(kFold512High),
                                         static_cast<long long>(kFold512Low));
  for (; count - done >= kStep; done += kStep) {
    lane0 = FoldLane(lane0, fold512, LoadLane(buffer + done));
    lane1 = FoldLane(lane1, fold512, LoadLane(buffer + done + kLane));
    lane2 = FoldLane(lane2, fold512, LoadLane(buffer + done + 2 * kLane));
    lane3 = FoldLane(lane3, fold512, LoadLane(buffer + done + 3 * kLane));
  }
  const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(kFold128High),
                                         static_cast<long long>(kFold128Low));
  __m128i lane = FoldLane(lane0, fold128, lane1);
  lane = FoldLane(lane, fold128, lane2);
  lane = FoldLane(lane, fold128, lane3);
  for (; count - done >= kLane; done += kLane) {
    lane = FoldLane(lane, fold128, LoadLane(buffer + done));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), lane);
  return done;
}

}  // namespace qbx
