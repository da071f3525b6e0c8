// A private folder for a test's files, removed with everything in it when the
// test ends: the shared temporary folder under the name the disk tests use.
#pragma once

#include <string>

#include "tests/support/temporary_folder.h"

namespace qbx::test {

class ScratchFolder : public tvn::test_support::TemporaryFolder {
 public:
  ScratchFolder() : TemporaryFolder("qbx_test") {}

  std::string path() const { return Text(); }
};

}  // namespace qbx::test
