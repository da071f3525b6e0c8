// The server process over platform::ChildProcess.
#include "app/console/server_process.h"

namespace app {

namespace {

// Adapts platform::ChildProcess to the ServerProcess interface by forwarding each call unchanged,
// so results, error texts and the write budget pass straight through.
class ChildServerProcess : public ServerProcess {
 public:
  bool Start(const std::vector<std::string>& argv, std::string* error) override {
    return child_.Start(argv, error);
  }
  bool IsRunning() override { return child_.IsRunning(); }
  std::size_t ReadStdout(char* buffer, std::size_t max) override {
    return child_.ReadStdout(buffer, max);
  }
  void DrainStderr() override { child_.DrainStderr(); }
  platform::WriteStatus WriteStdin(std::string_view text,
                                   std::chrono::milliseconds budget) override {
    return child_.WriteStdin(text, budget);
  }
  void Terminate() override { child_.Terminate(); }

 private:
  platform::ChildProcess child_;
};

}  // namespace

// The caller owns the result. ServerHost calls this when its constructor gets a null process;
// nothing runs until Start is called.
std::unique_ptr<ServerProcess> MakeChildServerProcess() {
  return std::make_unique<ChildServerProcess>();
}

}  // namespace app
