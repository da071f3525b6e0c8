// Uploading one file by FTP through libcurl: log in with USER and PASS,
// binary transfer (TYPE I), an active data connection announced with PORT,
// STOR under the host file name, QUIT. No change of folder is sent.
#pragma once

#include <string>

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

// Uploads the file. False with *error saying what failed: a refused
// login, an unreachable host, a time-out, a local file that cannot be
// read, or a host or file name that could carry more than a name (control
// characters, which would add FTP commands). The error never holds the
// password.
bool FtpUpload(const FtpUploadSettings& settings, std::string* error);

}  // namespace platform
