// Holds an engine object's re-entrant lock (its Lock/Unlock pair: a table
// object, a database object) for the span of a scope.
#pragma once

namespace qbx {

template <typename Lockable>
class TQBXLockScope {
 public:
  explicit TQBXLockScope(Lockable& object) : object_(object) { object_.Lock(); }
  ~TQBXLockScope() { object_.Unlock(); }
  TQBXLockScope(const TQBXLockScope&) = delete;
  TQBXLockScope& operator=(const TQBXLockScope&) = delete;

 private:
  Lockable& object_;  // borrowed; outlives the scope
};

}  // namespace qbx
