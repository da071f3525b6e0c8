/*
 * Checks how calculated fields and field events behave on an in-memory dataset. MakeDataSet builds
 * three rows with a persistent ID field and a calculated TWICE field, whose value comes from the
 * OnCalcFields handler. The tests then open the dataset, move or edit, and read the result back
 * through the fields.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "dataset_base/numeric_fields.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

// Persistent fields: the data field ID and the calculated field TWICE.
std::unique_ptr<VectorDataSet> MakeDataSet() {
  auto dataset = std::make_unique<VectorDataSet>(
      std::vector<ColumnSpec>{{"ID", ftInteger}, {"NAME", ftString, 8}});
  for (int i = 1; i <= 3; ++i) dataset->AddRow({i, i});
  auto id = std::make_unique<TIntegerField>();
  id->SetFieldName("ID");
  dataset->Fields().Add(std::move(id));
  auto twice = std::make_unique<TIntegerField>();
  twice->SetFieldName("TWICE");
  twice->SetFieldKind(fkCalculated);
  dataset->Fields().Add(std::move(twice));
  // The handler runs with the dataset in dsCalcFields. It reads ID and writes TWICE, so ID 7 gives
  // 14.
  dataset->OnCalcFields = [](TDataSet& d) {
    EXPECT_EQ(d.State(), dsCalcFields);
    d.FieldByName("TWICE")->SetAsInteger(d.FieldByName("ID")->AsInteger() * 2);
  };
  return dataset;
}

TEST(CalculatedFields, ComputedForEachRecordRead) {
  auto dataset = MakeDataSet();
  dataset->Open();
  std::vector<int> values;
  for (; !dataset->Eof(); dataset->Next()) values.push_back(dataset->FieldByName("TWICE")->AsInteger());
  EXPECT_EQ(values, (std::vector<int>{2, 4, 6}));
  // Persistent fields only: NAME has no field.
  EXPECT_EQ(dataset->FindField("NAME"), nullptr);
  EXPECT_EQ(dataset->FieldCount(), 2);
}

// TWICE follows the new ID before any Post, and the dataset is back in dsEdit once the calculation
// is done.
TEST(CalculatedFields, FollowAnEditedDataField) {
  auto dataset = MakeDataSet();
  dataset->Open();
  dataset->Edit();
  dataset->FieldByName("ID")->SetAsInteger(7);
  EXPECT_EQ(dataset->FieldByName("TWICE")->AsInteger(), 14);
  EXPECT_EQ(dataset->State(), dsEdit);
}

TEST(CalculatedFields, NotComputedWithoutAutoCalcFields) {
  auto dataset = MakeDataSet();
  // Switched off before Open, so the handler has not filled TWICE when the first record is read.
  dataset->AutoCalcFields = false;
  dataset->Open();
  EXPECT_TRUE(dataset->FieldByName("TWICE")->IsNull());
}

TEST(FieldEvents, ValidateMayRefuseAndChangeFollowsAWrite) {
  auto dataset = MakeDataSet();
  dataset->Open();
  TField* id = dataset->FieldByName("ID");
  std::vector<int> changes;
  // During validation the field still reads its old value: writing 5 to the first record sees 1
  // here and throws. The second record holds 2, so writing 9 passes.
  id->OnValidate = [](TField& f) {
    if (f.DataSet()->State() == dsEdit && f.DataSet()->FieldByName("ID")->AsInteger() == 1) {
      throw DatabaseError("first record is fixed");
    }
  };
  id->OnChange = [&changes](TField& f) { changes.push_back(f.AsInteger()); };
  dataset->Edit();
  EXPECT_THROW(id->SetAsInteger(5), DatabaseError);
  EXPECT_EQ(id->AsInteger(), 1);
  dataset->Cancel();
  dataset->Next();
  dataset->Edit();
  id->SetAsInteger(9);
  // The refused 5 is absent, because OnChange fires only for a write that validation let through.
  EXPECT_EQ(changes, (std::vector<int>{9}));
  EXPECT_TRUE(dataset->Modified());
}

TEST(FieldEvents, ReadOnlyFieldRefusesWrites) {
  auto dataset = MakeDataSet();
  dataset->Open();
  dataset->FieldByName("ID")->ReadOnly = true;
  dataset->Edit();
  try {
    dataset->FieldByName("ID")->SetAsInteger(3);
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'ID' cannot be modified");
  }
}

}  // namespace
}  // namespace host::testing
