// A test that needs something outside the build (python3, coreutils, a tool
// built beside the tests) fails when it is missing, on every machine: the
// scripts install each such tool (scripts/deps.sh) and every test target
// builds the tools it runs, so a missing one is a broken set-up, and a skip
// would let a run pass without testing anything.
#pragma once

#include <gtest/gtest.h>

// Ends the calling test (a void function) with a fatal failure unless
// `available` holds. `what` names what is missing ("python3",
// "tvn_server_sim at /build/bin").
#define TVN_REQUIRE_TOOL(available, what)                                          \
  do {                                                                             \
    if (!(available)) {                                                            \
      FAIL() << (what) << " is missing (scripts/deps.sh installs it; the test's "  \
             << "target builds the project's own tools)";                         \
    }                                                                              \
  } while (false)
