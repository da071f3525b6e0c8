// TQBXKeyPath: a position in a B-tree index, recorded from the root down.
//
// Up to 32 levels, each the page number, the entry number and the entry
// count the page had when the level was recorded; level 0 is the root. A
// path that ends on a leaf entry (found, first, last, seek) has the leaf as
// its last level; a path built while inserting or deleting holds the nodes
// only, its current level then pointing past the last node.
#pragma once

#include <array>
#include <cstdint>

namespace qbx {

class TQBXKeyPath {
 public:
  static constexpr std::int32_t kMaxLevels = 32;

  struct Level {
    std::int32_t page_no = -1;
    std::int32_t entry = 0;
    std::int32_t count = 0;
  };

  void Clear() {
    depth_ = 0;
    current_ = 0;
  }
  // Records a level at the current level and moves below it. Raises the
  // host range error beyond 32 levels.
  void Push(std::int32_t page_no, std::int32_t entry, std::int32_t count);
  void Pop();
  void MoveUp() { --current_; }
  void MoveDown() { ++current_; }
  // The page recorded at the current level. REQUIRES: 0 <= current < 32.
  std::int32_t GetCurrentPage() const { return levels_.at(current_).page_no; }
  bool ContainsPage(std::int32_t page_no) const;
  // -1, 0 or 1 by the first level whose entries differ. Raises 20051 when the
  // depths differ and 20052 when a level's pages differ.
  static int Compare(const TQBXKeyPath& path1, const TQBXKeyPath& path2);
  // Where the entry lies in the index, 0 to 1, taking every subtree as
  // equally full.
  double GetRelativePosition() const;

  std::int32_t GetDepth() const { return depth_; }
  std::int32_t GetCurrentLevel() const { return current_; }
  Level& At(std::int32_t level) { return levels_.at(level); }
  const Level& At(std::int32_t level) const { return levels_.at(level); }
  // The deepest recorded level (the leaf of a path ending on an entry).
  Level& Last() { return levels_.at(depth_ - 1); }
  const Level& Last() const { return levels_.at(depth_ - 1); }

 private:
  std::array<Level, kMaxLevels> levels_{};
  std::int32_t depth_ = 0;    // levels in use
  std::int32_t current_ = 0;  // level the next Push writes
};

}  // namespace qbx
