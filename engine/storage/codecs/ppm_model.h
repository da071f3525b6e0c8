// The PPM context model: order-n contexts with prediction by partial
// matching, binary (one-symbol) contexts with adaptive escape probabilities,
// secondary escape estimation, and model restart when memory runs out.
//
// Encoder and decoder run this same model symbol by symbol; every update here
// is part of the stream format.
//
// Layouts inside the model memory (refs into SubAllocator, little-endian):
//   state, 6 bytes:    0 symbol (uint8), 1 frequency (uint8), 2 successor (uint32 ref)
//   context, 12 bytes: 0 number of states (uint16), 2 sum of frequencies (uint16),
//                      4 states (uint32 ref), 8 suffix context (uint32 ref)
//   A context of one state keeps that state in place at offset 2 (over the
//   sum and the states ref).
//   A successor below UnitsStart points into the text area (raw symbols not
//   yet turned into a context); at or above it, to a context.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/codecs/ppm_range_coder.h"
#include "engine/storage/codecs/ppm_sub_allocator.h"

namespace qbx::ppm {

constexpr int kMaxOrder = 64;

class Model {
 public:
  Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Takes the model memory and starts the model. False when the memory cannot be had.
  // REQUIRES: 1 <= maxOrder <= 16, 1 <= memoryMB <= 256.
  bool Start(int maxOrder, std::uint32_t memoryMB);

  // Codes symbol (0 to 255), or the end of data for -1. Raises ModelError
  // when the model cannot code it.
  void EncodeSymbol(RangeEncoder& rc, int symbol);
  // Decodes one symbol, or -1 at the end of data. Raises ModelError on a
  // state that no encoder could have produced.
  int DecodeSymbol(RangeDecoder& rc);

  // How often the model ran out of memory and started again.
  std::uint32_t RestartCount() const { return restarts_; }

 private:
  struct See {
    std::uint16_t summ;
    std::uint8_t shift;
    std::uint8_t count;
  };

  // Field access in the model memory.
  std::uint8_t Symbol(std::uint32_t s) const { return mem_.At(s)[0]; }
  std::uint8_t Freq(std::uint32_t s) const { return mem_.At(s)[1]; }
  std::uint32_t Successor(std::uint32_t s) const { return mem_.Load32(s + 2); }
  void SetSymbol(std::uint32_t s, unsigned v) { mem_.At(s)[0] = static_cast<std::uint8_t>(v); }
  void SetFreq(std::uint32_t s, unsigned v) { mem_.At(s)[1] = static_cast<std::uint8_t>(v); }
  void SetSuccessor(std::uint32_t s, std::uint32_t v) { mem_.Store32(s + 2, v); }
  unsigned NumStats(std::uint32_t c) const { return mem_.Load16(c); }
  unsigned SummFreq(std::uint32_t c) const { return mem_.Load16(c + 2); }
  std::uint32_t Stats(std::uint32_t c) const { return mem_.Load32(c + 4); }
  std::uint32_t Suffix(std::uint32_t c) const { return mem_.Load32(c + 8); }
  void SetNumStats(std::uint32_t c, unsigned v) { mem_.Store16(c, static_cast<std::uint16_t>(v)); }
  void SetSummFreq(std::uint32_t c, unsigned v) { mem_.Store16(c + 2, static_cast<std::uint16_t>(v)); }
  void SetStats(std::uint32_t c, std::uint32_t v) { mem_.Store32(c + 4, v); }
  void SetSuffix(std::uint32_t c, std::uint32_t v) { mem_.Store32(c + 8, v); }
  static std::uint32_t OneState(std::uint32_t c) { return c + 2; }
  void SwapStates(std::uint32_t a, std::uint32_t b);
  void CopyState(std::uint32_t to, std::uint32_t from);

  void Restart();
  void NewMask();
  bool Masked(unsigned symbol) const { return char_mask_[symbol] == esc_count_; }
  void Mask(unsigned symbol) { char_mask_[symbol] = esc_count_; }
  std::uint16_t& BinaryProbability();
  See& MakeEscFreq(unsigned numMasked, std::uint32_t& escFreq);
  // After an escape: climbs to the nearest suffix context that still holds a
  // symbol not masked yet. False at the root, where none is left.
  bool EscapeToSuffix();
  static void UpdateSee(See& see);
  std::uint32_t FindSymbol(std::uint32_t context, unsigned symbol) const;
  void Update1First();
  void Update1();
  void Update2();
  void UpdateBinary();
  void NextContext();
  void Rescale();
  void UpdateModel();
  std::uint32_t CreateSuccessors(bool skip);

  SubAllocator mem_;
  int max_order_ = 0;
  std::uint32_t restarts_ = 0;
  std::uint32_t min_context_ = 0;   // context the next symbol is coded in
  std::uint32_t max_context_ = 0;   // longest context of the current position
  std::uint32_t found_state_ = 0;   // state of the last symbol coded
  int order_fall_ = 0;
  int run_length_ = 0;
  int init_rl_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  unsigned hi_bits_flag_ = 0;
  unsigned num_masked_ = 0;
  std::uint8_t esc_count_ = 0;      // mask generation: a symbol is masked when its mark equals it
  std::array<std::uint8_t, 256> char_mask_{};
  std::array<std::uint8_t, 256> ns_to_index_{};
  std::array<std::uint8_t, 256> ns_to_bs_index_{};
  std::array<std::uint8_t, 256> hb_to_flag_{};
  std::array<std::array<std::uint16_t, 64>, 128> bin_summ_{};
  std::array<std::array<See, 16>, 25> see_{};
  See dummy_see_{};
};

}  // namespace qbx::ppm
