// A report slot's FTP settings.
#include "config/reports/slot_ftp_settings.h"

namespace config {

// The five texts overwrite whatever client held, so a client reused for another slot keeps none of
// them from the slot before. slot is not checked here.
void ApplySlotFtpSettings(const ConfigRecord& record, int slot, platform::FtpUploadSettings& client) {
  client.host = ReadFixedText(record.FtpHostName[slot]);
  client.host_file_name = ReadFixedText(record.FtpHostFileName[slot]);
  client.local_file = ReadFixedText(record.FtpLocalFileName[slot]);
  client.user = ReadFixedText(record.FtpUserName[slot]);
  client.password = ReadFixedText(record.FtpPassword[slot]);
}

}  // namespace config
