// The supervision's settings read out of the configuration record.
#include "app/console/services/config_record_services.h"

#include "config/record/config_record.h"

namespace app {

// Answers setting queries straight from the borrowed record without caching, turning fixed-size
// text fields into strings and numeric switches into bools.
std::string ConfigRecordServices::ServerPath() const { return config::ReadFixedText(record_.ServerPath); }

std::string ConfigRecordServices::MatchEndText() const {
  return config::ReadFixedText(record_.MatchEndText);
}

// The index goes unchecked into the record's array, so the caller must keep the interface's range,
// 0 to 5.
std::int32_t ConfigRecordServices::AutoMessageSeconds(int index) const {
  return record_.AutoMessageSeconds[index];
}

std::string ConfigRecordServices::AutoMessageText(int index) const {
  return config::ReadFixedText(record_.AutoMessageTexts[index]);
}

// Any nonzero value counts as on, not just 1.
bool ConfigRecordServices::ReportEnabled(int slot) const { return record_.ReportEnabled[slot] != 0; }

bool ConfigRecordServices::ReportFtpUpload(int slot) const {
  return record_.ReportFtpUpload[slot] != 0;
}

std::string ConfigRecordServices::ReportTemplatePath(int slot) const {
  return config::ReadFixedText(record_.ReportTemplatePath[slot]);
}

}  // namespace app
