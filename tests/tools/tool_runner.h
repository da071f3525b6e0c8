// Starting the tools from the bin folder and reading their console lines.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/binary_folder.h"
#include "tests/support/temporary_folder.h"

namespace tools_test {

// The folder of the built executables.
inline std::string BinDir() { return tvn::test_support::BinaryFolder().string(); }

// Reads a child's standard output line by line, with time limits.
class LineReader {
 public:
  explicit LineReader(platform::ChildProcess& child) : child_(child) {}

  // The next line without its line feed, or nothing when none came in time.
  std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      Fill();
    }
  }

  // Whatever bytes arrive within the timeout, line feeds included.
  std::string Raw(std::size_t wanted, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.size() < wanted && std::chrono::steady_clock::now() < deadline) Fill();
    std::string bytes = pending_.substr(0, wanted);
    pending_.erase(0, bytes.size());
    return bytes;
  }

 private:
  void Fill() {
    char buffer[4096];
    std::size_t count = child_.ReadStdout(buffer, sizeof buffer);
    if (count == 0) {
      child_.DrainStderr();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return;
    }
    pending_.append(buffer, count);
  }

  platform::ChildProcess& child_;
  std::string pending_;
};

// A console line split at blanks, as the manager's parser splits it.
inline std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens(1);
  for (char c : line) {
    if (c == ' ') {
      tokens.emplace_back();
    } else {
      tokens.back() += c;
    }
  }
  tokens.resize(std::max<std::size_t>(tokens.size(), 16));
  return tokens;
}

}  // namespace tools_test
