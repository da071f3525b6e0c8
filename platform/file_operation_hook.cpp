// The process-wide file operation hook.
#include "platform/file_operation_hook.h"

#include <atomic>

namespace platform {
namespace {

// Holds the one borrowed hook pointer; the releasing exchange pairs with the acquiring load, so a
// thread that notifies sees the hook's state as it was when installed.
std::atomic<FileOperationHook*> installed_hook{nullptr};

}  // namespace

FileOperationHook* SetFileOperationHook(FileOperationHook* hook) {
  return installed_hook.exchange(hook, std::memory_order_acq_rel);
}

int NotifyFileOperation(const FileOperationEvent& event) {
  FileOperationHook* hook = installed_hook.load(std::memory_order_acquire);
  return hook == nullptr ? 0 : hook->Before(event);
}

}  // namespace platform
