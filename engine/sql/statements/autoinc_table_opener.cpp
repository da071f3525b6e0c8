/*
 * Opens a table read-only through a factory, so that an expression can ask for a field's type and
 * its last autoinc value without knowing the table component.
 */
#include "engine/sql/statements/autoinc_table_opener.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/table/table.h"

namespace qbx {

namespace {

class TQBXOpenAutoIncTable final : public TQBXAutoIncTable {
 public:
  // Everything that identifies the table is set before Open. An exception from Open leaves the
  // constructor, so the factory never hands out an unopened table.
  explicit TQBXOpenAutoIncTable(const TQBXAutoIncSetup& setup) {
    table_.SetDatabaseName(setup.DatabaseName);
    table_.SetSessionName(setup.SessionName);
    table_.SetTableName(setup.TableName);
    if (setup.InMemory) table_.SetInMemory(true);
    table_.SetReadOnly(true);
    table_.Open();
  }

  AdvancedFieldType FieldType(const std::string& field_name) override {
    const TQBXAdvFieldDef* field = std::as_const(table_).AdvFieldDefs().Find(field_name);
    // An unknown field is reported as kAdvNone, not as an error.
    return field != nullptr ? field->DataType : AdvancedFieldType{kAdvNone};
  }

  std::int64_t LastAutoIncValue(const std::string& field_name) override {
    return table_.GetLastAutoIncValueByName(field_name);
  }

 private:
  TQBXTable table_;  // open read-only for the node's life; the destructor closes it
};

}  // namespace

TQBXAutoIncTableFactory AutoIncTableOpener() {
  return [](const TQBXAutoIncSetup& setup) -> std::unique_ptr<TQBXAutoIncTable> {
    return std::make_unique<TQBXOpenAutoIncTable>(setup);
  };
}

}  // namespace qbx
