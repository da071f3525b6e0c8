// Test inputs shared by the codec and BLOB stream tests: text-like data,
// incompressible bytes and long runs, all reproducible from a seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qbx::testing_data {

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

inline std::vector<std::uint8_t> RepetitiveBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>("abcabcabd"[i % 9]);
  return v;
}

// Words drawn from a small vocabulary with numbers between them: compresses
// like ordinary text.
inline std::vector<std::uint8_t> TextBytes(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"player", "killed", "the",    "server", "match",
                                       "team",   "score",  "weekly", "ban",    "warning",
                                       "chat",   "Game",   "message:", "joined", "left"};
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v;
  v.reserve(n + 16);
  while (v.size() < n) {
    std::string w = kWords[rng() % 15];
    if (rng() % 7 == 0) w += std::to_string(rng() % 1000);
    w += (rng() % 11 == 0) ? '\n' : ' ';
    v.insert(v.end(), w.begin(), w.end());
  }
  v.resize(n);
  return v;
}

}  // namespace qbx::testing_data
