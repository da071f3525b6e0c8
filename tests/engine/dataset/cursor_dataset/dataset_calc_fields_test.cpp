// Reading records through a dataset with and without calculated fields:
// both see the same records, calculated values are worked out for each
// record read and never carried over from the record read before.
#include <memory>
#include <string>
#include <vector>

#include "dataset_base/numeric_fields.h"
#include "dataset_base/text_fields.h"
#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

void PlayerFields(TQBXFieldDefs& fields) {
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "Name", kAdvVarchar, 20);
}

// Names of every kind: NULL, an empty text (stored as NULL), multi-byte
// texts, a text filling the field.
const std::vector<const char*>& Names() {
  static const std::vector<const char*> names = {
      "Ann", nullptr, "", "Zo\xC3\xAB \xE6\x9D\xB1\xE4\xBA\xAC", "abcdefghijklmnopqrst", "x", "\xF0\x9F\x98\x80!",
  };
  return names;
}

void AddPlayers(TestTable& table) {
  for (std::size_t i = 0; i < Names().size(); ++i) {
    table.Append();
    table.FieldByName("ID")->SetAsInteger(static_cast<int>(i) + 1);
    if (Names()[i] != nullptr) table.FieldByName("Name")->SetAsString(Names()[i]);
    table.Post();
  }
}

template <typename Field>
void AddField(host::TDataSet& dataset, const std::string& name, host::TFieldKind kind,
              int size = 0) {
  auto field = std::make_unique<Field>();
  field->SetFieldName(name);
  field->SetFieldKind(kind);
  if (size > 0) field->SetSize(size);
  dataset.Fields().Add(std::move(field));
}

struct Row {
  std::string id;
  std::string name;
  bool name_null = false;
  bool operator==(const Row&) const = default;
};

Row ReadRow(host::TDataSet& dataset) {
  host::TField* name = dataset.FieldByName("Name");
  return {dataset.FieldByName("ID")->AsString(), name->AsString(), name->IsNull()};
}

std::vector<Row> Forward(host::TDataSet& dataset) {
  std::vector<Row> rows;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) rows.push_back(ReadRow(dataset));
  return rows;
}

std::vector<Row> Backward(host::TDataSet& dataset) {
  std::vector<Row> rows;
  for (dataset.Last(); !dataset.Bof(); dataset.Prior()) rows.insert(rows.begin(), ReadRow(dataset));
  return rows;
}

class CalculatedFieldsTest : public DataSetTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TQBXDatabase& database = DiskOrMemoryDatabase(GetParam(), "players.qbd");
    CreateTable(database, "Players", PlayerFields, {{"ByID", {{"ID", false, false}}, true}});
    plain_ = std::make_unique<TestTable>(database.DatabaseName(), "Players");
    plain_->Open();
    AddPlayers(*plain_);
    calculated_ = std::make_unique<TestTable>(database.DatabaseName(), "Players");
    AddField<host::TIntegerField>(*calculated_, "ID", host::fkData);
    AddField<host::TStringField>(*calculated_, "Name", host::fkData, 20);
    AddField<host::TStringField>(*calculated_, "NameCopy", host::fkCalculated, 20);
    AddField<host::TIntegerField>(*calculated_, "Twice", host::fkCalculated);
  }

  std::unique_ptr<TestTable> plain_;
  std::unique_ptr<TestTable> calculated_;
};

// The stored text read straight from the record and the same text read back
// from a calculated field agree for every kind of name; odd records only get
// a copy, so an even record showing one would be the previous record's.
TEST_P(CalculatedFieldsTest, ValuesAreWorkedOutAfreshForEachRecordRead) {
  int calculations = 0;
  calculated_->OnCalcFields = [&calculations](host::TDataSet& d) {
    ++calculations;
    const int id = d.FieldByName("ID")->AsInteger();
    d.FieldByName("Twice")->SetAsInteger(id * 2);
    host::TField* name = d.FieldByName("Name");
    if (id % 2 == 1 && !name->IsNull()) d.FieldByName("NameCopy")->SetAsString(name->AsString());
  };
  calculated_->Open();
  const std::vector<Row> expected = Forward(*plain_);
  ASSERT_EQ(expected.size(), Names().size());
  EXPECT_EQ(Forward(*calculated_), expected);
  EXPECT_EQ(Backward(*calculated_), expected);
  EXPECT_EQ(Backward(*plain_), expected);
  EXPECT_GE(calculations, 2 * static_cast<int>(Names().size()));

  for (const bool forward : {true, false}) {
    std::vector<std::string> seen;
    const auto check = [&] {
      const int id = calculated_->FieldByName("ID")->AsInteger();
      host::TField* copy = calculated_->FieldByName("NameCopy");
      const std::string label = "ID " + std::to_string(id);
      EXPECT_EQ(calculated_->FieldByName("Twice")->AsInteger(), id * 2) << label;
      if (id % 2 == 1) {
        EXPECT_EQ(copy->AsString(), calculated_->FieldByName("Name")->AsString()) << label;
        EXPECT_EQ(copy->IsNull(), calculated_->FieldByName("Name")->IsNull()) << label;
      } else {
        EXPECT_TRUE(copy->IsNull()) << label;
        EXPECT_EQ(copy->AsString(), "") << label;
      }
      seen.push_back(calculated_->FieldByName("Name")->AsString());
    };
    if (forward) {
      for (calculated_->First(); !calculated_->Eof(); calculated_->Next()) check();
    } else {
      for (calculated_->Last(); !calculated_->Bof(); calculated_->Prior()) check();
    }
    EXPECT_EQ(seen.size(), Names().size());
  }
}

// Without a handler the calculated fields stay NULL on every record, and the
// data fields read as on a dataset without calculated fields.
TEST_P(CalculatedFieldsTest, WithoutAHandlerCalculatedFieldsStayNull) {
  calculated_->Open();
  EXPECT_EQ(Forward(*calculated_), Forward(*plain_));
  for (calculated_->First(); !calculated_->Eof(); calculated_->Next()) {
    EXPECT_TRUE(calculated_->FieldByName("NameCopy")->IsNull());
    EXPECT_TRUE(calculated_->FieldByName("Twice")->IsNull());
  }
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, CalculatedFieldsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Disk" : "Memory";
                         });

}  // namespace
}  // namespace qbx::dataset_testing
