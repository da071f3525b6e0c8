// A real FTP server for tests: pyftpdlib (python3-pyftpdlib) on 127.0.0.1 and
// a free port, with one user whose home is a folder of the test, writing
// down every command it is sent (PASS without its argument).
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/temporary_folder.h"

namespace tvn::test_support {

inline constexpr const char* kPython = "/usr/bin/python3";

class FtpTestServer {
 public:
  // Starts the server for user and password with its files in
  // folder/"home"; Port() is 0 when it did not start.
  FtpTestServer(const TemporaryFolder& folder, const std::string& user, const std::string& password);
  // Stops the server.
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  int Port() const { return port_; }
  // The user's home folder, where uploads land.
  std::string Home() const;
  // Every command received so far, one a line.
  std::string Commands() const;

 private:
  std::string Log() const;

  const TemporaryFolder& folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace tvn::test_support
