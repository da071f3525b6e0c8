// The manager configuration values the supervision reads, taken live from the
// process-wide ConfigRecord at each use. Texts stop at their first zero byte
// or at the end of their field.
#pragma once

#include <cstdint>
#include <string>

namespace app {

constexpr int kReportSlotCount = 8;

std::string ConfiguredServerPath();
std::string ConfiguredMatchEndText();
// REQUIRES: 0 <= index < 6.
std::int32_t ConfiguredAutoMessageSeconds(int index);
std::string ConfiguredAutoMessageText(int index);
// REQUIRES: 0 <= slot < 8.
bool ConfiguredReportEnabled(int slot);
bool ConfiguredReportFtpUpload(int slot);
std::string ConfiguredReportTemplatePath(int slot);

}  // namespace app
