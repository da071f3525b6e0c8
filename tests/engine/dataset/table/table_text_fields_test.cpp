// A text field's AsString reads the record straight; it must answer what
// the field's buffer holds (GetData), for every kind of text the table
// stores, on stored rows and on a row being inserted.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset_base/field.h"
#include "dataset_base/text_fields.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

// The field's text through its buffer, as a reader without the short way
// reads it.
std::string BufferedText(const host::TField& field) {
  std::vector<char> buffer(static_cast<std::size_t>(field.DataSize()) + 1, '\0');
  if (!field.GetData(buffer.data(), false)) return std::string();
  return std::string(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(field.Size())));
}

class TableTextFieldsTest : public TableTest {
 protected:
  void SetUp() override {
    table_ = NewTable("T");
    table_->FieldDefs().Add("ID", host::ftInteger);
    table_->FieldDefs().Add("S", host::ftString, 8);
    table_->FieldDefs().Add("F", host::ftFixedChar, 4);
    table_->CreateTable();
    table_->Open();
  }

  // Every text field of the current row answers as its buffer does.
  void ExpectTextsAsBuffered(const std::string& where) {
    for (int i = 0; i < table_->FieldCount(); ++i) {
      const host::TField& field = *table_->Fields()[i];
      if (dynamic_cast<const host::TStringField*>(&field) == nullptr) continue;
      SCOPED_TRACE(where + " field " + field.FieldName());
      EXPECT_EQ(field.AsString(), BufferedText(field));
    }
  }

  std::unique_ptr<TQBXTable> table_;
};

TEST_F(TableTextFieldsTest, AsStringAnswersWhatTheFieldBufferHolds) {
  const std::vector<std::optional<std::string>> texts = {
      std::nullopt, "", "a", "abcd", "abcdefgh", "abcdefghij",
      "h\xC3\xA9llo",        // a two-byte character inside
      "abcdef\xC3\xA9",      // one that ends exactly at the field's size
      "abcdefg\xC3\xA9",     // one the field's size cuts
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::vector<host::Variant> row = {host::Variant(static_cast<int>(i))};
    for (int field = 0; field < 2; ++field) {
      row.push_back(texts[i] ? host::Variant(*texts[i]) : host::Variant());
    }
    table_->AppendRecord(row);
  }
  int row = 0;
  for (table_->First(); !table_->Eof(); table_->Next()) {
    ExpectTextsAsBuffered("row " + std::to_string(row++));
  }
  EXPECT_EQ(row, static_cast<int>(texts.size()));
  // A row being inserted shows its edit buffer, before and after a value.
  table_->Insert();
  ExpectTextsAsBuffered("inserting");
  table_->FieldByName("S")->SetAsString("new");
  EXPECT_EQ(table_->FieldByName("S")->AsString(), "new");
  ExpectTextsAsBuffered("inserting with a value");
  table_->Cancel();
}

}  // namespace
}  // namespace qbx::table_testing
