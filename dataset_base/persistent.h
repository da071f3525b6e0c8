// The base of every object whose settings can be copied from another of its
// kind (parameter groups, definition lists, parameter lists).
#pragma once

namespace host {

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  // Copies the settings of source when it is of a kind this object knows.
  // Base: nothing.
  virtual void Assign(const TPersistent& source) {}
};

}  // namespace host
