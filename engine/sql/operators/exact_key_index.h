// Byte strings to the entries they name, in one flat table probed by the
// bytes' hash. A join's inner input looks up every row's key here, and its
// keys are few and repeat: a node-based hash map paid a bucket chain and a
// comparison that mispredicts for each row, while here a probe mostly meets
// its own slot, whose part of the hash settles the question before any bytes
// are compared. The keys' bytes are kept together in one buffer.
//
// DISTINCT and UNION keep a key per result row, many thousands of them in
// no order the table's layout could follow: a probe then mostly misses the
// processor's caches. A slot is therefore 4 bytes, the key's number in its
// low bits (as many as the table has slots, so any number fits) and above
// them as many bits of the key's hash as are left, those its place in the
// table does not already tell: the table of a large result is half the
// size that 8-byte slots made it and stays in a nearer cache, while a
// probe still settles almost every other key by the slot alone. The rest
// of a key sits in kept_, read only on a hash match.
// kept_ is held in chunks that never move: a vector of it, doubled as keys
// came, copied every entry at each step into memory never touched before.
// Find and Add take the hash a caller has already computed, as a new key
// is first looked up, then added.
//
// Thread safety: none; used by the owner's thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

template <typename Entry>
class TQBXExactKeyIndex {
 public:
  // The hash Find and Add take for bytes.
  static std::size_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

  // The entry stored under bytes; null when none is.
  Entry* Find(std::string_view bytes) const { return Find(bytes, HashOf(bytes)); }
  // The same. REQUIRES: hash is HashOf(bytes), or whatever hash every
  // call gives these bytes.
  Entry* Find(std::string_view bytes, std::size_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t tag = TagOf(hash);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t slot = slots_[i];
      if (slot == kFree) return nullptr;
      if ((slot & ~key_mask_) == tag) {
        const Kept& kept = KeptAt((slot & key_mask_) - 1);
        if (SameBytes(kept, bytes)) return kept.entry;
      }
    }
  }

  // Stores entry under bytes. REQUIRES: Find(bytes) is null; entry not null.
  void Add(std::string_view bytes, Entry* entry) { Add(bytes, HashOf(bytes), entry); }
  // The same. REQUIRES: hash as Find's; fewer than 2^32 - 1 keys stored.
  void Add(std::string_view bytes, std::size_t hash, Entry* entry) {
    if ((kept_count_ + 1) * 4 > slots_.size() * 3) Grow();
    if (kept_count_ % kKeptPerChunk == 0) {
      kept_.push_back(std::make_unique_for_overwrite<Kept[]>(kKeptPerChunk));
    }
    KeptAt(kept_count_) = Kept{hash, keys_.size(), bytes.size(), entry};
    keys_.append(bytes);
    Place(hash, static_cast<std::uint32_t>(++kept_count_));
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::size_t kKeptPerChunk = 1024;

  struct Kept {
    std::size_t hash;    // HashOf its bytes, for growing
    std::size_t offset;  // of its bytes in keys_
    std::size_t size;
    Entry* entry;
  };

  Kept& KeptAt(std::size_t n) const { return kept_[n / kKeptPerChunk][n % kKeptPerChunk]; }

  // Bits of the hash the slot's place does not tell (the place takes the
  // low ones), as many as the slot holds above the key's number.
  std::uint32_t TagOf(std::size_t hash) const {
    return static_cast<std::uint32_t>(hash >> 32) & ~key_mask_;
  }

  bool SameBytes(const Kept& kept, std::string_view bytes) const {
    return kept.size == bytes.size() &&
           (bytes.empty() || std::memcmp(keys_.data() + kept.offset, bytes.data(), bytes.size()) == 0);
  }

  void Place(std::size_t hash, std::uint32_t key) {
    std::size_t i = hash & mask_;
    while (slots_[i] != kFree) i = (i + 1) & mask_;
    slots_[i] = TagOf(hash) | key;
  }

  void Grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, kFree);
    mask_ = slots_.size() - 1;
    // A key's number plus one is below the slot count: it fits the bits
    // the place takes from the hash, and the tag gets the rest.
    const int place_bits = std::countr_zero(slots_.size());
    key_mask_ = place_bits >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << place_bits) - 1;
    for (std::size_t n = 0; n < kept_count_; ++n) {
      Place(KeptAt(n).hash, static_cast<std::uint32_t>(n + 1));
    }
  }

  // A power of two of them, at most three quarters used: each a tag
  // (TagOf) above a key's place in kept_ plus one; kFree: a free slot.
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  std::uint32_t key_mask_ = 0;  // the slot's bits of the key's number
  // Every key stored, in the order added, kKeptPerChunk to a chunk.
  std::vector<std::unique_ptr<Kept[]>> kept_;
  std::size_t kept_count_ = 0;
  std::string keys_;         // their bytes
};

}  // namespace qbx
