// Field manager: defaults and autoincrement values written into new records,
// an autoincrement value that does not fit its field refused instead of
// wrapped, and the definitions' stream form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/stream.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "tests/engine/support/index_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::index_testing {
namespace {

using testing_support::RaisedCode;

// Runs a field manager without a table: tests define fields, attach sequences to the autoincrement
// ones, build an all-NULL record and let ApplyDefaults fill it. Field and sequence are joined by
// the sequence's ID, and both managers live in the fixture. Fields must be added before NullRecord
// is called, because it computes the offsets that the record's size and later reads depend on.
class FieldManagerTest : public ::testing::Test {
 protected:
  FieldManagerTest() : sequences_(nullptr), manager_(nullptr, &sequences_) {}

  TQBXFieldDef& AddField(const char* name, AdvancedFieldType type, std::int32_t size = 0) {
    TQBXFieldDef& field = manager_.FieldDefs().AddFieldDef();
    field.Name = name;
    field.SetDataType(type, size);
    return field;
  }
  // An autoincrement field with a sequence whose next value is next.
  TQBXFieldDef& AddCounter(const char* name, AdvancedFieldType type, std::int64_t next) {
    TQBXFieldDef& field = AddField(name, type);
    TQBXSequenceDef& sequence = sequences_.SequenceDefs().AddSequenceDef();
    // The new definition is already counted, so the first sequence gets 501.
    sequence.ObjectID = 500 + sequences_.SequenceDefs().GetCount();
    sequence.Name = std::string("$S_Autoinc$T$") + name;
    sequence.MinValue = 0;
    // The sequence itself has practically no upper end, so a refusal comes from the field's type
    // and not from the sequence running out.
    sequence.MaxValue = INT64_MAX;
    // Drawing adds the increment first: for next = 300 the stored value is 299, and the first draw
    // gives 300.
    sequence.CurrentValue = next - 1;
    sequence.Increment = 1;
    sequence.Cycled = false;
    field.SequenceID = sequence.ObjectID;
    return field;
  }
  std::vector<std::uint8_t> NullRecord() {
    manager_.FieldDefs().CalcFieldOffsets();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(manager_.FieldDefs().RecordDataSize()), 0);
    for (std::int32_t n = 0; n < manager_.FieldDefs().GetCount(); ++n) SetNullBit(true, n, record.data());
    return record;
  }
  // A set bit means NULL. Field 10, for example, is bit 2 of byte 1.
  bool IsNull(const std::vector<std::uint8_t>& record, std::int32_t n) {
    return (record[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1u;
  }
  // T must have the size of the stored field, since sizeof(T) bytes are copied from its offset.
  // Copying also avoids an unaligned access.
  template <typename T>
  T Read(const std::vector<std::uint8_t>& record, std::int32_t n) {
    T value;
    std::memcpy(&value, record.data() + manager_.FieldDefs().GetFieldDef(n).DataOffset, sizeof value);
    return value;
  }

  TestSession session_{4};
  // Declared before manager_, which is given its address, so it is destroyed after it.
  TQBXBaseSequenceManager sequences_;
  TQBXBaseFieldManager manager_;
};

TEST_F(FieldManagerTest, DefaultsAndCountersFillANewRecord) {
  AddField("Kills", kAdvInteger).DefaultValue.SetAsInteger(7);
  AddField("Name", kAdvVarchar, 8).DefaultValue.SetAsString("Newcomer-with-a-long-name");
  AddField("Note", kAdvInteger);
  AddCounter("Serial", kAdvAutoIncSmallInt, 300);
  auto record = NullRecord();
  manager_.ApplyDefaults(&session_, record.data(), true);
  EXPECT_EQ(Read<std::int32_t>(record, 0), 7);
  EXPECT_FALSE(IsNull(record, 0));
  const char* name = reinterpret_cast<const char*>(record.data() + manager_.FieldDefs().GetFieldDef(1).DataOffset);
  // The default is longer than the field, so it is compared with as much of the text as was kept.
  // The next check requires that length to leave room for the terminator.
  EXPECT_EQ(std::string(name), std::string("Newcomer-with-a-long-name").substr(0, std::strlen(name)));
  EXPECT_LT(std::strlen(name), static_cast<std::size_t>(manager_.FieldDefs().GetFieldDef(1).DataSize));
  // With neither a default nor a sequence, the field stays NULL.
  EXPECT_TRUE(IsNull(record, 2));
  EXPECT_EQ(Read<std::int16_t>(record, 3), 300);  // the low two bytes of the value
  EXPECT_FALSE(IsNull(record, 3));
}

TEST_F(FieldManagerTest, CountersWaitForTheFlag) {
  AddCounter("Serial", kAdvAutoIncInteger, 1);
  auto record = NullRecord();
  manager_.ApplyDefaults(&session_, record.data(), false);
  EXPECT_TRUE(IsNull(record, 0));
  // The value is still next - 1 = 0, so no number was used up while the flag was off.
  EXPECT_EQ(sequences_.SequenceDefs().GetSequenceDef(0).CurrentValue, 0);
}

TEST_F(FieldManagerTest, ATableWithoutDefaultsIsLeftAlone) {
  AddField("Kills", kAdvInteger);
  auto record = NullRecord();
  const auto before = record;
  // A null session is accepted here because no counter has to be drawn; ACounterNeedsASession
  // shows the opposite case.
  manager_.ApplyDefaults(nullptr, record.data(), true);
  EXPECT_EQ(record, before);
}

// A value past the field's type would wrap to one handed out before.
TEST_F(FieldManagerTest, ACounterPastItsTypeIsRefusedNotWrapped) {
  struct Case {
    AdvancedFieldType type;
    std::int64_t next;
    bool fits;
  };
  // Values sit on the edge of each type: 32767 is the last that fits a signed two-byte field and
  // 32768 the first that does not, while the unsigned one goes on to 65535.
  const Case cases[] = {
      {kAdvAutoIncSmallInt, 32767, true},  {kAdvAutoIncSmallInt, 32768, false},
      {kAdvAutoIncWord, 65535, true},      {kAdvAutoIncWord, 65536, false},
      {kAdvAutoIncByte, 256, false},       {kAdvAutoIncShortInt, 128, false},
      {kAdvAutoIncInteger, 2147483648LL, false}, {kAdvAutoIncCardinal, 4294967295LL, true},
      {kAdvAutoIncLargeInt, 1LL << 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " / " << c.next);
    // Both lists are emptied, so the case's counter is field 0 again and its sequence is the only
    // one.
    manager_.FieldDefs().Clear();
    sequences_.SequenceDefs().Clear();
    AddCounter("Serial", c.type, c.next);
    auto record = NullRecord();
    if (c.fits) {
      manager_.ApplyDefaults(&session_, record.data(), true);
      EXPECT_FALSE(IsNull(record, 0));
    } else {
      try {
        manager_.ApplyDefaults(&session_, record.data(), true);
        ADD_FAILURE() << "no error";
      } catch (const EQBXException& error) {
        EXPECT_EQ(error.NativeError(), 30009);
        EXPECT_NE(error.Message().find("Sequence '$S_Autoinc$T$Serial' overflow"), std::string::npos);
      }
      // The refused value must not reach the record: the field is still NULL after the error.
      EXPECT_TRUE(IsNull(record, 0));
    }
  }
}

TEST_F(FieldManagerTest, ACounterNeedsASession) {
  AddCounter("Serial", kAdvAutoIncInteger, 1);
  auto record = NullRecord();
  EXPECT_EQ(RaisedCode([&] { manager_.ApplyDefaults(nullptr, record.data(), true); }), 10425);
}

TEST_F(FieldManagerTest, TheStreamFormCarriesTheDefinitions) {
  AddField("Kills", kAdvInteger).DefaultValue.SetAsInteger(3);
  AddField("Name", kAdvVarchar, 20);
  TQBXMemoryStream stream;
  manager_.SaveToStream(stream);
  // Saving leaves the position behind the written data, so the stream is rewound before loading.
  stream.SetPosition(0);
  // Loading definitions needs neither a table nor a sequence manager.
  TQBXBaseFieldManager loaded(nullptr, nullptr);
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.FieldDefs().GetCount(), 2);
  EXPECT_EQ(loaded.FieldDefs().GetFieldDef(1).Name, "Name");
  EXPECT_EQ(loaded.FieldDefs().GetFieldDef(0).DefaultValue.GetAsInteger(), 3);
  EXPECT_DOUBLE_EQ(loaded.FormatVersion, 4.2);
}

}  // namespace
}  // namespace qbx::index_testing
