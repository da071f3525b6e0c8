// The host's date and time text forms, driven by platform::FormatSettings:
// short date, long time and their combination, as the value conversions and
// the date formats use them.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/values/field_types.h"
#include "platform/format_settings.h"

namespace qbx {

// Formats value by a host pattern (d dd ddd dddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn, s ss, z zzz, AMPM, "/" ":" separators, quoted literals). With
// AMPM in the pattern hours run 12, 1 .. 11.
std::string FormatDateTimePattern(std::string_view pattern, TDateTime value,
                                  const platform::FormatSettings& settings);

std::string DateToText(TDateTime value, const platform::FormatSettings& settings);
std::string TimeToText(TDateTime value, const platform::FormatSettings& settings);
// Short date, then a blank and the long time unless the time is midnight.
std::string DateTimeToText(TDateTime value, const platform::FormatSettings& settings);

// Parse texts in the settings' short date order and time form. Each raises
// EConvertError ("'%s' is not a valid date" / time / date and time).
TDateTime TextToDate(std::string_view text, const platform::FormatSettings& settings);
TDateTime TextToTime(std::string_view text, const platform::FormatSettings& settings);
TDateTime TextToDateTime(std::string_view text, const platform::FormatSettings& settings);

}  // namespace qbx
