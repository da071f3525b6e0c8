// Behaviour of the definition classes and lists apart from their stream
// forms: types and sizes, record layout, lookups, Assign, sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/schema/sequence_defs.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;
using testing_support::RaisedCode;
using testing_support::RaisedError;

// Exercises the schema definition classes in memory: a field's type yields its sizes, the field
// list turns those sizes into record offsets, and the shared list code handles lookup, ordering
// and copying. Offsets exist only after types are set and CalcFieldOffsets has run. The later
// tests cover sequence counting, the choice of an index by its columns, and constraint flags that
// must follow the list's contents. Errors are checked by code, message or exception type, often
// along with the state left behind.
TEST(FieldDef, SetDataTypeDerivesBaseTypeAndSizes) {
  struct Case {
    AdvancedFieldType type;
    std::int32_t size;
    BaseFieldType base;
    std::int32_t data_size;
    std::int32_t in_record_size;
  };
  // Text sizes include a terminator: 10 characters take 11 bytes, or (10 + 1) * 2 = 22 when wide.
  // Variable strings take only 6 bytes in the record whatever their length, while Bytes has no
  // terminator and stays at 16. Types of fixed size are given 0 and supply their own.
  const Case cases[] = {
      {kAdvChar, 10, kBaseChar, 11, 11},        {kAdvVarchar, 10, kBaseString, 11, 6},
      {kAdvWideChar, 10, kBaseWideChar, 22, 22}, {kAdvWideVarchar, 10, kBaseWideString, 22, 6},
      {kAdvAutoInc, 0, kBaseInt32, 4, 4},       {kAdvTimeStamp, 0, kBaseDateTime, 8, 8},
      {kAdvMemo, 0, kBaseMemo, 8, 6},           {kAdvBytes, 16, kBaseBytes, 16, 16},
      {kAdvExtended, 0, kBaseExtended, 10, 10}, {kAdvBoolean, 0, kBaseLogical, 2, 2},
  };
  for (const Case& c : cases) {
    TQBXFieldDef field;
    field.SetDataType(c.type, c.size);
    EXPECT_EQ(field.BaseType, c.base) << int(c.type);
    EXPECT_EQ(field.DataSize, c.data_size) << int(c.type);
    EXPECT_EQ(field.InRecordSize, c.in_record_size) << int(c.type);
  }
  TQBXFieldDef field;
  // Type code 36 has no known type, so it is refused and the message calls it Unknown.
  EXPECT_EQ(Raised([&] { field.SetDataType(36, 0); }),
            (RaisedError{30007, "Unsuported data type 'Unknown' - Native error: 30007"}));
}

TEST(FieldDefs, NineFieldsHaveATwoByteNullBitmap) {
  TQBXFieldDefs fields;
  for (int i = 0; i < 9; ++i) {
    TQBXFieldDef& field = fields.AddFieldDef();
    field.Name = "F" + std::to_string(i);
    // Field 1 is a varchar of 20 characters, 21 bytes as data and 6 in the record; the other eight
    // are 4-byte integers.
    field.SetDataType(i == 1 ? kAdvVarchar : kAdvInteger, 20);
  }
  fields.GetFieldDef(4).DefaultValue.SetAsInteger(1);
  fields.CalcFieldOffsets();
  // Nine fields need nine bits, one more than a byte holds, so the first field starts at offset 2.
  EXPECT_EQ(fields.NullBitmapSize(), 2);
  EXPECT_EQ(fields.GetFieldDef(0).DataOffset, 2);
  EXPECT_EQ(fields.GetFieldDef(1).DataOffset, 6);
  // The two layouts part after the varchar: field 2 is at 6 + 21 = 27 with the string's full data,
  // but at 6 + 6 = 12 in the stored record.
  EXPECT_EQ(fields.GetFieldDef(2).DataOffset, 6 + 21);
  EXPECT_EQ(fields.GetFieldDef(2).RecordOffset, 6 + 6);
  // Two bitmap bytes, 32 bytes of integers and the string give 55 here and 40 in the stored form
  // below.
  EXPECT_EQ(fields.RecordDataSize(), 2 + 8 * 4 + 21);
  EXPECT_EQ(fields.StoredRecordSize(), 2 + 8 * 4 + 6);
  EXPECT_TRUE(fields.HasBlobOrVarStringFields);
  EXPECT_FALSE(fields.HasAutoIncFields);
  EXPECT_TRUE(fields.HasNonNullDefaults);
}

TEST(MetaObjectDefs, LookupsIgnoreCaseAndListOperationsKeepOrder) {
  TQBXFieldDefs fields;
  for (const char* name : {"Alpha", "Beta", "Gamma", "\xC3\xA9t\xC3\xA9"}) {
    TQBXFieldDef& field = fields.AddFieldDef();
    field.Name = name;
    // The count already includes the new field, so the IDs run 10, 20, 30, 40 and ID 30 is at
    // position 2.
    field.ObjectID = fields.GetCount() * 10;
  }
  EXPECT_EQ(fields.IndexOfName("BETA"), 1);
  // Case folding covers accented letters in UTF-8, not just ASCII.
  EXPECT_EQ(fields.IndexOfName("\xC3\x89T\xC3\x89"), 3);
  EXPECT_EQ(fields.IndexOfName("delta"), -1);
  EXPECT_EQ(fields.FindFieldDef("gamma"), &fields.GetFieldDef(2));
  EXPECT_EQ(fields.IndexOfObjectID(30), 2);
  EXPECT_EQ(fields.FindByObjectID(99), nullptr);

  // Alpha goes to position 2, leaving Beta, Gamma, Alpha; deleting position 0 then removes Beta
  // and brings Gamma to the front.
  fields.Move(0, 2);
  EXPECT_EQ(fields.GetFieldDef(2).Name, "Alpha");
  fields.Delete(0);
  EXPECT_EQ(fields.GetFieldDef(0).Name, "Gamma");
  auto inserted = std::make_unique<TQBXFieldDef>();
  inserted->Name = "First";
  // Ownership of the definition passes to the list.
  fields.Insert(0, std::move(inserted));
  EXPECT_EQ(fields.GetFieldDef(0).Name, "First");
  // The count itself is already out of range, since the last valid position is one less.
  EXPECT_THROW(fields.GetItem(fields.GetCount()), EListError);
  EXPECT_THROW(fields.Delete(-1), EListError);
  fields.Clear();
  EXPECT_EQ(fields.GetCount(), 0);
}

TEST(MetaObjectDefs, AssignRefusesNamesThatDifferOnlyInCase) {
  TQBXFieldDefs source;
  source.AddFieldDef().Name = "Kills";
  source.AddFieldDef().Name = "KILLS";
  TQBXFieldDefs target;
  EXPECT_EQ(RaisedCode([&] { target.Assign(source); }), 10424);

  TQBXIndexDefs indexes;
  indexes.AddIndexDef().Name = "A";
  TQBXIndexDefs indexes_copy;
  indexes_copy.Assign(indexes);
  EXPECT_EQ(indexes_copy.GetCount(), 1);

  // The base list cannot create items, so a derived list has to override this method.
  TQBXMetaObjectDefs base;
  EXPECT_EQ(Raised([&] { base.InternalAddCreated(); }),
            (RaisedError{30339,
                         "The method 'InternalAddCreated' not overrided in class 'TQBXMetaObjectDefs' - Native error: 30339"}));
}

// Short lists find a repeated name by comparing pairs, long ones through
// the source's name map: both must refuse the same names at the same
// place and copy the same definitions.
TEST(MetaObjectDefs, AssignFindsRepeatedNamesAlikeInShortAndLongLists) {
  struct Case {
    std::vector<std::string> names;  // appended after the padding names
    std::int32_t repeated_at;        // within names; -1: none
  };
  // Besides case, the rows cover names that are prefixes of one another, which are distinct, and
  // two empty names, which count as a repeat.
  const Case cases[] = {
      {{"Score", "score"}, 1},
      {{"Score", "Name", "SCORE"}, 2},
      {{"\xC3\x84rger", "\xC3\xA4rger"}, 1},  // upper-cased beyond ASCII
      {{"\xC3\x89mile", "Emile", "\xC3\xA9mile"}, 2},
      {{"Name", "Name_", "Nam"}, -1},
      {{"", "x", ""}, 2},
  };
  // With two or three names appended, 14 to 17 give lists of 16 to 20 entries, while 0 and 40 give
  // clearly short and long ones.
  const std::int32_t paddings[] = {0, 5, 14, 15, 16, 17, 40};
  for (const Case& c : cases) {
    for (const std::int32_t padding : paddings) {
      SCOPED_TRACE(testing::Message() << c.names.front() << " after " << padding);
      TQBXFieldDefs source;
      for (std::int32_t i = 0; i < padding; ++i) source.AddFieldDef().Name = "Field" + std::to_string(i);
      for (const std::string& name : c.names) source.AddFieldDef().Name = name;
      TQBXFieldDefs target;
      // Assign must drop what the target held; a surviving entry would make both count checks
      // below fail.
      target.AddFieldDef().Name = "Stale";
      if (c.repeated_at < 0) {
        target.Assign(source);
        ASSERT_EQ(target.GetCount(), source.GetCount());
        for (std::int32_t i = 0; i < source.GetCount(); ++i) {
          EXPECT_EQ(target.GetItem(i).Name, source.GetItem(i).Name);
        }
        continue;
      }
      EXPECT_EQ(RaisedCode([&] { target.Assign(source); }), 10424);
      // The definitions before the repeated one were copied.
      EXPECT_EQ(target.GetCount(), padding + c.repeated_at);
    }
  }
}

TEST(FieldDef, AssignCopiesEverythingButTableFieldNoAndFormatVersion) {
  TQBXFieldDef source;
  source.Name = "Name";
  source.ObjectID = 3;
  source.SetDataType(kAdvVarchar, 30);
  source.DataOffset = 7;
  source.RecordOffset = 5;
  source.TableFieldNo = 4;
  source.FormatVersion = 2.0;
  source.DefaultValue.SetAsString("x");
  source.BlobBlockSize = 10;
  TQBXFieldDef copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Name, "Name");
  EXPECT_EQ(copy.ObjectID, 3);
  EXPECT_EQ(copy.DataSize, 31);
  EXPECT_EQ(copy.DataOffset, 7);
  EXPECT_EQ(copy.RecordOffset, 5);
  // The copy keeps its own initial values for this and the format version, not the source's 4 and
  // 2.0.
  EXPECT_EQ(copy.TableFieldNo, 0);
  EXPECT_EQ(copy.FormatVersion, kCurrentFormatVersion);
  EXPECT_EQ(copy.BlobBlockSize, 10);
  // The default value is copied deeply, so later changes to the source must not reach the copy.
  source.DefaultValue.SetAsString("changed");
  EXPECT_EQ(copy.DefaultValue.GetAsString(), "x");
}

TEST(SequenceDef, NextValueCyclesOrOverflows) {
  TQBXSequenceDef sequence;
  sequence.Name = "Seq";
  sequence.MinValue = 1;
  sequence.MaxValue = 3;
  // The sequence stands at its maximum, so the next step wraps to MinValue 1 and the one after
  // gives 2.
  sequence.CurrentValue = 3;
  sequence.Cycled = true;
  EXPECT_EQ(sequence.NextValue(), 1);
  EXPECT_EQ(sequence.NextValue(), 2);

  sequence.CurrentValue = 3;
  sequence.Cycled = false;
  EXPECT_EQ(Raised([&] { sequence.NextValue(); }),
            (RaisedError{30009, "Sequence 'Seq' overflow - Native error: 30009"}));
  // The counter has moved past the maximum although the call raised, so a failed NextValue still
  // changes the sequence.
  EXPECT_EQ(sequence.CurrentValue, 4);

  // Here the addition itself cannot be represented, which raises a different exception from
  // passing MaxValue.
  sequence.CurrentValue = INT64_MAX;
  sequence.MaxValue = INT64_MAX;
  EXPECT_THROW(sequence.NextValue(), EIntOverflow);
}

TEST(IndexDefs, FindIndexByColumnsMatchesLeadingColumnsOrderAndCase) {
  TQBXIndexDefs indexes;
  auto add = [&](const char* name, std::int32_t id, std::vector<TQBXIndexColumn> columns) {
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.Name = name;
    index.ObjectID = id;
    index.Columns = std::move(columns);
  };
  // The two flags after the name stand for descending order and for ignoring case.
  add("ByKillsAsc", 1, {{"Kills", false, false}});
  add("ByKillsDesc", 2, {{"KILLS", true, false}, {"Name", false, true}});
  add("ByName", 3, {{"Name", false, true}});

  using L = std::vector<std::string>;
  const L kills{"kills"};
  // An empty string accepts either setting.
  const L desc{"DESC"}, asc{"ASC"}, any{""}, no_case{"NO_CASE"}, with_case{"CASE"};
  // ByKillsDesc matches although it has a second column, because only the leading columns are
  // compared. The result is the index's ObjectID.
  EXPECT_EQ(indexes.FindIndexByColumns(&kills, &desc, &any), 2);
  EXPECT_EQ(indexes.FindIndexByColumns(&kills, &asc, &any), 1);
  // Both Kills indexes fit, and the first in the list wins.
  EXPECT_EQ(indexes.FindIndexByColumns(&kills, &any, &any), 1);
  const L name{"Name"};
  // ByName ignores case, so asking for a case-sensitive column finds nothing; Name in ByKillsDesc
  // is not a leading column.
  EXPECT_EQ(indexes.FindIndexByColumns(&name, &any, &with_case), -1);
  EXPECT_EQ(indexes.FindIndexByColumns(&name, &any, &no_case), 3);
  const L two{"Kills", "name"}, two_any{"", ""};
  // ByKillsAsc has too few columns for this request, so the search goes on to the second index.
  EXPECT_EQ(indexes.FindIndexByColumns(&two, &two_any, &two_any), 2);
  const L none;
  // With no columns requested every index fits, so the first is returned.
  EXPECT_EQ(indexes.FindIndexByColumns(&none, &none, &none), 1);

  // Each missing list has its own code, and so does each flag list whose length differs from the
  // column list.
  EXPECT_EQ(RaisedCode([&] { indexes.FindIndexByColumns(nullptr, &any, &any); }), 10389);
  EXPECT_EQ(RaisedCode([&] { indexes.FindIndexByColumns(&kills, nullptr, &any); }), 10390);
  EXPECT_EQ(RaisedCode([&] { indexes.FindIndexByColumns(&kills, &any, nullptr); }), 10391);
  EXPECT_EQ(RaisedCode([&] { indexes.FindIndexByColumns(&kills, &two_any, &any); }), 10276);
  EXPECT_EQ(RaisedCode([&] { indexes.FindIndexByColumns(&kills, &any, &two_any); }), 10277);

  EXPECT_EQ(indexes.GetPrimaryIndex(), nullptr);
  indexes.GetIndexDef(2).Primary = true;
  EXPECT_EQ(indexes.GetPrimaryIndex(), &indexes.GetIndexDef(2));
  EXPECT_EQ(indexes.FindIndexDef("bykillsdesc"), &indexes.GetIndexDef(1));
}

TEST(IndexDef, SetColumnCountGrowsAndShrinks) {
  TQBXIndexDef index;
  index.SetColumnCount(2);
  index.GetColumn(1).FieldName = "B";
  // Growing keeps the existing columns and adds blank ones at the end.
  index.SetColumnCount(3);
  EXPECT_EQ(index.GetColumn(1).FieldName, "B");
  EXPECT_EQ(index.GetColumn(2).FieldName, "");
  index.SetColumnCount(1);
  EXPECT_EQ(index.GetColumnCount(), 1);
  EXPECT_THROW(index.GetColumn(1), EListError);
}

TEST(ConstraintDefs, AssignCopiesByKindAndKeepsTheFlags) {
  TQBXConstraintDefs source;
  source.AddNotNull().Name = "Same";
  source.AddCheck().Name = "Same";  // names are not compared here
  TQBXConstraintDefForeignKeyAction& action = source.AddForeignKeyAction();
  // No action does not count as an update action, whereas restrict does count as a delete action.
  action.UpdateRule = kRuleNoAction;
  action.DeleteRule = kRuleRestrict;
  TQBXConstraintDefs copy;
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.GetConstraintDef(1).Kind, kConstraintCheck);
  EXPECT_EQ(copy.GetConstraintDef(0).ObjectID, 0);
  // A foreign key action does not count as a foreign key; the two flags are separate.
  EXPECT_FALSE(copy.HasForeignKeys);
  EXPECT_TRUE(copy.HasForeignKeyActions);
  EXPECT_FALSE(copy.HasUpdateActions());
  EXPECT_TRUE(copy.HasDeleteActions());  // restrict counts as an action
  // Removing the only action must also bring the flags back to false.
  copy.Delete(2);
  EXPECT_FALSE(copy.HasForeignKeyActions);
  EXPECT_FALSE(copy.HasDeleteActions());

  TQBXConstraintDefs with_fk;
  with_fk.AddForeignKey();
  EXPECT_TRUE(with_fk.HasForeignKeys);
  // An added foreign key starts with ObjectID -1, unlike the not-null constraint above, which
  // reads 0.
  EXPECT_EQ(with_fk.GetConstraintDef(0).ObjectID, -1);
}

}  // namespace
}  // namespace qbx
