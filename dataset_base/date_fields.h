// Fields holding dates and times. Their own value form is the host's
// TDateTime; the dataset converts it to and from the record form.
#pragma once

#include <string>

#include "dataset_base/field.h"

namespace host {

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TDateTimeField(ftDateTime) {}

  int DataSize() const override;
  TDateTime AsDateTime() const override;
  double AsFloat() const override { return AsDateTime(); }
  // The settings' date, time or date-and-time text.
  std::string AsString() const override;
  Variant AsVariant() const override;
  void SetAsDateTime(TDateTime value) override;
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  // Empty clears; other text must read as a date, time or both.
  void SetAsString(const std::string& value) override;

 protected:
  explicit TDateTimeField(TFieldType type) : TField(type, 0) {}
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}
};

class TSQLTimeStampField : public TField {
 public:
  TSQLTimeStampField() : TField(ftTimeStamp, 0) {}

  int DataSize() const override { return static_cast<int>(sizeof(TSQLTimeStamp)); }
  TSQLTimeStamp AsSQLTimeStamp() const;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& value);
  TDateTime AsDateTime() const override;
  std::string AsString() const override;
  Variant AsVariant() const override;
  void SetAsDateTime(TDateTime value) override;
  void SetAsString(const std::string& value) override;
};

}  // namespace host
