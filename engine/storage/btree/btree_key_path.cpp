// Key path recording, comparison and relative position.
#include "engine/storage/btree/btree_key_path.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"

namespace qbx {

void TQBXKeyPath::Push(std::int32_t page_no, std::int32_t entry, std::int32_t count) {
  if (current_ < 0 || current_ >= kMaxLevels || depth_ >= kMaxLevels) throw ERangeError();
  levels_[current_] = Level{page_no, entry, count};
  ++current_;
  ++depth_;
}

void TQBXKeyPath::Pop() {
  if (depth_ <= 0 || current_ <= 0) throw ERangeError();
  --current_;
  --depth_;
}

bool TQBXKeyPath::ContainsPage(std::int32_t page_no) const {
  for (std::int32_t level = 0; level < depth_; ++level) {
    if (levels_[level].page_no == page_no) return true;
  }
  return false;
}

int TQBXKeyPath::Compare(const TQBXKeyPath& path1, const TQBXKeyPath& path2) {
  if (path1.depth_ != path2.depth_) throw EQBXException::Create(20051, "Invalid index key path");
  // Both paths descend from the same root, so their pages agree down to the
  // level where the entries part; below it they lie in different subtrees
  // and their pages naturally differ.
  for (std::int32_t level = 0; level < path1.depth_; ++level) {
    const Level& a = path1.levels_[level];
    const Level& b = path2.levels_[level];
    if (a.page_no != b.page_no) throw EQBXException::Create(20052, "Invalid index key path");
    if (a.entry != b.entry) return a.entry < b.entry ? -1 : 1;
  }
  return 0;
}

double TQBXKeyPath::GetRelativePosition() const {
  std::int64_t scale = 1;
  std::int64_t position = 0;
  for (std::int32_t level = depth_ - 1; level >= 0; --level) {
    position += static_cast<std::int64_t>(levels_[level].entry) * scale;
    scale *= levels_[level].count;
  }
  if (scale <= 0) return 0.0;
  return static_cast<double>(position) / static_cast<double>(scale);
}

}  // namespace qbx
