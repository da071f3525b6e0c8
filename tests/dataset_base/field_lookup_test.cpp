// Finding a dataset's fields by name: any casing finds the field, as spelled
// or not, and renames, removals and clears leave no stale name behind; the
// same in a short list, searched in order, and in a long one, hashed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "dataset_base/numeric_fields.h"
#include "platform/casing.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

// The parameter: fields added after the six named ones.
class FieldLookupTest : public ::testing::TestWithParam<int> {
 protected:
  FieldLookupTest() : dataset_(std::vector<ColumnSpec>{{"ID", ftInteger}}) {
    for (const char* name : {"ID", "Name", "Größe", "straße", "Émile", ""}) Add(name);
    for (int i = 0; i < GetParam(); ++i) Add("Extra" + std::to_string(i));
  }

  TField* Add(const std::string& name) {
    auto field = std::make_unique<TIntegerField>();
    field->SetFieldName(name);
    return dataset_.Fields().Add(std::move(field));
  }
  TField* Field(int index) { return dataset_.Fields()[index]; }

  VectorDataSet dataset_;
};

TEST_P(FieldLookupTest, AnyCasingFindsTheOneField) {
  struct Case {
    const char* name;
    int index;  // -1: no field
  };
  const Case cases[] = {
      {"ID", 0},          {"id", 0},         {"Id", 0},          {"Name", 1},
      {"NAME", 1},        {"name", 1},       {"Größe", 2},       {"GRÖSSE", 2},
      {"größe", 2},       {"straße", 3},     {"STRASSE", 3},     {"Émile", 4},
      {"émile", 4},       {"ÉMILE", 4},      {"", -1},           {"Nam", -1},
      {"Name ", -1},      {"IDX", -1},       {"Grosse", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TField* expected = c.index < 0 ? nullptr : Field(c.index);
    EXPECT_EQ(dataset_.FindField(c.name), expected);
    if (expected != nullptr) { EXPECT_EQ(dataset_.FieldByName(c.name), expected); }
  }
  EXPECT_THROW(dataset_.FieldByName("Nam"), DatabaseError);
}

TEST_P(FieldLookupTest, ANameTakenInAnyCasingIsRefused) {
  for (const char* taken : {"id", "NAME", "GRÖSSE", "Strasse", "émile"}) {
    SCOPED_TRACE(taken);
    EXPECT_THROW(Add(taken), DatabaseError);
    EXPECT_THROW(Field(5)->SetFieldName(taken), DatabaseError);
  }
  EXPECT_EQ(dataset_.FieldCount(), 6 + GetParam());
  EXPECT_EQ(dataset_.FindField("Name"), Field(1));
}

TEST_P(FieldLookupTest, RenamesRemovalsAndClearsLeaveNoStaleName) {
  TField* name = Field(1);
  name->SetFieldName("Alias");
  EXPECT_EQ(dataset_.FindField("Name"), nullptr);
  EXPECT_EQ(dataset_.FindField("NAME"), nullptr);
  EXPECT_EQ(dataset_.FindField("Alias"), name);
  EXPECT_EQ(dataset_.FindField("ALIAS"), name);
  // Only the casing changes: the old spelling still finds the field.
  name->SetFieldName("ALIAS");
  EXPECT_EQ(dataset_.FindField("Alias"), name);
  EXPECT_EQ(name->FieldName(), "ALIAS");
  // The freed name can be taken by another field.
  TField* again = Add("Name");
  EXPECT_EQ(dataset_.FindField("name"), again);

  std::unique_ptr<TField> removed = dataset_.Fields().Remove(Field(0));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(dataset_.FindField("ID"), nullptr);
  EXPECT_EQ(dataset_.FindField("id"), nullptr);
  EXPECT_EQ(dataset_.FindField("Größe"), Field(1)) << "the fields after it moved up";
  EXPECT_EQ(dataset_.FindField("Größe")->Index(), 1);

  dataset_.Fields().Clear();
  for (const char* name_spelled : {"Name", "name", "ALIAS", "Größe", "straße"}) {
    EXPECT_EQ(dataset_.FindField(name_spelled), nullptr) << name_spelled;
  }
  TField* fresh = Add("Name");
  EXPECT_EQ(dataset_.FindField("Name"), fresh);
}

TEST_P(FieldLookupTest, EveryFieldIsFoundAsTheListShrinksFieldByField) {
  while (dataset_.FieldCount() > 0) {
    for (int i = 0; i < dataset_.FieldCount(); ++i) {
      TField* field = Field(i);
      SCOPED_TRACE(field->FieldName());
      EXPECT_EQ(field->Index(), i);
      if (field->FieldName().empty()) continue;
      EXPECT_EQ(dataset_.FindField(field->FieldName()), field);
      EXPECT_EQ(dataset_.FindField(platform::UpperUtf8(field->FieldName())), field);
    }
    const std::string last = Field(dataset_.FieldCount() - 1)->FieldName();
    ASSERT_NE(dataset_.Fields().Remove(Field(dataset_.FieldCount() - 1)), nullptr);
    if (!last.empty()) { EXPECT_EQ(dataset_.FindField(last), nullptr) << last; }
  }
  // The names removed are free again.
  TField* again = Add("EMILE");
  EXPECT_EQ(dataset_.FindField("Émile"), nullptr);
  EXPECT_EQ(dataset_.FindField("emile"), again);
}

TEST_P(FieldLookupTest, EachLookupFindsItsOwnFieldWhateverWasFoundBefore) {
  // Rows are read field after field: every pair of lookups, in the fields'
  // order and out of it, as spelled and in another casing.
  const std::vector<std::string> names = {"ID", "Name", "Größe", "straße", "Émile"};
  for (std::size_t first = 0; first < names.size(); ++first) {
    for (std::size_t second = 0; second < names.size(); ++second) {
      SCOPED_TRACE(names[first] + " then " + names[second]);
      ASSERT_EQ(dataset_.FindField(names[first]), Field(static_cast<int>(first)));
      EXPECT_EQ(dataset_.FindField(names[second]), Field(static_cast<int>(second)));
      ASSERT_EQ(dataset_.FindField(names[first]), Field(static_cast<int>(first)));
      EXPECT_EQ(dataset_.FindField(platform::UpperUtf8(names[second])),
                Field(static_cast<int>(second)));
    }
  }
  // The field after the one found last is renamed, then removed: its old
  // name finds nothing, and the field moved into its place is found.
  ASSERT_EQ(dataset_.FindField("ID"), Field(0));
  Field(1)->SetFieldName("Alias");
  EXPECT_EQ(dataset_.FindField("Name"), nullptr);
  ASSERT_EQ(dataset_.FindField("ID"), Field(0));
  ASSERT_NE(dataset_.Fields().Remove(Field(1)), nullptr);
  EXPECT_EQ(dataset_.FindField("Alias"), nullptr);
  ASSERT_EQ(dataset_.FindField("ID"), Field(0));
  EXPECT_EQ(dataset_.FindField("Größe"), Field(1));
  // The same for the field before the one found last, and for the one
  // before the first, round the end of the list.
  Field(0)->SetFieldName("Key");
  EXPECT_EQ(dataset_.FindField("ID"), nullptr);
  ASSERT_EQ(dataset_.FindField("Key"), Field(0));
  TField* last = Field(dataset_.FieldCount() - 1);
  const std::string last_name = last->FieldName();
  last->SetFieldName("Last");
  EXPECT_EQ(dataset_.FindField(last_name), nullptr);
  ASSERT_EQ(dataset_.FindField("Key"), Field(0));
  EXPECT_EQ(dataset_.FindField("Last"), last);
  Field(0)->SetFieldName("ID");
  // The field found last stood at the end of a list that then shrank.
  TField* tail = Add("Tail");
  ASSERT_EQ(dataset_.FindField("Tail"), tail);
  while (dataset_.FieldCount() > 1) ASSERT_NE(dataset_.Fields().Remove(Field(1)), nullptr);
  EXPECT_EQ(dataset_.FindField("Tail"), nullptr);
  EXPECT_EQ(dataset_.FindField("ID"), Field(0));
}

INSTANTIATE_TEST_SUITE_P(ShortAndLongLists, FieldLookupTest, ::testing::Values(0, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Short") : std::string("Long");
                         });

}  // namespace
}  // namespace host::testing
