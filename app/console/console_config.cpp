// Reads the supervision's settings out of the process-wide ConfigRecord.
#include "app/console/console_config.h"

#include "config/record/config_record.h"

namespace app {

std::string ConfiguredServerPath() { return config::ReadFixedText(config::TheConfigRecord().ServerPath); }

std::string ConfiguredMatchEndText() {
  return config::ReadFixedText(config::TheConfigRecord().MatchEndText);
}

// The index goes into the record's array unchecked, so a caller looping over the messages must
// itself stop after index 5.
std::int32_t ConfiguredAutoMessageSeconds(int index) {
  return config::TheConfigRecord().AutoMessageSeconds[index];
}

std::string ConfiguredAutoMessageText(int index) {
  return config::ReadFixedText(config::TheConfigRecord().AutoMessageTexts[index]);
}

// Every nonzero value in the record counts as on: 1 and 2 both give true, 0 gives false. The
// upload flag below is read the same way.
bool ConfiguredReportEnabled(int slot) { return config::TheConfigRecord().ReportEnabled[slot] != 0; }

bool ConfiguredReportFtpUpload(int slot) {
  return config::TheConfigRecord().ReportFtpUpload[slot] != 0;
}

std::string ConfiguredReportTemplatePath(int slot) {
  return config::ReadFixedText(config::TheConfigRecord().ReportTemplatePath[slot]);
}

}  // namespace app
