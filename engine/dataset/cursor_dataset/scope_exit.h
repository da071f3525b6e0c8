// Runs a step when a scope ends, however it ends: the dataset puts back a
// state, a cursor position or a buffer pointer it borrowed for one call.
#pragma once

#include <utility>

namespace qbx {

template <typename Step>
class ScopeExit {
 public:
  explicit ScopeExit(Step step) : step_(std::move(step)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  // The step must not raise: it runs while an exception may be passing.
  ~ScopeExit() { step_(); }

 private:
  Step step_;
};

}  // namespace qbx
