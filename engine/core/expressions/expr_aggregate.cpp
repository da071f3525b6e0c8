// Aggregate nodes: per-group accumulation of SUM, AVG, MIN, MAX and COUNT.
#include "engine/core/expressions/expr_aggregate.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/values/field_types.h"

namespace qbx {

namespace {

// Computes one aggregate over the rows of a group. ResetAggregates starts the group,
// AccumulateAggregates takes in the current row, and Evaluate forms the result from the running
// state: count_ for the counts, sum_ and count_ for AVG, result_ for SUM, MIN and MAX. With
// DISTINCT a value that is not NULL must first be new to TQBXDistinctValues, which keeps copies in
// an ordered set and, past its limit, hands them to a spill that decides from then on.
bool ValueLess(const TQBXVariant& a, const TQBXVariant& b) { return a.Compare(b) == kCompareLess; }

// A present integer of any integer type, read as its own type (a read as
// another type converts through an allocated value).
std::int64_t IntegerOf(const TQBXVariant& value) {
  switch (value.DataType()) {
    case kBaseInt8: return value.GetAsShortInt();
    case kBaseInt16: return value.GetAsSmallInt();
    case kBaseInt32: return value.GetAsInteger();
    case kBaseUInt8: return value.GetAsByte();
    case kBaseUInt16: return value.GetAsWord();
    case kBaseUInt32: return value.GetAsCardinal();
    default: return value.GetAsLargeInt();
  }
}

}  // namespace

bool TQBXDistinctValues::Less::operator()(const std::unique_ptr<TQBXVariant>& a,
                                          const std::unique_ptr<TQBXVariant>& b) const {
  return ValueLess(*a, *b);
}
// The mixed overloads let find compare a plain value with the stored pointers, so a lookup needs
// no copy.
bool TQBXDistinctValues::Less::operator()(const std::unique_ptr<TQBXVariant>& a,
                                          const TQBXVariant& b) const {
  return ValueLess(*a, b);
}
bool TQBXDistinctValues::Less::operator()(const TQBXVariant& a,
                                          const std::unique_ptr<TQBXVariant>& b) const {
  return ValueLess(a, *b);
}

TQBXDistinctValues::TQBXDistinctValues(SpillMaker make_spill, std::size_t in_memory_limit)
    : make_spill_(std::move(make_spill)), in_memory_limit_(in_memory_limit) {}

TQBXDistinctValues::~TQBXDistinctValues() = default;

bool TQBXDistinctValues::Add(const TQBXVariant& value) {
  if (!spill_) {
    if (values_.find(value) != values_.end()) return false;
    // Duplicates have returned already, so only a new value can reach the limit: with a limit of 3
    // the fourth distinct value causes the spill. Without a spill maker the set grows without
    // limit.
    if (!make_spill_ || values_.size() < in_memory_limit_) {
      auto copy = std::make_unique<TQBXVariant>(value.DataType());
      // The set needs its own copy, since the caller's value may only borrow its data.
      copy->Assign(value, true);
      values_.insert(std::move(copy));
      ++count_;
      return true;
    }
    Spill();
  }
  if (!spill_->Add(value)) return false;
  ++count_;
  return true;
}

void TQBXDistinctValues::Spill() {
  std::unique_ptr<TQBXDistinctSpill> spill = make_spill_();
  // count_ is left alone, as these values were counted when they entered the set. spill_ is set
  // only after all are handed over, so if an Add throws, the set in memory is still complete and
  // in use.
  for (const std::unique_ptr<TQBXVariant>& value : values_) spill->Add(*value);
  spill_ = std::move(spill);
  values_.clear();
}

TQBXExprNodeAggregated::TQBXExprNodeAggregated() : TQBXExprNode(kOpAggCountAll) {}

TQBXExprNodeAggregated::TQBXExprNodeAggregated(std::uint8_t op, TQBXExprNodePtr argument,
                                               bool distinct, TQBXDistinctSpillFactory spills)
    : TQBXExprNode(op), distinct_(distinct), spills_(std::move(spills)) {
  if (argument) AddOperand(std::move(argument));
}

void TQBXExprNodeAggregated::ResetAggregates() {
  count_ = 0;
  // The counts have a fixed integer type. The others start as a NULL without a type, and the first
  // value taken in decides it.
  result_.Clear(operator_ == kOpAggCount || operator_ == kOpAggCountAll
                    ? BaseFieldType{kBaseInt32}
                    : BaseFieldType{kBaseNone});
  sum_.Clear(kBaseFloat);
  seen_.reset();
  if (distinct_) {
    if (operands_.empty()) {
      throw EQBXException::Create(11338, "Error - no children in expression node");
    }
    seen_ = NewDistinctValues();
  }
}

std::unique_ptr<TQBXDistinctValues> TQBXExprNodeAggregated::NewDistinctValues() {
  if (!spills_) return std::make_unique<TQBXDistinctValues>();
  // The argument's type and size are read when the spill is made, not here. The lambda holds this,
  // so the set must not outlive the node or move to another one.
  return std::make_unique<TQBXDistinctValues>([this] {
    return spills_(operands_[0]->GetDataType(), operands_[0]->GetDataSize());
  });
}

void TQBXExprNodeAggregated::AccumulateAggregates() {
  if (operator_ == kOpAggCountAll) {
    ++count_;
    return;
  }
  if (operands_.empty()) {
    throw EQBXException::Create(11338, "Error - no children in expression node");
  }
  const TQBXVariant& argument = operands_[0]->Evaluate();
  if (argument.IsNull()) {
    value_.Clear(AdvancedToBaseType(operands_[0]->GetDataType()));
  } else {
    // Borrowed: the value is used up before the argument is evaluated
    // again, and whatever keeps it (MIN, MAX, DISTINCT) copies it.
    value_.Assign(argument, false);
  }
  if (distinct_ && !value_.IsNull()) {
    // Covers a node that accumulates without a ResetAggregates before it.
    if (!seen_) seen_ = NewDistinctValues();
    // A repeated value ends here, before any operator sees it: 5, 5, 7 gives a SUM of 12 and a
    // COUNT of 2.
    if (!seen_->Add(value_)) return;
  }
  switch (operator_) {
    case kOpAggSum:
      if (value_.IsNull()) return;
      if (!value_.IsNumeric()) {
        throw EQBXException::CreateFmt(30132, "Not numeric argument in numeric operator '%s'",
                                       {"SUM"});
      }
      AddToSum(value_);
      return;
    case kOpAggAvg:
      if (value_.IsNull()) return;
      if (!value_.IsNumeric()) {
        throw EQBXException::CreateFmt(30133, "Not numeric argument in numeric operator '%s'",
                                       {"AVG"});
      }
      value_.ConvertTo(kBaseFloat);
      sum_.Add(value_);
      ++count_;
      return;
    case kOpAggMin:
    case kOpAggMax: {
      // A NULL result is replaced by whatever comes, so leading NULLs do no harm: MIN over NULL,
      // 4, 2 goes from NULL to 4 to 2.
      if (result_.IsNull()) {
        result_.Assign(value_, true);
        return;
      }
      if (value_.IsNull()) return;
      const std::uint8_t order =
          value_.Compare(result_, {.raw_codes = true, .case_insensitive = true});
      // Only a strictly smaller or greater value replaces the result; of values that compare
      // equal, the first one seen stays.
      if ((operator_ == kOpAggMin && order == kCompareLess) ||
          (operator_ == kOpAggMax && order == kCompareGreater)) {
        result_.Assign(value_, true);
      }
      return;
    }
    case kOpAggCount:
      if (!value_.IsNull()) ++count_;
      return;
    default:
      throw EQBXException::CreateFmt(30134, "Unknown operator: '%s'",
                                     {OperatorCodeToText(operator_)});
  }
}

void TQBXExprNodeAggregated::AddToSum(TQBXVariant& value) {
  const BaseFieldType sum_type = AdvancedToBaseType(GetDataType());
  // An integer onto a running 64-bit sum is added as a number: converting
  // it to the sum's type first, as the addition of two values does, would
  // allocate for every row. The overflow check is the addition's own.
  if (sum_type == kBaseInt64 && !result_.IsNull() && result_.DataType() == kBaseInt64 &&
      IsIntegerBaseType(value.DataType())) {
    result_.SetAsLargeInt(CheckedAdd(result_.GetAsLargeInt(), IntegerOf(value)));
    return;
  }
  // Takes the first value of a group and the sums that are not 64-bit integers. The conversion
  // changes the caller's value_ in place, which is harmless because the next row fills it anew.
  value.ConvertTo(sum_type);
  result_.Add(value);
}

TQBXVariant& TQBXExprNodeAggregated::Evaluate() {
  switch (operator_) {
    case kOpAggAvg: {
      // Floating division: the average of 1 and 2 is 1.5.
      result_.Assign(sum_, true);
      // The division works on the copy in result_, so sum_ and count_ stay as they are and
      // evaluating again gives the same average.
      TQBXVariant count(kBaseFloat);
      count.SetAsDouble(count_);
      result_.Divide(count);
      return result_;
    }
    case kOpAggCount:
    case kOpAggCountAll:
      result_.Clear(kBaseInt32);
      result_.SetAsInteger(count_);
      return result_;
    default:
      return result_;
  }
}

AdvancedFieldType TQBXExprNodeAggregated::GetDataType() {
  switch (operator_) {
    case kOpAggSum: {
      const AdvancedFieldType type =
          operands_.empty() ? AdvancedFieldType{kAdvNone} : operands_[0]->GetDataType();
      if (type == kAdvSingle || type == kAdvDouble || type == kAdvExtended ||
          type == kAdvCurrency) {
        return type;
      }
      // Integers are summed in 64 bits whatever their own width: 100 and 100 from an 8-bit column
      // give 200, which that column could not hold.
      return kAdvLargeInt;
    }
    case kOpAggAvg:
      return kAdvDouble;
    case kOpAggMin:
    case kOpAggMax:
      return TQBXExprNode::GetDataType();
    default:
      return kAdvInteger;
  }
}

}  // namespace qbx
