// TQBXKeyOrderPrefix: the leading columns of a key layout packed into one
// unsigned 64-bit number whose order is the keys' order over those columns,
// so that a batch of records is sorted by comparing numbers rather than by
// a typed comparison of key parts per step.
//
// Per column, most significant bits first:
//
//   bits    content
//   1       0 NULL, 1 a value (NULL sorts first, two NULLs are equal)
//   width   the value as an unsigned number: signed types with their sign
//           bit flipped, a boolean as one bit, zero for NULL
//
// A descending column has its bits inverted (NULL then last). Only columns
// whose order is their integer value take part (integers, dates, times,
// booleans); the prefix ends at the first other column or the first that
// does not fit in the bits left. Texts (collation) and floating values
// (NaN, -0) are compared by TQBXBTreeKeyRef.
//
// Invariant: Of(a) < Of(b) implies a sorts before b; Of(a) == Of(b) means
// equal leading columns, and equal keys when Whole().
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXBTreeKeyRef;

class TQBXKeyOrderPrefix {
 public:
  // The prefix of keys' compared columns.
  explicit TQBXKeyOrderPrefix(const TQBXBTreeKeyRef& keys);

  // Whether no column takes part: every prefix is 0.
  bool Empty() const { return columns_.empty(); }
  // Whether every compared column takes part.
  bool Whole() const { return whole_; }
  // The prefix of the key of record, a record buffer of the layout's table.
  std::uint64_t OfRecord(const std::uint8_t* record) const;

 private:
  struct Column {
    std::int32_t data_offset;  // of the field in the record buffer
    std::int32_t field_no;     // its NULL bit
    std::uint8_t bytes;        // of the value in the record
    std::uint8_t width;        // bits of the value in the prefix
    std::uint8_t shift;        // of the column's lowest bit in the prefix
    bool is_signed;            // the value's top bit is its sign
    bool boolean;              // a logical: any nonzero value is true
    bool descending;
  };

  std::vector<Column> columns_;  // the leading columns that take part
  bool whole_ = false;
};

}  // namespace qbx
