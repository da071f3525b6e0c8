// Rows packed into one block read back as the values they were packed from:
// every type, NULLs among values, texts cut at their terminator only.
#include "engine/sql/operators/held_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/values/variant.h"
#include "engine/sql/operators/held_bytes.h"

namespace qbx {
namespace {

struct Sample {
  BaseFieldType type;
  std::string bytes;  // as a record holds them
  bool null;
};

// The bytes a reader of the held value sees: a narrow text up to and with
// its terminator, anything else as it came.
std::string Expected(const Sample& sample) {
  if (sample.type != kBaseChar && sample.type != kBaseString) return sample.bytes;
  const std::size_t end = sample.bytes.find('\0');
  return end == std::string::npos ? sample.bytes : sample.bytes.substr(0, end + 1);
}

const std::vector<Sample> kSamples = {
    {kBaseString, std::string("Brisk\0\0\0\0\0\0\0\0\0\0\0", 16), false},
    {kBaseString, std::string("exactly 8", 9), false},                 // no terminator: kept whole
    {kBaseString, std::string("\xC3\xA9t\xC3\xA9\0junk", 10), false},  // bytes past the end dropped
    {kBaseString, std::string(300, 'x') + std::string(1, '\0'), false},
    {kBaseString, std::string(1, '\0'), false},                        // empty text
    {kBaseChar, std::string("ab\0\0", 4), false},
    {kBaseWideString, std::string("a\0b\0\0\0z\0", 8), false},          // wide: kept whole
    {kBaseInt32, std::string("\x01\x02\x03\x04", 4), false},
    {kBaseInt64, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), false},
    {kBaseFloat, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8), false},
    {kBaseLogical, std::string("\x01\x00", 2), false},
    {kBaseDate, std::string("\x10\x20\x30\x40", 4), false},
    {kBaseBytes, std::string("\0\0\x05\0", 4), false},                 // bytes keep their zeros
    {kBaseString, "", true},
    {kBaseInt32, "", true},
    {kBaseFloat, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), true},  // NULL with bytes
};

// Random rows of the samples, packed into one block each, all read back
// alike through Unpack and through a variant, borrowed and copied.
TEST(HeldRowTest, PackedRowsReadBackAsTheirValues) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, kSamples.size() - 1);
  TQBXHeldBytes bytes;
  std::vector<std::vector<std::size_t>> rows;
  std::vector<const std::uint8_t*> packed;
  std::vector<std::size_t> packed_sizes;
  for (int n = 0; n < 200; ++n) {
    std::vector<std::size_t> row(1 + n % 7);
    std::vector<TQBXHeldValue> values;
    for (std::size_t& sample : row) {
      sample = pick(random);
      const Sample& s = kSamples[sample];
      values.push_back({s.null ? nullptr : reinterpret_cast<const std::uint8_t*>(s.bytes.data()),
                        static_cast<std::int32_t>(s.bytes.size()), s.type});
    }
    const std::size_t size = held_row::PackedSize(values);
    std::uint8_t* block = bytes.Take(size);
    held_row::Pack(values, block);
    rows.push_back(row);
    packed.push_back(block);
    packed_sizes.push_back(size);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto width = static_cast<std::int32_t>(rows[r].size());
    for (std::int32_t slot = 0; slot < width; ++slot) {
      const Sample& sample = kSamples[rows[r][static_cast<std::size_t>(slot)]];
      SCOPED_TRACE("row " + std::to_string(r) + ", slot " + std::to_string(slot));
      const TQBXHeldValue held = held_row::Unpack(packed[r], width, slot);
      EXPECT_EQ(held.type, sample.type);
      ASSERT_EQ(held.data == nullptr, sample.null);
      if (!sample.null) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held.data) % 8, 0u);
        // Every readable byte lies in the block, past the value the row's own.
        EXPECT_LE(held.data + held_row::ReadableBytes(held), packed[r] + packed_sizes[r]);
        EXPECT_GE(held_row::ReadableBytes(held), static_cast<std::size_t>(held.size));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.data), static_cast<std::size_t>(held.size)),
                  Expected(sample));
      }
      for (const bool copy : {false, true}) {
        TQBXVariant value(kBaseInt32);
        value.SetAsInteger(5);  // a value that was there before
        held_row::Assign(held, value, copy);
        EXPECT_EQ(value.DataType(), sample.type);
        ASSERT_EQ(value.IsNull(), sample.null);
        EXPECT_EQ(value.IsBorrowed(), !sample.null && !copy);
        if (!sample.null) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.Data()),
                                static_cast<std::size_t>(value.DataSize())),
                    Expected(sample));
        }
      }
    }
  }
}

// A row packs to the same bytes whatever its memory held before (the room
// held bytes hand out is not cleared): widths whose header leaves padding,
// NULLs, texts of every length.
TEST(HeldRowTest, PackedRowSetsEveryByteOfItsBlock) {
  for (std::size_t width = 1; width <= kSamples.size(); ++width) {
    SCOPED_TRACE(width);
    std::vector<TQBXHeldValue> values;
    for (std::size_t i = 0; i < width; ++i) {
      const Sample& s = kSamples[(i * 5 + width) % kSamples.size()];
      values.push_back({s.null ? nullptr : reinterpret_cast<const std::uint8_t*>(s.bytes.data()),
                        static_cast<std::int32_t>(s.bytes.size()), s.type});
    }
    const std::size_t size = held_row::PackedSize(values);
    std::vector<std::uint8_t> zeros(size, 0x00);
    std::vector<std::uint8_t> ones(size, 0xFF);
    held_row::Pack(values, zeros.data());
    held_row::Pack(values, ones.data());
    EXPECT_EQ(zeros, ones);
  }
}

}  // namespace
}  // namespace qbx
