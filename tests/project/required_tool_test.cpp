// A missing tool fails the test that needs it, whatever the environment says:
// no test passes by skipping.
#include "tests/support/required_tool.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

// Sets or clears CI for one test and puts back what was there.
class ScopedCi {
 public:
  explicit ScopedCi(const char* value) {
    if (const char* old = std::getenv("CI")) saved_ = old;
    if (value != nullptr) {
      ::setenv("CI", value, 1);
    } else {
      ::unsetenv("CI");
    }
  }
  ~ScopedCi() {
    if (saved_) {
      ::setenv("CI", saved_->c_str(), 1);
    } else {
      ::unsetenv("CI");
    }
  }
  ScopedCi(const ScopedCi&) = delete;
  ScopedCi& operator=(const ScopedCi&) = delete;

 private:
  std::optional<std::string> saved_;
};

void NeedsAMissingTool() { TVN_REQUIRE_TOOL(false, "the tool /nonexistent/tvn_tool"); }
void NeedsAPresentTool() { TVN_REQUIRE_TOOL(true, "the tool /bin/sh"); }

// How many results test_body reported (kept out of the running test).
int ResultsOf(void (*test_body)()) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    test_body();
  }
  return results.size();
}

TEST(RequiredTool, MissingToolFailsWithOrWithoutCi) {
  for (const char* ci : {static_cast<const char*>(nullptr), "", "true"}) {
    ScopedCi scoped(ci);
    EXPECT_FATAL_FAILURE(NeedsAMissingTool(), "/nonexistent/tvn_tool is missing");
  }
}

TEST(RequiredTool, PresentToolRunsTheTestWithOrWithoutCi) {
  for (const char* ci : {static_cast<const char*>(nullptr), "1"}) {
    ScopedCi scoped(ci);
    EXPECT_EQ(ResultsOf(NeedsAPresentTool), 0) << (ci == nullptr ? "unset" : "set");
  }
}

}  // namespace
