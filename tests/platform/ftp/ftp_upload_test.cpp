// The upload against a real FTP server on 127.0.0.1 (pyftpdlib), which
// writes down every command it is sent.
#include "platform/ftp/ftp_upload.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ftp_test_server.h"
#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

using tvn::test_support::FtpTestServer;
using tvn::test_support::kPython;
using tvn::test_support::TemporaryFolder;

std::string ReadFile(const std::string& path) { return tvn::test_support::ReadWholeFile(path); }

// The one login the test server is started with. The tests also search for these words in the
// command log and in error texts.
constexpr const char* kUser = "reports";
constexpr const char* kPassword = "s3cret-Pa55";

// Gives each test its own folder, running server and local file, so the command log a test reads
// holds only what that test sent.
class FtpUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVN_REQUIRE_TOOL(access(kPython, X_OK) == 0, kPython);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a port of
    // 0.
    ASSERT_GT(server_.Port(), 0) << "the FTP server did not start (python3-pyftpdlib)";
    // Every byte value, CR LF among them, which a text-mode transfer would change.
    for (int round = 0; round < 64; ++round) {
      // 64 rounds of 256 values make 16384 bytes.
      for (int b = 0; b < 256; ++b) bytes_ += static_cast<char>(b);
    }
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before an upload opens it.
    std::ofstream(folder_.File("TopPlayer.1.jpg"), std::ios::binary) << bytes_;
  }

  // Settings that should succeed as they stand; a test changes just the field it is about. Only
  // the name on the server varies here, the local file stays the same.
  FtpUploadSettings Settings(const std::string& host_file_name = "TopPlayer.1.jpg") const {
    FtpUploadSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server_.Port();
    settings.host_file_name = host_file_name;
    settings.local_file = folder_.File("TopPlayer.1.jpg");
    settings.user = kUser;
    settings.password = kPassword;
    settings.timeout_seconds = 10;
    return settings;
  }

  // Declared before server_, whose initializer uses it. Members are destroyed in reverse order, so
  // the server goes before its folder does.
  TemporaryFolder folder_{"tvn-ftp"};
  FtpTestServer server_{folder_, kUser, kPassword};
  std::string bytes_;
};

// A TCP socket bound to a free port of 127.0.0.1.
struct LoopbackSocket {
  // -1 means no socket is held.
  int fd = -1;
  // Stays 0 when bind or getsockname fails, which is why the tests assert a port above 0 before
  // using it.
  int port = 0;
  LoopbackSocket() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which asks the kernel to choose a free one; getsockname then
    // reads back which it chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  ~LoopbackSocket() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    // Makes a second Close, such as the destructor's after an explicit one, do nothing. Otherwise
    // it could close an unrelated descriptor that had been given the same number.
    fd = -1;
  }
};

double SecondsOf(const std::function<void()>& work) {
  // The steady clock is not moved by changes to the system time, so the limits checked against
  // this result hold.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(FtpUploadTest, UploadsTheBytesInBinaryOverAnActiveConnection) {
  std::string error;
  ASSERT_TRUE(FtpUpload(Settings(), &error)) << error;
  EXPECT_EQ(ReadFile(server_.Home() + "/TopPlayer.1.jpg"), bytes_);
  const std::string commands = server_.Commands();
  // The log shows PASS without its argument, so this proves the order of the two commands; that
  // the password was right follows from the upload's success.
  EXPECT_NE(commands.find("USER reports\nPASS\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("TYPE I\n"), std::string::npos) << commands;
  // PORT carries the four address bytes and then two numbers for the port. The port differs from
  // run to run, so the match stops after the address.
  EXPECT_NE(commands.find("PORT 127,0,0,1,"), std::string::npos) << commands;
  EXPECT_NE(commands.find("STOR TopPlayer.1.jpg\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("QUIT"), std::string::npos) << commands;
  // No change of directory, no passive mode, and no attempt at the extended EPRT before PORT.
  for (const char* absent : {"CWD", "PASV", "EPSV", "EPRT"}) {
    EXPECT_EQ(commands.find(absent), std::string::npos) << absent << " in\n" << commands;
  }
}

TEST_F(FtpUploadTest, HostFileNameGoesWholeIntoStor) {
  std::string error;
  // In a URL, % would begin an escape and # would cut the name short. The file must arrive under
  // exactly this name, with neither meaning applied.
  ASSERT_TRUE(FtpUpload(Settings("Top Player 100% #1.jpg"), &error)) << error;
  EXPECT_EQ(ReadFile(server_.Home() + "/Top Player 100% #1.jpg"), bytes_);
}

TEST_F(FtpUploadTest, ControlCharactersInTheNameSendNothing) {
  // Sent as it is, the first name would end the STOR line at CR LF, and the server would take the
  // rest as a DELE command of its own.
  for (const char* name : {"a.jpg\r\nDELE TopPlayer.1.jpg", "a.jpg\nQUIT", "tab\there.jpg"}) {
    std::string error;
    EXPECT_FALSE(FtpUpload(Settings(name), &error));
    EXPECT_NE(error.find("the host file name holds control characters"), std::string::npos) << error;
  }
  EXPECT_EQ(server_.Commands(), "") << "no connection was made";
}

TEST_F(FtpUploadTest, RefusedLoginComesBackQuicklyWithoutThePassword) {
  FtpUploadSettings settings = Settings();
  settings.password = "wrong-Pa55";
  std::string error;
  const double seconds = SecondsOf([&] { EXPECT_FALSE(FtpUpload(settings, &error)); });
  // Half the 10 second time-out in Settings, so the refusal itself must have ended the call, not
  // the waiting.
  EXPECT_LT(seconds, 5);
  EXPECT_NE(error.find("FTP upload of"), std::string::npos) << error;
  // 530 is the FTP reply for a login that was not accepted.
  EXPECT_NE(error.find("530"), std::string::npos) << error;
  EXPECT_EQ(error.find("wrong-Pa55"), std::string::npos) << error;
  EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
}

TEST_F(FtpUploadTest, UnreachableHostComesBackQuickly) {
  // A port nobody listens on: bind one, then free it.
  LoopbackSocket probe;
  ASSERT_GT(probe.port, 0);
  // Only the number is kept. With the socket closed, a connection to that port is refused at once
  // instead of waiting for the time-out.
  probe.Close();
  FtpUploadSettings settings = Settings();
  settings.port = probe.port;
  std::string error;
  const double seconds = SecondsOf([&] { EXPECT_FALSE(FtpUpload(settings, &error)); });
  EXPECT_LT(seconds, 5);
  EXPECT_NE(error.find("connect"), std::string::npos) << error;
}


// Slices that each end after one move of the transfer, a moment apart like
// the scheduler's ticks; the progress of the last and how many there were.
struct SlicedUpload {
  SliceProgress progress = SliceProgress::kMore;
  int slices = 0;
};
SlicedUpload UploadInSlices(const FtpUploadSettings& settings, std::string* error) {
  SlicedUpload result;
  // A null run means the start itself failed: the result is then kFailed with 0 slices, and error
  // holds what Start reported.
  std::unique_ptr<FtpUploadRun> run = FtpUploadRun::Start(settings, error);
  if (!run) {
    result.progress = SliceProgress::kFailed;
    return result;
  }
  // There is no deadline here: the loop relies on the run to end as done or failed, by its own
  // time-out if need be.
  while (result.progress == SliceProgress::kMore) {
    ++result.slices;
    result.progress = run->Continue([](std::chrono::steady_clock::duration) { return true; }, error);
    if (result.progress == SliceProgress::kMore) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result;
}

TEST_F(FtpUploadTest, AnUploadInSlicesSendsTheSameCommandsAndBytes) {
  std::string error;
  const SlicedUpload upload = UploadInSlices(Settings(), &error);
  ASSERT_EQ(upload.progress, SliceProgress::kDone) << error;
  EXPECT_GT(upload.slices, 1) << "the log-in alone waits for the server's answers";
  EXPECT_EQ(ReadFile(server_.Home() + "/TopPlayer.1.jpg"), bytes_);
  const std::string commands = server_.Commands();
  for (const char* sent : {"USER reports\nPASS\n", "TYPE I\n", "PORT 127,0,0,1,", "STOR TopPlayer.1.jpg\n", "QUIT"}) {
    EXPECT_NE(commands.find(sent), std::string::npos) << sent << " missing from\n" << commands;
  }
}

TEST_F(FtpUploadTest, SilentServerEndsAtTheTimeOutWholeOrInSlices) {
  // Connections queue up on a listening socket nobody accepts: no greeting ever comes.
  LoopbackSocket silent;
  ASSERT_GT(silent.port, 0);
  // The kernel completes the connection for a listening socket by itself, so connecting succeeds
  // and the wait is for the greeting.
  ASSERT_EQ(::listen(silent.fd, 4), 0);
  FtpUploadSettings settings = Settings();
  settings.port = silent.port;
  settings.timeout_seconds = 1;
  std::string error;
  const double seconds = SecondsOf([&] { EXPECT_FALSE(FtpUpload(settings, &error)); });
  // Leaves slack above the 1 second time-out for a busy machine.
  EXPECT_LT(seconds, 4);
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;

  // Emptied so that the "timed out" found below must come from the sliced run and not from the
  // whole one before it.
  error.clear();
  const SlicedUpload upload = UploadInSlices(settings, &error);
  EXPECT_EQ(upload.progress, SliceProgress::kFailed);
  // With about a millisecond between slices, one second has room for hundreds; a slice that
  // blocked until the time-out would give only one or so.
  EXPECT_GT(upload.slices, 10) << "each slice came back while the server kept silent";
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST_F(FtpUploadTest, BadSettingsAreRefusedWithTheirCause) {
  struct Case {
    std::string host;
    std::string local_file;
    const char* cause;
  };
  const Case cases[] = {
      {"user@127.0.0.1", "", "the host name is not a plain host name"},
      {"127.0.0.1/x", "", "the host name is not a plain host name"},
      {"", "", "the host name is not a plain host name"},
      {"127.0.0.1", "/nonexistent/TopPlayer.1.jpg", "cannot open the local file: No such file"},
  };
  for (const Case& c : cases) {
    FtpUploadSettings settings = Settings();
    settings.host = c.host;
    // An empty local_file in a row means the fixture's own file is kept, so that only the host is
    // wrong there.
    if (!c.local_file.empty()) settings.local_file = c.local_file;
    std::string error;
    EXPECT_FALSE(FtpUpload(settings, &error));
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace platform
