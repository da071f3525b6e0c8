// The record and SQL events a database component carries for the datasets
// and queries attached to it, and the value arrays they pass.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {

class TQBXDataSet;
class TQBXQuery;

// One value per field of a record, in field order.
using TQBXArrayOfTQBXVariant = std::vector<std::unique_ptr<TQBXVariant>>;

// Before-events: the handler sets abort to make the dataset refuse.
using TQBXBeforeInsertRecord = std::function<void(
    TQBXDataSet& sender, const std::string& table_name, const TQBXArrayOfTQBXVariant& values,
    bool& abort)>;
using TQBXBeforeUpdateRecord = std::function<void(
    TQBXDataSet& sender, const std::string& table_name, const TQBXArrayOfTQBXVariant& old_values,
    const TQBXArrayOfTQBXVariant& new_values, bool& abort)>;
using TQBXBeforeDeleteRecord = std::function<void(
    TQBXDataSet& sender, const std::string& table_name, const TQBXArrayOfTQBXVariant& values,
    bool& abort)>;
using TQBXBeforeExecuteSQL = std::function<void(TQBXQuery& sender, bool& abort)>;

using TQBXAfterInsertRecord = std::function<void(
    TQBXDataSet& sender, const std::string& table_name, const TQBXArrayOfTQBXVariant& values)>;
using TQBXAfterUpdateRecord = std::function<void(
    TQBXDataSet& sender, const std::string& table_name, const TQBXArrayOfTQBXVariant& old_values,
    const TQBXArrayOfTQBXVariant& new_values)>;
using TQBXAfterDeleteRecord = std::function<void(
    TQBXDataSet& sender, const std::string& table_name, const TQBXArrayOfTQBXVariant& values)>;
using TQBXAfterExecuteSQL = std::function<void(TQBXQuery& sender)>;

}  // namespace qbx
