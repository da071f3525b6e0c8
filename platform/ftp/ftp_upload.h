// Uploading one file by FTP through libcurl: log in with USER and PASS,
// binary transfer (TYPE I), an active data connection announced with PORT,
// STOR under the host file name, QUIT. No change of folder is sent.
#pragma once

#include <memory>
#include <string>

#include "platform/time_slice.h"

namespace platform {

struct FtpUploadSettings {
  std::string host;            // a host name or address, nothing else
  int port = 21;
  std::string host_file_name;  // the name STOR sends, as it stands
  std::string local_file;      // the file sent
  std::string user;            // empty: anonymous
  std::string password;        // sent to the server only, never in an error text
  int timeout_seconds = 60;    // bound on the whole upload, connecting included
};

// One upload moved on a slice at a time: the transfer runs on non-blocking
// sockets, so a slice returns when its time is up whatever the server does
// (the name is looked up on a thread of libcurl's own). The time-out of the
// settings bounds the whole upload, however it is sliced.
class FtpUploadRun {
 public:
  // Checks the settings, opens the local file and starts connecting. Null
  // with *error for settings refused or a file that cannot be read.
  static std::unique_ptr<FtpUploadRun> Start(const FtpUploadSettings& settings, std::string* error);
  // Drops an upload under way (its connections are closed).
  ~FtpUploadRun();
  FtpUploadRun(const FtpUploadRun&) = delete;
  FtpUploadRun& operator=(const FtpUploadRun&) = delete;

  // Moves the upload on, waiting for the network while out_of_time allows
  // (at least one move a slice). kDone once the server has the file and
  // QUIT was sent; kFailed with *error; nothing more is to be called then.
  SliceProgress Continue(const OutOfTime& out_of_time, std::string* error);

 private:
  struct Transfer;
  explicit FtpUploadRun(std::unique_ptr<Transfer> transfer);
  SliceProgress Fail(const std::string& cause, std::string* error);

  std::unique_ptr<Transfer> transfer_;
};

// Uploads the file in one call. False with *error saying what failed: a
// refused login, an unreachable host, a time-out, a local file that cannot
// be read, or a host or file name that could carry more than a name
// (control characters, which would add FTP commands). The error never holds
// the password.
bool FtpUpload(const FtpUploadSettings& settings, std::string* error);

}  // namespace platform
