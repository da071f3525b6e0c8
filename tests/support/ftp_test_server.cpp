// The pyftpdlib server of the FTP tests.
#include "tests/support/ftp_test_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tvn::test_support {
namespace {

// argv: home folder, user, password, command log. Prints the port.
const char kServerScript[] = R"(import logging, sys
logging.basicConfig(level=logging.WARNING)
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
home, user, password, log = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
class Handler(FTPHandler):
    auth_failed_timeout = 0.1
    def pre_process_command(self, line, cmd, arg):
        with open(log, "a") as f:
            f.write(cmd + ("" if cmd == "PASS" else " " + arg) + "\n")
        return super().pre_process_command(line, cmd, arg)
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=0.2)
)";

}  // namespace

// For a file that cannot be opened nothing is copied into the string stream, which gives the empty
// result. Binary mode keeps the bytes as they are.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

FtpTestServer::FtpTestServer(const TemporaryFolder& folder, const std::string& user,
                             const std::string& password)
    : folder_(folder) {
  // The unnamed stream closes at the end of this statement, so the script is completely written
  // before the child starts Python on it.
  std::ofstream(folder.File("ftp_server.py")) << kServerScript;
  std::filesystem::create_directory(Home());
  int out[2];
  // Returning here leaves pid_ at -1 and port_ at 0, so the destructor has nothing to stop.
  if (::pipe(out) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // These strings must live until execl has taken their pointers. Their order there is the one
    // the script unpacks from sys.argv.
    const std::string script = folder.File("ftp_server.py"), home = Home(), log = Log();
    ::execl(kPython, kPython, script.c_str(), home.c_str(), user.c_str(), password.c_str(), log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The read blocks until the script prints its port, which it does only after binding the socket.
  // If the child ends without printing, the pipe closes, the line stays empty and the port is 0.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  port_ = line.empty() ? 0 : std::stoi(line);
}

FtpTestServer::~FtpTestServer() {
  // The check matters because kill with -1 would signal every process this one may signal. Waiting
  // afterwards reaps the child.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// The folder is held by reference, so it must outlive the server.
std::string FtpTestServer::Home() const { return folder_.File("home"); }

std::string FtpTestServer::Commands() const { return ReadWholeFile(Log()); }

std::string FtpTestServer::Log() const { return folder_.File("ftp_commands.log"); }

}  // namespace tvn::test_support
