// Carry-less range coder of the PPM compressor.
//
// 32-bit low and range registers; a byte leaves the top of low whenever the
// top bytes of low and low + range agree, or when range falls below 2^15 (then
// range is cut to the next 2^15 boundary above low so that no carry can ever
// reach bytes already written). The encoder starts with low 0 and range
// 0xFFFFFFFF and ends by writing the four bytes of low, most significant
// first. The decoder reads its code register the same way; a read past the
// end of the input sets it to all ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qbx::ppm {

// Raised when the model or coder meets a state the stream cannot represent.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kBot = 1u << 15;

class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}
  RangeEncoder(const RangeEncoder&) = delete;
  RangeEncoder& operator=(const RangeEncoder&) = delete;

  // Codes the interval [cum, cum + freq) of total.
  void Encode(std::uint32_t cum, std::uint32_t freq, std::uint32_t total) {
    range_ /= total;
    if (range_ == 0) throw ModelError("range coder underflow");
    low_ += cum * range_;
    range_ *= freq;
    Normalize();
  }
  // Codes [cum, cum + freq) of 2^shift.
  void EncodeShift(std::uint32_t cum, std::uint32_t freq, int shift) {
    range_ >>= shift;
    low_ += cum * range_;
    range_ *= freq;
    Normalize();
  }
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) break;
        range_ = (0u - low_) & (kBot - 1);
      }
      out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  std::vector<std::uint8_t>& out_;  // coded bytes, appended
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
};

class RangeDecoder {
 public:
  RangeDecoder(const std::uint8_t* in, std::size_t n) : in_(in), n_(n) {
    for (int i = 0; i < 4; ++i) NextByte();
  }
  RangeDecoder(const RangeDecoder&) = delete;
  RangeDecoder& operator=(const RangeDecoder&) = delete;

  // Where the code lies within total; may exceed total - 1 on damaged input.
  std::uint32_t GetThreshold(std::uint32_t total) {
    range_ /= total;
    if (range_ == 0) throw ModelError("range coder underflow");
    return (code_ - low_) / range_;
  }
  std::uint32_t GetThresholdShift(int shift) {
    range_ >>= shift;
    return (code_ - low_) / range_;
  }
  // Removes [cum, cum + freq) after a GetThreshold call.
  void Decode(std::uint32_t cum, std::uint32_t freq) {
    low_ += cum * range_;
    range_ *= freq;
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) break;
        range_ = (0u - low_) & (kBot - 1);
      }
      NextByte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

 private:
  void NextByte() { code_ = pos_ < n_ ? (code_ << 8) | in_[pos_++] : 0xFFFFFFFFu; }

  const std::uint8_t* in_;  // coded bytes (borrowed)
  std::size_t n_;
  std::size_t pos_ = 0;     // next byte to read
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint32_t code_ = 0;
};

}  // namespace qbx::ppm
