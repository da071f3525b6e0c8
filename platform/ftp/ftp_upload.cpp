// The FTP upload on libcurl's easy interface.
#include "platform/ftp/ftp_upload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr long kMaximumTimeoutSeconds = 3600;

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A host is a name or an address: no blanks, no user part, path or port.
bool IsPlainHost(const std::string& host) {
  if (host.empty() || HasControlCharacter(host)) return false;
  return host.find_first_of(" /\\@?#:[]%") == std::string::npos;
}

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool FtpUpload(const FtpUploadSettings& settings, std::string* error) {
  const std::string target = settings.host + ":" + std::to_string(settings.port) + "/" +
                             settings.host_file_name;
  auto fail = [&](const std::string& cause) {
    *error = "FTP upload of \"" + settings.local_file + "\" to " + target + " failed: " + cause;
    return false;
  };
  if (!IsPlainHost(settings.host)) return fail("the host name is not a plain host name");
  if (settings.port < 1 || settings.port > 65535) return fail("the port is outside 1 to 65535");
  if (settings.host_file_name.empty()) return fail("the host file name is empty");
  if (HasControlCharacter(settings.host_file_name)) {
    return fail("the host file name holds control characters");
  }
  if (HasControlCharacter(settings.user) || HasControlCharacter(settings.password)) {
    return fail("the user name or password holds control characters");
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(settings.local_file.c_str(), "rbe"));
  if (!file) return fail(std::string("cannot open the local file: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail("the local file is not a regular file");
  }

  InitialiseCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the FTP client could not be made");
  CURL* handle = curl.get();

  // The name goes escaped into the URL and, with no change of folder, whole
  // into STOR; curl decodes it back to the bytes given.
  char* escaped = curl_easy_escape(handle, settings.host_file_name.c_str(),
                                   static_cast<int>(settings.host_file_name.size()));
  if (escaped == nullptr) return fail("the host file name could not be escaped");
  const std::string url = "ftp://" + settings.host + ":" + std::to_string(settings.port) + "/" + escaped;
  curl_free(escaped);

  const long timeout = std::min<long>(std::max(1, settings.timeout_seconds), kMaximumTimeoutSeconds);
  char curl_error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curl_error);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READDATA, file.get());
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
  curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);                 // TYPE I
  curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");                     // active: PORT
  curl_easy_setopt(handle, CURLOPT_FTP_USE_EPRT, 0L);
  curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(handle, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
  curl_easy_setopt(handle, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout);
  if (!settings.user.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
  }
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    std::string cause = curl_error[0] != '\0' ? curl_error : curl_easy_strerror(code);
    // A server may echo what it was sent; the password stays out of the text.
    if (!settings.password.empty()) {
      for (std::size_t at = cause.find(settings.password); at != std::string::npos;
           at = cause.find(settings.password)) {
        cause.replace(at, settings.password.size(), "***");
      }
    }
    return fail(cause);
  }
  return true;
}

}  // namespace platform
