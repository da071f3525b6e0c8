// The FTP upload on libcurl's multi interface: the easy handle carries the
// upload, the multi handle moves it on without blocking.
#include "platform/ftp/ftp_upload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// Sends one local file to an FTP server in slices. Start checks the settings, opens the file and
// sets up the curl handles; Continue then drives the transfer until it ends or the caller's time
// is up. The state of an upload lives in one Transfer, which is dropped on success and on failure,
// so a finished run cannot be continued. FtpUpload runs the same two steps in one call.
constexpr long kMaximumTimeoutSeconds = 3600;
// The longest wait for the network in one go: a slice asks whether this much
// more fits before it waits.
constexpr std::chrono::milliseconds kNetworkWait{5};

bool HasControlCharacter(const std::string& text) {
  // Read as unsigned, bytes above 0x7F, as in UTF-8 names, are not mistaken for negative values
  // below 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A host is a name or an address: no blanks, no user part, path or port.
bool IsPlainHost(const std::string& host) {
  if (host.empty() || HasControlCharacter(host)) return false;
  // These characters would let the host change the meaning of the URL built in Start. The colon
  // also rules out IPv6 literals.
  return host.find_first_of(" /\\@?#:[]%") == std::string::npos;
}

void InitialiseCurlOnce() {
  // Global set-up must not run in two threads at once, and uploads may start on several.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Used in error texts, so it leaves out the user name and password.
std::string Target(const FtpUploadSettings& settings) {
  return settings.host + ":" + std::to_string(settings.port) + "/" + settings.host_file_name;
}

// What the settings do not allow; empty when they are fine.
std::string RefusedSettings(const FtpUploadSettings& settings) {
  if (!IsPlainHost(settings.host)) return "the host name is not a plain host name";
  if (settings.port < 1 || settings.port > 65535) return "the port is outside 1 to 65535";
  if (settings.host_file_name.empty()) return "the host file name is empty";
  if (HasControlCharacter(settings.host_file_name)) return "the host file name holds control characters";
  if (HasControlCharacter(settings.user) || HasControlCharacter(settings.password)) {
    return "the user name or password holds control characters";
  }
  return {};
}

}  // namespace

struct FtpUploadRun::Transfer {
  // The easy handle leaves the multi handle before either is cleaned up. This body runs before the
  // members are destroyed, so the file, URL and error buffer outlive the handles that point to
  // them.
  ~Transfer() {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  FtpUploadSettings settings;
  std::unique_ptr<std::FILE, FileCloser> file;
  CURL* easy = nullptr;    // the upload
  CURLM* multi = nullptr;  // moves easy on
  std::string url;         // curl keeps a pointer to it
  char curl_error[CURL_ERROR_SIZE] = {};
};

FtpUploadRun::FtpUploadRun(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

FtpUploadRun::~FtpUploadRun() = default;

std::unique_ptr<FtpUploadRun> FtpUploadRun::Start(const FtpUploadSettings& settings, std::string* error) {
  auto fail = [&](const std::string& cause) {
    *error = "FTP upload of \"" + settings.local_file + "\" to " + Target(settings) + " failed: " + cause;
    return nullptr;
  };
  const std::string refused = RefusedSettings(settings);
  if (!refused.empty()) return fail(refused);
  auto transfer = std::make_unique<Transfer>();
  transfer->settings = settings;
  transfer->file.reset(std::fopen(settings.local_file.c_str(), "rbe"));
  if (!transfer->file) return fail(std::string("cannot open the local file: ") + std::strerror(errno));
  struct stat info {};
  // Checking the open descriptor rather than the path makes sure that the file examined is the one
  // sent. A folder can be opened for reading, so it is turned away here.
  if (::fstat(::fileno(transfer->file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail("the local file is not a regular file");
  }

  InitialiseCurlOnce();
  transfer->easy = curl_easy_init();
  transfer->multi = curl_multi_init();
  if (transfer->easy == nullptr || transfer->multi == nullptr) return fail("the FTP client could not be made");
  CURL* handle = transfer->easy;

  // The name goes escaped into the URL and, with no change of folder, whole
  // into STOR; curl decodes it back to the bytes given.
  char* escaped = curl_easy_escape(handle, settings.host_file_name.c_str(),
                                   static_cast<int>(settings.host_file_name.size()));
  if (escaped == nullptr) return fail("the host file name could not be escaped");
  // Escaping also covers slashes: "a/b.txt" becomes "a%2Fb.txt" and remains a single path segment.
  transfer->url = "ftp://" + settings.host + ":" + std::to_string(settings.port) + "/" + escaped;
  curl_free(escaped);

  // Clamped to 1 to 3600 seconds. Zero must not reach curl, where it would mean no limit on the
  // whole transfer; 0 becomes 1 and 7200 becomes 3600.
  const long timeout = std::min<long>(std::max(1, settings.timeout_seconds), kMaximumTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer->curl_error);
  curl_easy_setopt(handle, CURLOPT_URL, transfer->url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
  // Without this, curl may use signals for time-outs, which does not suit a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  // No read callback is set, so curl's default one reads from this pointer with fread; it has to
  // be a FILE pointer.
  curl_easy_setopt(handle, CURLOPT_READDATA, transfer->file.get());
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
  curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);                 // TYPE I
  curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");                     // active: PORT
  // With the extended form off, curl announces the data connection with PORT, which carries only
  // IPv4 addresses.
  curl_easy_setopt(handle, CURLOPT_FTP_USE_EPRT, 0L);
  curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(handle, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
  curl_easy_setopt(handle, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout);
  // Without a user name the password is not passed on either, and curl logs in as anonymous.
  if (!settings.user.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
  }
  // Adding the handle transfers nothing yet; the work is done by curl_multi_perform in Continue.
  if (curl_multi_add_handle(transfer->multi, handle) != CURLM_OK) return fail("the FTP client could not be made");
  return std::unique_ptr<FtpUploadRun>(new FtpUploadRun(std::move(transfer)));
}

SliceProgress FtpUploadRun::Fail(const std::string& cause, std::string* error) {
  const FtpUploadSettings& settings = transfer_->settings;
  std::string text = cause;
  // A server may echo what it was sent; the password stays out of the text.
  if (!settings.password.empty()) {
    for (std::size_t at = text.find(settings.password); at != std::string::npos; at = text.find(settings.password)) {
      text.replace(at, settings.password.size(), "***");
    }
  }
  *error = "FTP upload of \"" + settings.local_file + "\" to " + Target(settings) + " failed: " + text;
  // This comes last because settings refers into the Transfer and is still needed for the message.
  transfer_.reset();
  return SliceProgress::kFailed;
}

SliceProgress FtpUploadRun::Continue(const OutOfTime& out_of_time, std::string* error) {
  // The Transfer is gone after kDone or kFailed, so another call would dereference null.
  Transfer& transfer = *transfer_;
  while (true) {
    int running = 0;
    // Performed before the clock is asked, so even a slice with no time left moves the upload on.
    const CURLMcode moved = curl_multi_perform(transfer.multi, &running);
    if (moved != CURLM_OK) return Fail(curl_multi_strerror(moved), error);
    int queued = 0;
    // The multi handle holds a single transfer, so the first DONE message settles the whole run.
    while (CURLMsg* message = curl_multi_info_read(transfer.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURLcode code = message->data.result;
      if (code == CURLE_OK) {
        transfer_.reset();
        return SliceProgress::kDone;
      }
      // The buffer's text is more specific but may be empty, in which case the general text for
      // the code is used. It is copied into a string for the call, so it survives Fail dropping
      // the buffer.
      return Fail(transfer.curl_error[0] != '\0' ? transfer.curl_error : curl_easy_strerror(code), error);
    }
    if (out_of_time(kNetworkWait)) return SliceProgress::kMore;
    // Returns early when a socket becomes ready, so the 5 ms are an upper bound rather than a
    // fixed delay.
    const CURLMcode waited =
        curl_multi_poll(transfer.multi, nullptr, 0, static_cast<int>(kNetworkWait.count()), nullptr);
    if (waited != CURLM_OK) return Fail(curl_multi_strerror(waited), error);
  }
}

bool FtpUpload(const FtpUploadSettings& settings, std::string* error) {
  std::unique_ptr<FtpUploadRun> run = FtpUploadRun::Start(settings, error);
  // When Start fails, run is null and *error already holds the reason, so Continue is skipped.
  return run && run->Continue(NeverOutOfTime, error) == SliceProgress::kDone;
}

}  // namespace platform
