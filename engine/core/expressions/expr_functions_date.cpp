// Date and time function nodes: the current date and time, TODATE and
// TOSTRING through a date format, and the date and time parts.
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/values/datetime_encoding.h"

namespace qbx {
namespace {

// The local date and time, to the millisecond.
TDateTime LocalNow() {
  using namespace std::chrono;
  // The seconds and the milliseconds come from this one clock reading, so they cannot belong to
  // different instants.
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const int msec =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // std::tm counts years from 1900 and months from 0, hence the two offsets. tm_sec may be 60 in a
  // leap second, and the cap at 59 keeps the second within an ordinary minute.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), msec);
}

// This range test holds only while the date part codes from kOpYear to kOpMSecond stay
// consecutive.
bool IsDatePart(std::uint8_t op) { return op >= kOpYear && op <= kOpMSecond; }

// REQUIRES IsDatePart(op).
std::string_view DatePartName(std::uint8_t op) {
  // The names stand in the order of the operator codes, since the index is op - kOpYear. A code
  // added or moved in that range needs the same change here, or error 11606 names the wrong
  // function.
  static constexpr std::string_view kNames[] = {
      "YEAR",    "QUARTER",   "MONTH", "DAY",    "WEEKDAY", "DAYOFWEEK",
      "DAYNAME", "MONTHNAME", "HOUR",  "MINUTE", "SECOND",  "MSECOND"};
  return kNames[op - kOpYear];
}

}  // namespace

TQBXExprNodeDateFunction::TQBXExprNodeDateFunction(std::uint8_t op, std::string_view format)
    : TQBXExprNode(op) {
  // For the other operators formatter_ stays null; Evaluate uses it only for these two.
  if (op == kOpToDate || op == kOpToString) formatter_ = std::make_unique<TDateFormater>(format);
}

TQBXVariant& TQBXExprNodeDateFunction::Evaluate() {
  switch (operator_) {
    case kOpCurrentDateTime:
      result_.Clear(kBaseDateTime);
      result_.SetAsDateTime(LocalNow());
      return result_;
    case kOpCurrentDate:
      result_.Clear(kBaseDate);
      result_.SetAsDate(std::floor(LocalNow()));
      return result_;
    case kOpCurrentTime: {
      // The clock is read once and reused: with two readings around midnight, the day subtracted
      // could differ from the day of the moment. A value of 45000.75 leaves 0.75, which is 18:00.
      const TDateTime now = LocalNow();
      result_.Clear(kBaseTime);
      result_.SetAsTime(now - std::floor(now));
      return result_;
    }
    case kOpToDate: {
      // Clearing first means that a NULL text returns a NULL that already has the DateTime type.
      result_.Clear(kBaseDateTime);
      const TQBXVariant& text = operands_[0]->Evaluate();
      if (text.IsNull()) return result_;
      const TDateTime value = formatter_->TextToDateTime(text.GetAsString());
      result_.SetAsDateTime(value);
      // The value narrows to what the text held. 0.25 has no day and becomes a Time, 45000.0 has
      // no time of day and becomes a Date, and 45000.25 stays a DateTime. Exactly 0 fails the
      // first test and becomes a Date.
      if (value != 0 && std::trunc(value) == 0) {
        result_.ConvertTo(kBaseTime);
      } else if (value == std::trunc(value)) {
        result_.ConvertTo(kBaseDate);
      }
      return result_;
    }
    case kOpToString: {
      result_.Clear(kBaseString);
      const TQBXVariant& value = operands_[0]->Evaluate();
      if (value.IsNull()) return result_;
      result_.SetAsString(formatter_->DateTimeToText(value.GetAsDateTime()));
      return result_;
    }
    default:
      break;
  }
  // The operator is checked before the operands, so an unknown one raises 30130 even when it has
  // no operand.
  if (!IsDatePart(operator_)) {
    throw EQBXException::CreateFmt(30130, "Unknown operator: '%s'",
                                   {OperatorCodeToText(operator_)});
  }
  if (operands_.empty()) {
    throw EQBXException::CreateFmt(11606, "Argument expected in SQL function %s",
                                   {DatePartName(operator_)});
  }
  const bool named = operator_ == kOpDayName || operator_ == kOpMonthName;
  // The result type is set before the operand is looked at, so a NULL operand gives a NULL of the
  // type that belongs to the operator.
  result_.Clear(named ? kBaseString : kBaseUInt16);
  const TQBXVariant& value = operands_[0]->Evaluate();
  if (value.IsNull()) return result_;
  const TDateTime moment = value.GetAsDateTime();
  const CalendarDate date = DecodeDate(moment);
  const TimeOfDay time = DecodeTime(moment);
  int part = 0;
  switch (operator_) {
    case kOpYear: part = date.year; break;
    // Integer division groups the months by three: month 3 gives 2 / 3 + 1 = 1, month 4 gives 3 /
    // 3 + 1 = 2 and month 12 gives 11 / 3 + 1 = 4.
    case kOpQuarter: part = (date.month - 1) / 3 + 1; break;
    case kOpMonth: part = date.month; break;
    case kOpDay: part = date.day; break;
    case kOpWeekDay: part = DayOfWeekSundayFirst(moment); break;
    case kOpDayOfWeek: part = DayOfWeekMondayFirst(moment); break;
    case kOpDayName:
      // The day number starts at 1 for Sunday and the table index at 0, so DayNames must begin
      // with Sunday.
      result_.SetAsString(DayNames[static_cast<std::size_t>(DayOfWeekSundayFirst(moment) - 1)]);
      return result_;
    case kOpMonthName:
      result_.SetAsString(MonthNames[static_cast<std::size_t>(date.month - 1)]);
      return result_;
    case kOpHour: part = time.hour; break;
    case kOpMinute: part = time.minute; break;
    case kOpSecond: part = time.second; break;
    default: part = time.msec; break;
  }
  result_.SetAsWord(static_cast<std::uint16_t>(part));
  return result_;
}

AdvancedFieldType TQBXExprNodeDateFunction::GetDataType() {
  switch (operator_) {
    case kOpCurrentDateTime:
    case kOpCurrentDate:
    case kOpCurrentTime:
    case kOpToDate:
      return kAdvDateTime;
    case kOpToString:
    case kOpDayName:
    case kOpMonthName:
      return kAdvVarchar;
    default:
      // The two name parts were answered above, so the parts that get here are numbers, matching
      // the SetAsWord in Evaluate.
      if (IsDatePart(operator_)) return kAdvWord;
      throw EQBXException::CreateFmt(30287, "Unknown operator: '%s'",
                                     {OperatorCodeToText(operator_)});
  }
}

std::int32_t TQBXExprNodeDateFunction::GetDataSize() {
  if (operator_ == kOpToString && formatter_) return formatter_->GetMaxLength();
  if (operator_ == kOpDayName || operator_ == kOpMonthName) return 9;
  return 0;
}

}  // namespace qbx
