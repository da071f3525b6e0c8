/*
 * Reads and writes date and time columns through GetData and SetData with native false, so the
 * fields handle their own value form and leave the record form to the dataset. Text goes through
 * the current format settings in both directions. The string and variant reads test for NULL
 * first, because the 0 that AsDateTime returns for NULL is also a real date, 1899-12-30.
 */
#include "dataset_base/date_fields.h"

#include "platform/format_settings.h"

namespace host {

// A date-time is a double in the record; a date or a time alone is an int32.
int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

TDateTime TDateTimeField::AsDateTime() const {
  TDateTime value = 0;
  return GetData(&value, false) ? value : 0;
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return std::string();
  const auto& settings = platform::CurrentFormatSettings();
  switch (DataType()) {
    case ftDate:
      return DateToText(AsDateTime(), settings);
    case ftTime:
      return TimeToText(AsDateTime(), settings);
    default:
      return DateTimeToText(AsDateTime(), settings);
  }
}

Variant TDateTimeField::AsVariant() const {
  return IsNull() ? Variant::Null() : Variant::FromDateTime(AsDateTime());
}

void TDateTimeField::SetAsDateTime(TDateTime value) { SetData(&value, false); }

void TDateTimeField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = TextToDateTime(value, platform::CurrentFormatSettings());
  // ConvertError throws and never returns, so the dereference below runs only on a parsed value.
  if (!parsed) ConvertError(value);
  SetAsDateTime(*parsed);
}

TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() const {
  TSQLTimeStamp stamp;
  return GetData(&stamp, false) ? stamp : TSQLTimeStamp{};
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& value) { SetData(&value, false); }

TDateTime TSQLTimeStampField::AsDateTime() const {
  return IsNull() ? 0 : SQLTimeStampToDateTime(AsSQLTimeStamp());
}

std::string TSQLTimeStampField::AsString() const {
  return IsNull() ? std::string()
                  : DateTimeToText(AsDateTime(), platform::CurrentFormatSettings());
}

Variant TSQLTimeStampField::AsVariant() const {
  return IsNull() ? Variant::Null() : Variant::FromDateTime(AsDateTime());
}

// The stamp holds whole milliseconds, so a finer fraction of the value is rounded away.
void TSQLTimeStampField::SetAsDateTime(TDateTime value) {
  SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(value));
}

void TSQLTimeStampField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = TextToDateTime(value, platform::CurrentFormatSettings());
  if (!parsed) ConvertError(value);
  SetAsDateTime(*parsed);
}

}  // namespace host
