// The engine-specific field list to the engine's definitions and back, as a
// table is created from it and later described by an open cursor.
#include <gtest/gtest.h>

#include <string>

#include "engine/dataset/definitions/field_def_conversion.h"
#include "tests/engine/dataset/definitions/adv_field_def_expect.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExpectRaises;
using testing_support::Raised;

// Starting at 100 keeps an ObjectID from being equal to a field's position, so code that mixes up
// the two fails. The number also turns up in the error text expected for a missing field.
constexpr std::int32_t kFirstFieldId = 100;

// Gives the fields ObjectIDs and points the field constraints at them, as
// creating the table does.
void NumberAsCreated(TQBXFieldDefs& fields, TQBXConstraintDefs& constraints) {
  // The six fields of the fixture get ObjectIDs 100 to 105 and TableFieldNo 0 to 5.
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    fields.GetFieldDef(i).ObjectID = kFirstFieldId + i;
    fields.GetFieldDef(i).TableFieldNo = i;
  }
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    // The cast gives null for constraints that are not field rules. Key constraints are passed
    // over this way, as their Reference3 names an index and not a field.
    auto* rule = dynamic_cast<TQBXConstraintDefFieldRule*>(&constraints.GetConstraintDef(i));
    if (rule == nullptr) continue;
    // The conversion leaves a field rule with the field's name; the ID is looked up from it here.
    // The result is dereferenced unchecked, so each field rule must name a field in the list, and
    // the fields must be numbered first.
    rule->Reference3.ID = fields.FindByName(rule->Reference3.Name)->ObjectID;
  }
}

// A cursor showing the table's fields in reverse order.
void ReversedCursorFields(const TQBXFieldDefs& table, TQBXFieldDefs& cursor) {
  // With six fields, cursor position 0 shows table field 5, whose ObjectID is 105.
  for (std::int32_t i = table.GetCount() - 1; i >= 0; --i) {
    TQBXFieldDef& field = cursor.AddFieldDef();
    field.Assign(table.GetFieldDef(i));
    // ObjectID and TableFieldNo are set by hand, so the link back to the table does not depend on
    // whether Assign carries them over.
    field.ObjectID = table.GetFieldDef(i).ObjectID;
    field.TableFieldNo = i;
  }
}

// Sets up six field definitions and three indexes as input and leaves fields_ and constraints_
// empty for the conversion to fill. GoogleTest builds a new fixture for each test, so a test may
// change adv_ freely.
class EngineDefsConversion : public ::testing::Test {
 protected:
  EngineDefsConversion() {
    // Each reference returned by Add is finished with before the next Add, so the set-up does not
    // need references to survive the list growing.
    TQBXAdvFieldDef& id = adv_.Add();
    id.Name = "Id";
    id.DataType = kAdvAutoIncLargeInt;
    id.Required = true;
    // All five sequence settings differ from those of a new definition (1, 0, 0, INT64_MAX and
    // false), so one that gets lost in conversion shows up.
    id.Increment = 5;
    id.InitialValue = 10;
    id.MinValue = 1;
    id.MaxValue = 1000;
    id.Cycled = true;

    TQBXAdvFieldDef& name = adv_.Add();
    // The space and brackets have to pass through as part of the name.
    name.Name = "Player [Name]";
    name.DataType = kAdvWideVarchar;
    name.Size = 64;
    name.Required = true;
    name.DefaultValue.SetAsString("nobody");

    TQBXAdvFieldDef& score = adv_.Add();
    score.Name = "Score";
    score.DataType = kAdvInteger;
    // Only the lower bound is set, and to 0. This makes a CHECK with an open upper side and shows
    // that 0 counts as a bound while NULL does not.
    score.CheckMinValue.SetAsInteger(0);

    TQBXAdvFieldDef& rank = adv_.Add();
    rank.Name = "Rank";
    rank.DataType = kAdvSmallInt;
    rank.CheckMinValue.SetAsInteger(1);
    rank.CheckMaxValue.SetAsInteger(200);

    TQBXAdvFieldDef& photo = adv_.Add();
    photo.Name = "Photo";
    photo.DataType = kAdvGraphic;
    photo.BlobCompressionAlgorithm = caBZIP;
    photo.BlobCompressionMode = 9;
    photo.BlobBlockSize = 4096;

    TQBXAdvFieldDef& notes = adv_.Add();
    notes.Name = "Notes";
    notes.DataType = kAdvWideMemo;
    // The block size is left at its default here, unlike for Photo, and is expected to arrive as
    // kDefaultBlobBlockSize.
    notes.BlobCompressionAlgorithm = caPPM;
    notes.BlobCompressionMode = 4;

    TQBXIndexDef& primary = indexes_.AddIndexDef();
    primary.Name = "ByPrimaryKeyAsc";
    primary.ObjectID = 7;
    primary.Primary = true;
    primary.Unique = true;
    primary.Columns = {{"Id", false, false}};
    TQBXIndexDef& unique = indexes_.AddIndexDef();
    unique.Name = "ByPlayerNameUnique";
    unique.ObjectID = 8;
    unique.Unique = true;
    unique.Columns = {{"Player [Name]", false, true}, {"Rank", true, false}};
    TQBXIndexDef& plain = indexes_.AddIndexDef();
    // Neither Primary nor Unique is set, so this index adds no constraint to the list.
    plain.Name = "ByScoreDesc";
    plain.Columns = {{"Score", true, false}};
  }

  TQBXAdvFieldDefs adv_;
  TQBXIndexDefs indexes_;
  TQBXFieldDefs fields_;
  TQBXConstraintDefs constraints_;
};

TEST_F(EngineDefsConversion, FieldsKeepTypeSequenceDefaultAndBlobSettings) {
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kPermanent, fields_, constraints_);
  ASSERT_EQ(fields_.GetCount(), adv_.GetCount());
  const TQBXFieldDef& id = fields_.GetFieldDef(0);
  EXPECT_EQ(id.AdvancedType, kAdvAutoIncLargeInt);
  // The base type is not in the input; the conversion derives it from the declared type.
  EXPECT_EQ(id.BaseType, kBaseInt64);
  EXPECT_EQ(id.AutoIncIncrement, 5);
  EXPECT_EQ(id.AutoIncInitialValue, 10);
  EXPECT_EQ(id.AutoIncMinValue, 1);
  EXPECT_EQ(id.AutoIncMaxValue, 1000);
  EXPECT_TRUE(id.AutoIncCycled);
  const TQBXFieldDef& name = fields_.GetFieldDef(1);
  EXPECT_EQ(name.Name, "Player [Name]");
  EXPECT_EQ(name.Size, 64);
  EXPECT_EQ(name.DefaultValue.GetAsString(), "nobody");
  EXPECT_TRUE(fields_.GetFieldDef(2).DefaultValue.IsNull());
  const TQBXFieldDef& photo = fields_.GetFieldDef(4);
  // The engine's field holds the algorithm as a number, and caBZIP becomes 2.
  EXPECT_EQ(photo.BlobCompressionAlgorithm, 2);
  EXPECT_EQ(photo.BlobCompressionMode, 9);
  EXPECT_EQ(photo.BlobBlockSize, 4096);
  EXPECT_EQ(fields_.GetFieldDef(5).BlobBlockSize, kDefaultBlobBlockSize);
}

TEST_F(EngineDefsConversion, ConstraintsFollowRequiredCheckBoundsAndKeyIndexes) {
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kPermanent, fields_, constraints_);
  // NOT NULL Id, NOT NULL name, CHECK Score, CHECK Rank, primary, unique.
  ASSERT_EQ(constraints_.GetCount(), 6);
  // The positions used here fix the order: NOT NULL rules in field order, then checks, then keys.
  // A cast to a reference throws std::bad_cast on another kind of constraint, so a changed order
  // fails the test.
  const auto& not_null = dynamic_cast<const TQBXConstraintDefNotNull&>(constraints_.GetConstraintDef(1));
  EXPECT_EQ(not_null.Reference3.Name, "Player [Name]");
  const auto& open_max = dynamic_cast<const TQBXConstraintDefCheck&>(constraints_.GetConstraintDef(2));
  EXPECT_EQ(open_max.Reference3.Name, "Score");
  EXPECT_EQ(open_max.MinValue.GetAsInteger(), 0);
  // The bound that was not given stays NULL instead of turning into a number.
  EXPECT_TRUE(open_max.MaxValue.IsNull());
  const auto& primary = dynamic_cast<const TQBXConstraintDefPrimary&>(constraints_.GetConstraintDef(4));
  EXPECT_EQ(primary.Name, "ByPrimaryKeyAsc");
  // For a key constraint Reference3 points at the index behind it, by name and by ObjectID.
  EXPECT_EQ(primary.Reference3.Name, "ByPrimaryKeyAsc");
  EXPECT_EQ(primary.Reference3.ID, 7);
  ASSERT_EQ(primary.Columns.size(), 1u);
  EXPECT_EQ(primary.Columns[0].Name, "Id");
  const TQBXConstraintDef& unique = constraints_.GetConstraintDef(5);
  // Kind is checked besides the cast, because a primary key can also be handled as a
  // TQBXConstraintDefUnique, as AddKeyConstraintForIndex does when it returns one.
  EXPECT_EQ(unique.Kind, kConstraintUnique);
  const auto& unique_key = dynamic_cast<const TQBXConstraintDefUnique&>(unique);
  EXPECT_EQ(unique_key.Reference3.ID, 8);
  ASSERT_EQ(unique_key.Columns.size(), 2u);
  EXPECT_EQ(unique_key.Columns[0].Name, "Player [Name]");
  EXPECT_EQ(unique_key.Columns[1].Name, "Rank");
}

TEST_F(EngineDefsConversion, ATemporaryTableGetsNoConstraints) {
  constraints_.AddNotNull();  // cleared even so
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kTemporary, fields_, constraints_);
  EXPECT_EQ(fields_.GetCount(), adv_.GetCount());
  EXPECT_EQ(constraints_.GetCount(), 0);
}

TEST_F(EngineDefsConversion, ATypeTheEngineCannotStoreIsRefused) {
  // DataType accepts a plain number, so Score can be given one that the conversion has to refuse
  // with error 30007.
  adv_.GetItem(2).DataType = 36;
  ExpectRaises(30007, [&] {
    AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kPermanent, fields_, constraints_);
  });
}

TEST_F(EngineDefsConversion, RoundTripThroughAnOpenCursorKeepsEveryAttribute) {
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kPermanent, fields_, constraints_);
  NumberAsCreated(fields_, constraints_);
  TQBXFieldDefs cursor;
  // The cursor's order is the reverse of the table's, yet the result is expected in table order.
  // Matching fields by cursor position would pair Id with Notes.
  ReversedCursorFields(fields_, cursor);

  TQBXAdvFieldDefs back;
  back.Add().Name = "stale";
  EngineDefsToAdvFieldDefs(fields_, cursor, constraints_, back);
  ASSERT_EQ(back.GetCount(), adv_.GetCount());
  for (std::int32_t i = 0; i < adv_.GetCount(); ++i) {
    // The original input is the expected side, so this covers both directions together: the
    // constraints made from Required and the bounds must turn back into those same members.
    ExpectSameAdvFieldDef(back.GetItem(i), adv_.GetItem(i));
  }
  // The helper shows just that the two sides agree; these literals pin the actual values.
  EXPECT_EQ(back.GetItem(1).DefaultValue.GetAsString(), "nobody");
  EXPECT_EQ(back.GetItem(3).CheckMinValue.GetAsInteger(), 1);
  EXPECT_EQ(back.GetItem(3).CheckMaxValue.GetAsInteger(), 200);
}

TEST_F(EngineDefsConversion, HostDefinitionsOfAnOpenTableTakeRequiredFromNotNull) {
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kPermanent, fields_, constraints_);
  NumberAsCreated(fields_, constraints_);
  host::TFieldDefs host_defs(nullptr);
  EngineDefsToFieldDefs(fields_, constraints_, host_defs);
  ASSERT_EQ(host_defs.Count(), 6);
  // The flags come from the NOT NULL constraints on Id and the name. Score has a CHECK but no NOT
  // NULL, so it is not required.
  EXPECT_TRUE(host_defs[0].Required);
  EXPECT_TRUE(host_defs[1].Required);
  EXPECT_FALSE(host_defs[2].Required);
  // What the host types cannot hold is lost on this path.
  EXPECT_EQ(host_defs[0].DataType, host::ftLargeint);
  EXPECT_EQ(host_defs[1].DataType, host::ftWideString);
  EXPECT_EQ(host_defs[5].DataType, host::ftMemo);
}

TEST_F(EngineDefsConversion, ACompressionIdOutsideTheKnownOnesReadsAsNone) {
  // A temporary table yields no constraints, so there are no references to resolve. The fields
  // therefore need no numbering, and fields_ can act as its own cursor below.
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kTemporary, fields_, constraints_);
  // Only Photo's number is changed; Notes, checked below, must still read as caPPM.
  fields_.GetFieldDef(4).BlobCompressionAlgorithm = 7;
  TQBXAdvFieldDefs back;
  EngineDefsToAdvFieldDefs(fields_, fields_, constraints_, back);
  EXPECT_EQ(back.GetItem(4).BlobCompressionAlgorithm, caNone);
  EXPECT_EQ(back.GetItem(5).BlobCompressionAlgorithm, caPPM);

  // The other direction follows the same rule: a value outside the enumeration is written as 0 and
  // does not raise an error.
  adv_.GetItem(4).BlobCompressionAlgorithm = static_cast<TCompressionAlgorithm>(9);
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kTemporary, fields_, constraints_);
  EXPECT_EQ(fields_.GetFieldDef(4).BlobCompressionAlgorithm, 0);
}

TEST_F(EngineDefsConversion, AConstraintOnAFieldTheCursorLacksIsRefused) {
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kPermanent, fields_, constraints_);
  NumberAsCreated(fields_, constraints_);
  TQBXFieldDefs cursor;  // shows no field
  TQBXAdvFieldDefs back;
  const auto not_null = Raised([&] { EngineDefsToAdvFieldDefs(fields_, cursor, constraints_, back); });
  // The first constraint is the NOT NULL on Id, whose ObjectID is 100, so that is the number in
  // the message. The lookup goes through the cursor's fields: the table itself does have field
  // 100.
  EXPECT_EQ(not_null.code, 30032);
  EXPECT_NE(not_null.message.find("Field #100 not found"), std::string::npos) << not_null.message;

  TQBXConstraintDefs checks_only;
  // A CHECK on a missing field has its own code, 30031 against 30032 for NOT NULL, so it needs a
  // list without any NOT NULL that would fail first.
  checks_only.AddCheck().Reference3.ID = 555;
  ExpectRaises(30031, [&] { EngineDefsToAdvFieldDefs(fields_, cursor, checks_only, back); });
}

TEST_F(EngineDefsConversion, KeyAndForeignKeyConstraintsAreSkippedWhenDescribing) {
  TQBXConstraintDefs keys;
  // These constraints are left bare and refer to no field, so the call below would be expected to
  // fail if it tried to resolve them.
  keys.AddPrimaryKey();
  keys.AddUnique();
  keys.AddForeignKey();
  keys.AddForeignKeyAction();
  AdvFieldDefsToEngineDefs(adv_, indexes_, TableLifetime::kTemporary, fields_, constraints_);
  TQBXAdvFieldDefs back;
  EngineDefsToAdvFieldDefs(fields_, fields_, keys, back);
  EXPECT_EQ(back.GetCount(), adv_.GetCount());
  // Id is required in adv_, but describing takes Required from NOT NULL constraints, and this list
  // has none.
  EXPECT_FALSE(back.GetItem(0).Required);
}

TEST(AddKeyConstraintForIndex, APrimaryAndUniqueIndexYieldsOnlyAPrimaryKey) {
  TQBXIndexDef index;
  index.Name = "Key";
  index.Columns = {{"A", false, false}};
  TQBXConstraintDefs constraints;
  // An index that is neither unique nor primary yields null and leaves the list untouched.
  EXPECT_EQ(AddKeyConstraintForIndex(index, constraints), nullptr);
  EXPECT_EQ(constraints.GetCount(), 0);

  index.Unique = true;
  // With both flags set, Primary takes precedence and a single constraint is added, not one for
  // each flag.
  index.Primary = true;
  const TQBXConstraintDefUnique* key = AddKeyConstraintForIndex(index, constraints);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Kind, kConstraintPrimaryKey);
  EXPECT_EQ(constraints.GetCount(), 1);

  // The call appends: the primary key from before stays, and the count goes from 1 to 2.
  index.Primary = false;
  key = AddKeyConstraintForIndex(index, constraints);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Kind, kConstraintUnique);
  EXPECT_EQ(constraints.GetCount(), 2);
}

}  // namespace
}  // namespace qbx
