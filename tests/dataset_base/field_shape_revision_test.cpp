// A field's shape revision is all a reader checks before reading it the way
// it worked out for the field earlier: every change of where or how the
// value lies must give a number the reader has never seen, and no two
// fields may ever share one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "dataset_base/numeric_fields.h"
#include "dataset_base/text_fields.h"
#include "tests/dataset_base/vector_dataset.h"

namespace host::testing {
namespace {

struct ShapeChange {
  const char* what;
  std::function<void(TField&)> change;
};

TEST(FieldShapeRevision, EachChangeOfShapeGivesANumberNeverSeenBefore) {
  const ShapeChange changes[] = {
      {"size", [](TField& f) { f.SetSize(3); }},
      {"size back", [](TField& f) { f.SetSize(10); }},
      {"field number", [](TField& f) { f.SetFieldNo(2); }},
      {"field number back", [](TField& f) { f.SetFieldNo(1); }},
      {"kind", [](TField& f) { f.SetFieldKind(fkInternalCalc); }},
      {"kind back", [](TField& f) { f.SetFieldKind(fkData); }},
  };
  TStringField field(10);
  field.SetFieldNo(1);
  std::set<std::uint64_t> seen{field.ShapeRevision()};
  for (const ShapeChange& change : changes) {
    change.change(field);
    EXPECT_TRUE(seen.insert(field.ShapeRevision()).second) << "after the change of " << change.what;
  }
}

// A calculated field's slot is placed when the dataset opens.
TEST(FieldShapeRevision, PlacingACalculatedSlotGivesANewNumber) {
  VectorDataSet dataset({{"A", ftInteger}});
  dataset.AddRow({1});
  auto data = std::make_unique<TIntegerField>();
  data->SetFieldName("A");
  dataset.Fields().Add(std::move(data));
  auto made = std::make_unique<TIntegerField>();
  made->SetFieldName("C");
  made->SetFieldKind(fkCalculated);
  TField* calculated = dataset.Fields().Add(std::move(made));
  const std::uint64_t before = calculated->ShapeRevision();
  dataset.Open();
  EXPECT_NE(calculated->ShapeRevision(), before);
}

TEST(FieldShapeRevision, NoTwoFieldsShareANumberEvenWhereOneStoodBefore) {
  std::set<std::uint64_t> seen;
  for (int n = 0; n < 100; ++n) {
    // Each made where the last one stood, most likely, with the same shape.
    auto field = std::make_unique<TIntegerField>();
    EXPECT_TRUE(seen.insert(field->ShapeRevision()).second) << "field " << n;
  }
}

}  // namespace
}  // namespace host::testing
