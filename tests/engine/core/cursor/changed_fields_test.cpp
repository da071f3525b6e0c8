// Changed fields between two record buffers: each field type alone, NULL
// bits, and a kept layout that must follow field definitions changed after
// it was taken.
#include "engine/core/cursor/changed_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/stream.h"
#include "engine/core/schema/field_defs.h"

namespace qbx {
namespace {

struct FieldType {
  const char* name;
  AdvancedFieldType type;
  std::int32_t size;
};

void AddField(TQBXFieldDefs& fields, const FieldType& field_type) {
  TQBXFieldDef& field = fields.AddFieldDef();
  field.Name = field_type.name;
  field.SetDataType(field_type.type, field_type.size);
}

// Fields of one, two, four, eight and eleven bytes.
const FieldType kMixed[] = {{"Flag", kAdvBoolean, 0},   {"Small", kAdvSmallInt, 0},
                            {"Count", kAdvInteger, 0},  {"Ratio", kAdvDouble, 0},
                            {"Name", kAdvChar, 10},     {"Total", kAdvLargeInt, 0}};

void AddMixed(TQBXFieldDefs& fields) {
  for (const FieldType& field_type : kMixed) AddField(fields, field_type);
  fields.CalcFieldOffsets();
}

// The mixed fields placed by hand, the last field first behind the NULL bitmap.
void AddMixedReversed(TQBXFieldDefs& fields) {
  for (const FieldType& field_type : kMixed) AddField(fields, field_type);
  std::int32_t offset = fields.NullBitmapSize();
  for (std::int32_t n = fields.GetCount() - 1; n >= 0; --n) {
    fields.GetFieldDef(n).DataOffset = offset;
    offset += fields.GetFieldDef(n).DataSize;
  }
}

// Two equal record buffers of fields, every field present, with room to
// spare so that a layout read past their end shows as a wrong answer.
struct Records {
  explicit Records(const TQBXFieldDefs& fields)
      : old_record(static_cast<std::size_t>(DataEnd(fields)) + 64, 0x11), new_record(old_record) {
    std::memset(old_record.data(), 0, static_cast<std::size_t>(fields.NullBitmapSize()));
    std::memset(new_record.data(), 0, static_cast<std::size_t>(fields.NullBitmapSize()));
  }
  static std::int32_t DataEnd(const TQBXFieldDefs& fields) {
    std::int32_t end = 0;
    for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
      end = std::max(end, fields.GetFieldDef(n).DataOffset + fields.GetFieldDef(n).DataSize);
    }
    return end;
  }
  // Changes the last byte of the field in the new record.
  void Change(const TQBXFieldDefs& fields, const char* name) {
    const TQBXFieldDef& field = *fields.FindFieldDef(name);
    new_record[static_cast<std::size_t>(field.DataOffset + field.DataSize - 1)] ^= 0x5A;
  }

  std::vector<std::uint8_t> old_record;
  std::vector<std::uint8_t> new_record;
};

// The numbers of the named fields, ascending, as the finder lists them.
std::vector<std::int32_t> FieldsNamed(const TQBXFieldDefs& fields, const std::vector<const char*>& names) {
  std::vector<std::int32_t> changed;
  for (const char* name : names) changed.push_back(fields.IndexOfName(name));
  std::sort(changed.begin(), changed.end());
  return changed;
}

// Changes each named field alone and expects the finder to answer that field.
void ExpectEachFoundAlone(TQBXChangedFields& finder, const TQBXFieldDefs& fields,
                          const std::vector<const char*>& names) {
  std::vector<std::int32_t> changed;
  for (const char* name : names) {
    Records records(fields);
    records.Change(fields, name);
    finder.Find(fields, records.old_record.data(), records.new_record.data(), changed);
    EXPECT_EQ(changed, FieldsNamed(fields, {name})) << name;
  }
}

struct Layout {
  const char* what;
  void (*add_fields)(TQBXFieldDefs& fields);
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.what; }

class ChangedFieldsTest : public ::testing::TestWithParam<Layout> {
 protected:
  ChangedFieldsTest() { GetParam().add_fields(fields_); }

  TQBXFieldDefs fields_;
  TQBXChangedFields finder_;
  std::vector<std::int32_t> changed_;
};

TEST_P(ChangedFieldsTest, EachFieldIsFoundAloneWhateverItsSize) {
  std::vector<const char*> names;
  for (const FieldType& field_type : kMixed) names.push_back(field_type.name);
  ExpectEachFoundAlone(finder_, fields_, names);
  Records same(fields_);
  finder_.Find(fields_, same.old_record.data(), same.new_record.data(), changed_);
  EXPECT_EQ(changed_, FieldsNamed(fields_, {}));
}

TEST_P(ChangedFieldsTest, NeighboursChangedTogetherAreEachFound) {
  Records records(fields_);
  for (const char* name : {"Flag", "Small", "Name", "Total"}) records.Change(fields_, name);
  // The first byte of Count too: a field is found by any byte of its own.
  records.new_record[static_cast<std::size_t>(fields_.FindFieldDef("Count")->DataOffset)] ^= 1;
  finder_.Find(fields_, records.old_record.data(), records.new_record.data(), changed_);
  EXPECT_EQ(changed_, FieldsNamed(fields_, {"Flag", "Small", "Count", "Name", "Total"}));
}

TEST_P(ChangedFieldsTest, ANullBitChangesAFieldAndTheBytesBehindANullInBothDoNot) {
  const std::int64_t name = fields_.IndexOfName("Name");
  Records records(fields_);
  SetNullBit(true, name, records.new_record.data());
  finder_.Find(fields_, records.old_record.data(), records.new_record.data(), changed_);
  EXPECT_EQ(changed_, FieldsNamed(fields_, {"Name"}));
  // NULL in both: the bytes there are no value.
  SetNullBit(true, name, records.old_record.data());
  records.Change(fields_, "Name");
  finder_.Find(fields_, records.old_record.data(), records.new_record.data(), changed_);
  EXPECT_EQ(changed_, FieldsNamed(fields_, {}));
}

TEST_P(ChangedFieldsTest, FieldsFoundByNullBitAndByBytesComeInFieldOrder) {
  Records records(fields_);
  SetNullBit(true, fields_.IndexOfName("Name"), records.new_record.data());
  for (const char* name : {"Flag", "Total"}) records.Change(fields_, name);
  finder_.Find(fields_, records.old_record.data(), records.new_record.data(), changed_);
  EXPECT_EQ(changed_, FieldsNamed(fields_, {"Flag", "Name", "Total"}));
}

const Layout kLayouts[] = {{"in list order", AddMixed}, {"by hand, last field first", AddMixedReversed}};

INSTANTIATE_TEST_SUITE_P(EachLayout, ChangedFieldsTest, ::testing::ValuesIn(kLayouts));

// A way the field definitions change after the finder took their layout:
// the fields it answers for and their places must be those of the list
// asked with now.
struct LayoutChange {
  const char* what;
  std::function<const TQBXFieldDefs&(TQBXFieldDefs& fields, TQBXFieldDefs& other)> change;
};

void PrintTo(const LayoutChange& change, std::ostream* out) { *out << change.what; }

class LayoutChangeTest : public ::testing::TestWithParam<LayoutChange> {};

const LayoutChange kLayoutChanges[] = {
    {"a field widened",
     [](TQBXFieldDefs& fields, TQBXFieldDefs&) -> const TQBXFieldDefs& {
       fields.GetFieldDef(1).SetDataType(kAdvLargeInt, 0);
       fields.CalcFieldOffsets();
       return fields;
     }},
    {"a field inserted in front",
     [](TQBXFieldDefs& fields, TQBXFieldDefs&) -> const TQBXFieldDefs& {
       auto field = std::make_unique<TQBXFieldDef>();
       field->Name = "First";
       field->SetDataType(kAdvDouble, 0);
       fields.Insert(0, std::move(field));
       fields.CalcFieldOffsets();
       return fields;
     }},
    {"a field removed",
     [](TQBXFieldDefs& fields, TQBXFieldDefs&) -> const TQBXFieldDefs& {
       fields.Delete(0);
       fields.CalcFieldOffsets();
       return fields;
     }},
    {"the fields installed anew in another order",
     [](TQBXFieldDefs& fields, TQBXFieldDefs&) -> const TQBXFieldDefs& {
       fields.Clear();
       for (auto at = std::rbegin(kMixed); at != std::rend(kMixed); ++at) AddField(fields, *at);
       fields.CalcFieldOffsets();
       return fields;
     }},
    // As another process's change of the table reaches it.
    {"the fields reloaded",
     [](TQBXFieldDefs& fields, TQBXFieldDefs& other) -> const TQBXFieldDefs& {
       for (auto at = std::rbegin(kMixed); at != std::rend(kMixed); ++at) AddField(other, *at);
       TQBXMemoryStream stream;
       other.SaveToStream(stream);
       stream.SetPosition(0);
       fields.LoadFromStream(stream);
       fields.CalcFieldOffsets();
       return fields;
     }},
    // A restructure installs a list of its own.
    {"another list of the same fields",
     [](TQBXFieldDefs&, TQBXFieldDefs& other) -> const TQBXFieldDefs& {
       AddField(other, {"Pad", kAdvChar, 5});
       for (const FieldType& field_type : kMixed) AddField(other, field_type);
       other.CalcFieldOffsets();
       return other;
     }},
};

TEST_P(LayoutChangeTest, TheChangedFieldIsFoundByTheLayoutAsItStandsNow) {
  TQBXFieldDefs fields;
  AddMixed(fields);
  TQBXChangedFields finder;
  std::vector<std::int32_t> changed;
  Records before(fields);
  finder.Find(fields, before.old_record.data(), before.new_record.data(), changed);  // takes the layout
  TQBXFieldDefs other;
  ExpectEachFoundAlone(finder, GetParam().change(fields, other), {"Count", "Name", "Total"});
}

INSTANTIATE_TEST_SUITE_P(EachChange, LayoutChangeTest, ::testing::ValuesIn(kLayoutChanges));

}  // namespace
}  // namespace qbx
