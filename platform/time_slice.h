// Work cut into slices on the GUI thread: each slice asks whether the next
// piece still fits in the time its tick gave it, and says how far it got.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace platform {

// Answers true when work expected to take `next` would end past the slice's
// time; with `next` zero, whether that time is used up.
using OutOfTime = std::function<bool(std::chrono::steady_clock::duration next)>;

// An OutOfTime that never answers true: the whole work in one call.
inline bool NeverOutOfTime(std::chrono::steady_clock::duration) { return false; }

// What a slice of sliced work came to.
enum class SliceProgress {
  kMore,    // its time ran out; the next slice goes on from there
  kDone,    // the work is finished
  kFailed,  // the work stopped with an error; nothing more is to be done
};

// The longest piece of a slice so far, for asking OutOfTime before the next.
class LongestPiece {
 public:
  // Starts timing a piece.
  void Start() { start_ = std::chrono::steady_clock::now(); }
  // Leaves part of the piece started last out of its time: work within it
  // that is counted apart.
  void LeaveOut(std::chrono::steady_clock::duration part) { start_ += part; }
  // Ends the piece started last; returns the longest so far.
  std::chrono::steady_clock::duration End() {
    longest_ = std::max(longest_, std::chrono::steady_clock::now() - start_);
    return longest_;
  }

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration longest_{0};
};

}  // namespace platform
