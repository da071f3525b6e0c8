#include "engine/sql/statements/distinct_spill_table.h"

#include <memory>

#include "engine/core/base/unique_temp_name.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/table/table.h"

namespace qbx {

namespace {

constexpr const char* kTablePrefix = "TEMPORARY_TABLE_";
constexpr const char* kFieldName = "Expr";
constexpr const char* kIndexName = "Index";

class TQBXDistinctSpillTable final : public TQBXDistinctSpill {
 public:
  TQBXDistinctSpillTable(AdvancedFieldType type, std::int32_t size) {
    table_.SetTemporary(true);
    do {
      table_.SetTableName(UniqueTempName(kTablePrefix));
    } while (table_.Exists());
    table_.FieldDefs().Clear();
    table_.AdvFieldDefs().Clear();
    table_.IndexDefs().Clear();
    TQBXAdvFieldDef& field = table_.AdvFieldDefs().Add();
    field.Name = kFieldName;
    // The table stores values: an AutoInc argument's values are plain integers here.
    field.DataType = IsAutoIncAdvancedType(type) ? BaseToAdvancedType(AdvancedToBaseType(type)) : type;
    field.Size = size;
    table_.IndexDefs().Add(kIndexName, kFieldName, 0);
    table_.CreateTable();
    table_.SetIndexName(kIndexName);
    table_.Open();
  }

  ~TQBXDistinctSpillTable() override {
    try {
      table_.Close();
      table_.DeleteTable(false);
    } catch (...) {
      // A destructor never raises; the temporary database goes with the process.
    }
  }

  bool Add(const TQBXVariant& value) override {
    if (!empty_) {
      table_.SetKey();
      table_.SetFieldValue(value, 0, TQBXFieldNumbering::kCursorFields);
      if (table_.GotoKey()) return false;
    }
    table_.Insert();
    table_.SetFieldValue(value, 0, TQBXFieldNumbering::kCursorFields);
    table_.Post();
    empty_ = false;
    return true;
  }

 private:
  TQBXTable table_;    // open on its index while the group's values live
  bool empty_ = true;  // nothing inserted yet: no search needed
};

}  // namespace

TQBXDistinctSpillFactory DistinctSpillTables() {
  return [](AdvancedFieldType type, std::int32_t size) -> std::unique_ptr<TQBXDistinctSpill> {
    return std::make_unique<TQBXDistinctSpillTable>(type, size);
  };
}

}  // namespace qbx
