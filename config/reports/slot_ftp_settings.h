// The FTP client's settings taken from a report slot (ApplyFtpSettings).
#pragma once

#include "config/record/config_record.h"
#include "platform/ftp/ftp_upload.h"

namespace config {

// Sets client's host, host file name, local file, user and password from the
// slot; its port and time-out stay as they are. The slot's "Host Folder
// Name" is stored only: the upload sends no change of folder.
// REQUIRES: 0 <= slot < kReportSlots.
void ApplySlotFtpSettings(const ConfigRecord& record, int slot, platform::FtpUploadSettings& client);

}  // namespace config
