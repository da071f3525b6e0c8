// A test that needs something outside the build (python3, coreutils, a tool
// built beside the tests) skips on a machine that lacks it, but fails when
// the environment variable CI is set: the scripts install every such tool
// there (scripts/deps.sh), so a missing one is a broken set-up, and a skip
// would let the run pass without testing anything.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace tvn_testing {

// True when the environment variable CI is set to a non-empty value.
inline bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace tvn_testing

// Ends the calling test (a void function) unless `available` holds: a skip
// on a developer's machine, a fatal failure under CI. `what` names what is
// missing ("python3", "tvn_server_sim at /build/bin").
#define TVN_REQUIRE_TOOL(available, what)                                              \
  do {                                                                                 \
    if (!(available)) {                                                                \
      if (::tvn_testing::RunningUnderCi()) {                                           \
        FAIL() << (what) << " is missing (CI is set: a missing tool fails the test)"; \
      } else {                                                                         \
        GTEST_SKIP() << (what) << " is missing";                                       \
      }                                                                                \
    }                                                                                  \
  } while (false)
