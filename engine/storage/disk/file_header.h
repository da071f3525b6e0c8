// The file header of a disk database and where the parts of the file lie.
// Offers the header image with named fields, the file-layout figures and the
// test of whether a header's fields can belong to a real database.
//
// File layout (H = offset of the database in its file, 0 for a database
// file of its own; all integers little-endian):
//
//   offset            size          content
//   H                 294           file header (below)
//   H + 294           2             uint16 lock-byte count N, always 2
//   H + 296           N             lock bytes: never read or written
//   H + 296 + N       count x size  the pages, page 0 first
//   ...               k x size      pages grown ahead, not yet counted
//
// The header's page count is the database's size; the file may go on for
// pages grown ahead of it (zeros, or what an undone write left there),
// which nothing reads until a later count claims them.
//
// A page of an encrypted file whose mode byte has kPageVectorsFlag set ends
// in the kPageVectorSize bytes of the vector its last write drew, in clear;
// the page the engine sees is that much shorter (GetUsablePageSize).
//
// The lock bytes State and Tables are bytes 296 and 297 from the start of
// the file whatever H is: processes lock them, nobody writes them.
//
// File header:
//
//   offset  size  field
//   0       4     signature "QBS2"
//   4       2     uint16 header size, 294
//   6       8     double format version: 4.3 (4.2: index keys at full width)
//   14      2     uint16 page size (page header included)
//   16      2     uint16 extent page count
//   18      4     int32 page count
//   22      4     int32 state counter, raised by every commit
//   26      256   key check bytes (enciphered), zero when not encrypted
//   282     4     uint32 CRC-32 of the key check bytes before enciphering
//   286     1     cipher algorithm, 0 = not encrypted
//   287     1     cipher mode in bits 0-6; bit 7 (kPageVectorsFlag): every
//                 page ends in its own write vector
//   288     1     password flag
//   289     5     reserved, zero
//
// Bytes 26 to 293 are the crypto block, stored here and filled by the cipher.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qbx {

class TQBXFileHeader {
 public:
  static constexpr std::int32_t kSize = 294;
  static constexpr std::int32_t kSignatureOffset = 0;
  static constexpr std::int32_t kSignatureSize = 4;
  static constexpr std::int32_t kHeaderSizeOffset = 4;
  static constexpr std::int32_t kVersionOffset = 6;
  static constexpr std::int32_t kPageSizeOffset = 14;
  static constexpr std::int32_t kExtentPageCountOffset = 16;
  static constexpr std::int32_t kPageCountOffset = 18;
  static constexpr std::int32_t kStateCounterOffset = 22;
  static constexpr std::int32_t kCryptoBlockOffset = 26;
  static constexpr std::int32_t kCryptoBlockSize = 268;
  static constexpr std::int32_t kKeyCheckCRCOffset = 282;
  static constexpr std::int32_t kCipherAlgorithmOffset = 286;
  static constexpr std::int32_t kCipherModeOffset = 287;
  static constexpr std::int32_t kPasswordFlagOffset = 288;
  static constexpr std::uint8_t kPageVectorsFlag = 0x80;
  static constexpr std::int32_t kPageVectorSize = 16;

  static constexpr char kSignature[] = "QBS2";
  // The version new files are written with. From 4.3 on, new indexes store
  // their leaf keys narrowed (btree_page.h); a 4.2 file keeps every key at
  // full width, whatever this engine adds to it.
  static constexpr double kVersion = 4.3;
  static constexpr double kNarrowIndexKeysVersion = 4.3;
  static constexpr double kMinVersion = 1.299999;
  // Versions are doubles written by other tools too: compare with a margin.
  static constexpr double kVersionTolerance = 0.000001;
  static constexpr double kMaxVersion = 100.00001;

  // After the header: the lock-byte count and the lock bytes.
  static constexpr std::int32_t kLockByteCountSize = 2;
  static constexpr std::uint16_t kLockByteCount = 2;
  // Bytes from H to page 0 in a file this engine writes: 298.
  static constexpr std::int32_t kPrefixSize = kSize + kLockByteCountSize + kLockByteCount;
  // The State and Tables lock bytes, counted from the start of the file.
  static constexpr std::int64_t kStateLockByte = kSize + kLockByteCountSize;
  static constexpr std::int64_t kTablesLockByte = kStateLockByte + 1;

  // Database options the header may carry.
  static constexpr std::int32_t kMinPageSize = 128;
  static constexpr std::int32_t kMinExtentPageCount = 4;

  TQBXFileHeader() { Reset(); }

  // Signature, header size 294, version kVersion, everything else zero.
  void Reset();

  std::uint8_t* Bytes() { return bytes_.data(); }
  const std::uint8_t* Bytes() const { return bytes_.data(); }

  std::string GetSignature() const;
  bool HasSignature() const;
  std::uint16_t GetHeaderSize() const { return GetUInt16(kHeaderSizeOffset); }
  double GetVersion() const;
  // Whether the file's new indexes narrow their keys (its version is 4.3 or
  // later).
  bool StoresNarrowIndexKeys() const { return GetVersion() > kNarrowIndexKeysVersion - kVersionTolerance; }
  void SetVersion(double version);
  std::uint16_t GetPageSize() const { return GetUInt16(kPageSizeOffset); }
  void SetPageSize(std::uint16_t size) { SetUInt16(kPageSizeOffset, size); }
  std::uint16_t GetExtentPageCount() const { return GetUInt16(kExtentPageCountOffset); }
  void SetExtentPageCount(std::uint16_t count) { SetUInt16(kExtentPageCountOffset, count); }
  std::int32_t GetPageCount() const { return GetInt32(kPageCountOffset); }
  void SetPageCount(std::int32_t count) { SetInt32(kPageCountOffset, count); }
  std::int32_t GetStateCounter() const { return GetInt32(kStateCounterOffset); }
  void SetStateCounter(std::int32_t counter) { SetInt32(kStateCounterOffset, counter); }
  std::uint8_t GetCipherAlgorithm() const { return bytes_[kCipherAlgorithmOffset]; }
  std::uint8_t GetCipherMode() const {
    return bytes_[kCipherModeOffset] & static_cast<std::uint8_t>(~kPageVectorsFlag);
  }
  // Whether every page ends in its own write vector: an encrypted file
  // made since pages had room for one. Files made before keep a vector per
  // page number, and a build that predates the flag refuses the mode byte.
  bool HasPageVectors() const;
  // Marks a new encrypted file's pages as carrying their write vectors.
  // REQUIRES: the crypto block was written.
  void SetPageVectors() { bytes_[kCipherModeOffset] |= kPageVectorsFlag; }
  // The bytes of a page the engine lays out: the page size less the write
  // vector where pages carry one.
  std::int32_t GetUsablePageSize() const;
  std::uint8_t GetPasswordFlag() const { return bytes_[kPasswordFlagOffset]; }
  // The kCryptoBlockSize bytes of the key check block.
  std::uint8_t* CryptoBlock() { return bytes_.data() + kCryptoBlockOffset; }
  const std::uint8_t* CryptoBlock() const { return bytes_.data() + kCryptoBlockOffset; }

  // Whether the version lies in the range a file opens with.
  static bool IsVersionAccepted(double version);
  // Whether every field that sizes the file can be right: signature,
  // version, header size, page size, an extent count that divides a bitmap
  // page's bits, and at least the three free-space pages.
  bool LooksValid() const;

 private:
  std::uint16_t GetUInt16(std::int32_t offset) const;
  void SetUInt16(std::int32_t offset, std::uint16_t value);
  std::int32_t GetInt32(std::int32_t offset) const;
  void SetInt32(std::int32_t offset, std::int32_t value);

  std::array<std::uint8_t, kSize> bytes_;  // the header as stored
};

// The bytes of a page of page_size the engine lays out.
std::int32_t UsablePageSize(std::int32_t page_size, bool page_vectors);

// The size of a page's header on every page but B-tree pages; the page's
// data follows it.
inline constexpr std::int32_t kDiskPageHeaderSize = 40;

// Whether extent page count e can lay out the free-space bitmaps of pages of
// usable_page_size bytes: at least 4 and a divisor of the bits of one
// bitmap page.
bool IsExtentPageCountUsable(std::int32_t usable_page_size, std::int32_t extent_page_count);

}  // namespace qbx
