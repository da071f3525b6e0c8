// Stream forms of the metadata definitions: golden bytes, round trips of
// every kind, format versions 2.0 and 4.2, truncated and corrupt streams, and
// definitions the form cannot hold refused before anything is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/schema/sequence_defs.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/write_budget_stream.h"

namespace qbx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::Raised;
using testing_support::RaisedError;

// Copies the stream's whole content whatever its position, so a test can call it right after
// saving. A null buffer gives an empty vector, which avoids arithmetic on a null pointer.
Bytes BytesOf(TQBXMemoryStream& stream) {
  const auto* data = stream.Memory();
  return data == nullptr ? Bytes() : Bytes(data, data + stream.GetSize());
}

// Works for single definitions and for lists alike, since both offer SaveToStream. Field
// definitions follow their own FormatVersion, so a test sets that on the object before calling
// this.
template <typename T>
Bytes Save(const T& object) {
  TQBXMemoryStream stream;
  object.SaveToStream(stream);
  return BytesOf(stream);
}

// Loads into an object the caller supplies, so a test can preset its version or stale values
// first. An exception from the load is not caught here and fails the test.
template <typename T>
void Load(T& object, const Bytes& bytes) {
  TQBXMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // Writing leaves the position at the end; without the rewind the load would find nothing to
  // read.
  stream.SetPosition(0);
  object.LoadFromStream(stream);
  // A reader that stops early could still fill the object correctly, so the position is checked as
  // well. In a list, one byte left over would shift every later definition.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << "bytes left unread";
}

// Returns the error code the load raises, or 0 when it raises none. The caller passes a function
// rather than an object, because definitions and lists share no type here and some tests need a
// fresh object for each load.
std::int32_t LoadError(const std::function<void(TQBXStream&)>& load, const Bytes& bytes) {
  TQBXMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  return testing_support::RaisedCode([&] { load(stream); });
}

// Simulates a stream cut after length bytes, so length is also the offset of the first missing
// byte. It must not exceed the size of bytes, because nothing here checks it.
Bytes Prefix(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// --- field definitions ------------------------------------------------------

TEST(FieldDefStream, GoldenBytesOfAnInteger) {
  // Fixes the exact layout: a one-byte name length, the name, a four-byte ObjectID with the low
  // byte first, one byte each for base and advanced type, and a four-byte size. A round trip alone
  // would miss a change made to both the writer and the reader.
  TQBXFieldDef field;
  field.Name = "Id";
  field.ObjectID = 5;
  field.SetDataType(kAdvInteger, 0);
  const Bytes expected = {0x02, 'I', 'd', 0x05, 0, 0, 0,  // base part
                          0x07, 0x07, 0, 0, 0, 0,          // types and size
                          0x00, 0xFF};                      // no default
  EXPECT_EQ(Save(field), expected);
}

TEST(FieldDefStream, VarcharCarriesBlobSettingsOnlyFromVersion2099) {
  TQBXFieldDef field;
  field.Name = "Name";
  field.ObjectID = 6;
  field.SetDataType(kAdvVarchar, 20);
  const Bytes head = {0x04, 'N', 'a', 'm', 'e', 0x06, 0, 0, 0, 0x03, 0x02, 0x14, 0, 0, 0};
  Bytes v20 = head;
  v20.insert(v20.end(), {0x00, 0xFF});
  Bytes v42 = head;
  // The six bytes between head and the default are algorithm 0, mode 0 and the block size 00 90 01
  // 00, which is 0x19000 = 102400 with the low byte first. The 2.0 form goes straight from the
  // size to the default.
  v42.insert(v42.end(), {0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0xFF});

  for (const auto& [version, expected] : {std::pair{2.0, v20}, std::pair{4.2, v42}}) {
    SCOPED_TRACE(version);
    field.FormatVersion = version;
    EXPECT_EQ(Save(field), expected);
    TQBXFieldDef same;
    // The stream carries no version of its own, so the reader must be told the same version as the
    // writer before it loads.
    same.FormatVersion = version;
    Load(same, expected);
    EXPECT_EQ(same.Size, 20);
    // Neither DataSize nor InRecordSize has bytes in the expected form, so loading has to derive
    // them from the type and the size of 20.
    EXPECT_EQ(same.DataSize, 21);
    EXPECT_EQ(same.InRecordSize, 6);
    // Holds for both versions: 4.2 reads the value from the stream, while 2.0 stores none and the
    // definition keeps 102400 as its default.
    EXPECT_EQ(same.BlobBlockSize, 102400);
  }
  // Read under the other version, the bytes no longer line up.
  TQBXFieldDef wrong;
  wrong.FormatVersion = 4.2;
  // After the size, the 2.0 bytes hold just the two for the default. A 4.2 reader expects six
  // bytes of blob settings there, so the load has to fail; which code it raises is left open.
  EXPECT_NE(LoadError([&](TQBXStream& s) { wrong.LoadFromStream(s); }, v20), 0);
}

// Puts four types with different optional parts in one list: auto-increment settings, blob
// settings with a text default, a memo, and an integer with a default. A part read at the wrong
// length would misalign the definitions after it.
TEST(FieldDefStream, ListRoundTripKeepsEveryAttribute) {
  TQBXFieldDefs fields;
  TQBXFieldDef& id = fields.AddFieldDef();
  id.Name = "Id";
  id.ObjectID = 1;
  id.SetDataType(kAdvAutoIncInteger, 0);
  id.SequenceID = 44;
  id.AutoIncIncrement = 2;
  id.AutoIncInitialValue = 10;
  // A negative minimum shows that the sign survives the eight-byte form.
  id.AutoIncMinValue = -5;
  id.AutoIncMaxValue = 1000;
  id.AutoIncCycled = true;
  TQBXFieldDef& name = fields.AddFieldDef();
  name.Name = "PlayerName";
  name.ObjectID = 2;
  name.SetDataType(kAdvVarchar, 63);
  name.BlobCompressionAlgorithm = 1;
  name.BlobCompressionMode = 6;
  name.BlobBlockSize = 4096;
  name.DefaultValue.SetAsString("nobody");
  TQBXFieldDef& memo = fields.AddFieldDef();
  memo.Name = "Notes";
  memo.ObjectID = 3;
  memo.SetDataType(kAdvMemo, 0);
  TQBXFieldDef& kills = fields.AddFieldDef();
  kills.Name = "Kills";
  kills.ObjectID = 4;
  kills.SetDataType(kAdvInteger, 0);
  // A default of 0 is a stored value and differs from having no default, so the two must not be
  // merged when saving.
  kills.DefaultValue.SetAsInteger(0);

  const Bytes bytes = Save(fields);
  TQBXFieldDefs copy;
  Load(copy, bytes);
  ASSERT_EQ(copy.GetCount(), 4);
  const TQBXFieldDef& id2 = copy.GetFieldDef(0);
  EXPECT_EQ(id2.AdvancedType, kAdvAutoIncInteger);
  // The test sets just the advanced type; SetDataType picks the base type that goes with it, and
  // both are stored.
  EXPECT_EQ(id2.BaseType, kBaseInt32);
  EXPECT_EQ(id2.SequenceID, 44);
  EXPECT_EQ(id2.AutoIncIncrement, 2);
  EXPECT_EQ(id2.AutoIncInitialValue, 10);
  EXPECT_EQ(id2.AutoIncMinValue, -5);
  EXPECT_EQ(id2.AutoIncMaxValue, 1000);
  EXPECT_TRUE(id2.AutoIncCycled);
  const TQBXFieldDef& name2 = copy.GetFieldDef(1);
  EXPECT_EQ(name2.Name, "PlayerName");
  EXPECT_EQ(name2.BlobCompressionAlgorithm, 1);
  EXPECT_EQ(name2.BlobCompressionMode, 6);
  EXPECT_EQ(name2.BlobBlockSize, 4096);
  EXPECT_EQ(name2.DefaultValue.GetAsString(), "nobody");
  EXPECT_EQ(copy.GetFieldDef(2).BaseType, kBaseMemo);
  EXPECT_EQ(copy.GetFieldDef(3).DefaultValue.GetAsInteger(), 0);
  // Saving the copy again must give identical bytes. This also covers what is not compared one by
  // one, such as the object IDs, and would show a default of 0 that came back as no default.
  EXPECT_EQ(Save(copy), bytes);
}

// Each field of the form has its own error code, so the code tells where a stream broke off.
// Several cuts inside one field, such as 11 and 14 in the four-byte size, must give the same code.
TEST(FieldDefStream, TruncatedDefinitionRaisesTheCodeOfItsField) {
  TQBXFieldDef field;
  field.Name = "Name";
  field.ObjectID = 6;
  field.SetDataType(kAdvVarchar, 20);
  // A default that is set lengthens the form: two single bytes at 21 and 22, a four-byte length at
  // 23 and two bytes of value at 27, which makes 29 bytes in all.
  field.DefaultValue.SetAsString("x");
  const Bytes bytes = Save(field);  // format version 4.2
  // Offset of the first missing byte -> code of the field it falls in.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {
      {0, 10166}, {1, 10167}, {4, 10167}, {5, 10169}, {8, 10169}, {9, 10187},
      {10, 10188}, {11, 10189}, {14, 10189}, {15, 10192}, {16, 10193}, {17, 10194},
      {20, 10194}, {21, 10183}, {22, 10184}, {23, 10185}, {27, 10186}, {28, 10186}};
  for (const auto& [length, code] : cases) {
    SCOPED_TRACE(length);
    TQBXFieldDef read;
    EXPECT_EQ(LoadError([&](TQBXStream& s) { read.LoadFromStream(s); }, Prefix(bytes, length)), code);
  }
}

TEST(FieldDefStream, TruncatedAutoIncSettingsRaiseTheirCodes) {
  TQBXFieldDef field;
  field.Name = "A";
  field.SetDataType(kAdvAutoInc, 0);
  const Bytes bytes = Save(field);
  // 2 + 4 name and ID, 6 type bytes: the sequence ID starts at 12.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {
      {12, 10195}, {16, 10690}, {24, 10691}, {32, 10692}, {40, 10693}, {48, 10694}};
  // The sequence ID takes 4 bytes, four settings take 8 each and the cycled flag takes 1: 12 + 4 +
  // 32 + 1 = 49. The flag is the last byte, so this type stores no default value after it.
  ASSERT_EQ(bytes.size(), 49u);
  for (const auto& [length, code] : cases) {
    SCOPED_TRACE(length);
    TQBXFieldDef read;
    EXPECT_EQ(LoadError([&](TQBXStream& s) { read.LoadFromStream(s); }, Prefix(bytes, length)), code);
  }
}

// Here the streams have enough bytes but hold values that make no sense. The reader must refuse
// them with the code of the field concerned instead of building a definition from them.
TEST(FieldDefStream, CorruptTypeCodesSizesAndCountsAreRefused) {
  TQBXFieldDef field;
  field.Name = "Id";
  field.SetDataType(kAdvInteger, 0);
  const Bytes good = Save(field);
  // Returns a copy of the valid bytes with patch written over them from offset on, so cases do not
  // affect each other. For the name "Id" the base type is at 7, the advanced type at 8 and the
  // size at 9 to 12.
  auto with = [&](std::size_t offset, std::vector<std::uint8_t> patch) {
    Bytes bytes = good;
    for (std::size_t i = 0; i < patch.size(); ++i) bytes[offset + i] = patch[i];
    return bytes;
  };
  auto load_field = [](TQBXStream& s) { TQBXFieldDef f; f.LoadFromStream(s); };
  EXPECT_EQ(LoadError(load_field, with(7, {0})), 10187);            // base type 0
  EXPECT_EQ(LoadError(load_field, with(7, {25})), 10187);           // base type 25
  EXPECT_EQ(LoadError(load_field, with(8, {36})), 10188);           // advanced type 36
  // The value 2 is a valid advanced type by itself, as the Varchar golden bytes show. It is
  // refused because it does not fit the base type read just before it, so the code is that of the
  // advanced type.
  EXPECT_EQ(LoadError(load_field, with(8, {2})), 10188);            // Varchar is not base 7
  EXPECT_EQ(LoadError(load_field, with(9, {0xFF, 0xFF, 0xFF, 0xFF})), 10189);  // size -1
  EXPECT_EQ(LoadError(load_field, with(9, {0xFF, 0xFF, 0xFF, 0x7F})), 10189);  // size 2^31-1

  TQBXFieldDef memo;
  memo.SetDataType(kAdvMemo, 0);
  Bytes negative_block = Save(memo);
  // With an empty name the type and size bytes end at 11. Algorithm and mode take two more, so the
  // block size fills 13 to 16 and its sign bit is in byte 16.
  negative_block[11 + 2 + 3] = 0xFF;  // top byte of the block size
  EXPECT_EQ(LoadError(load_field, negative_block), 10194);

  auto load_list = [](TQBXStream& s) { TQBXFieldDefs l; l.LoadFromStream(s); };
  EXPECT_EQ(LoadError(load_list, {0xFF, 0xFF, 0xFF, 0xFF}), 10159);           // negative count
  // A count can be positive and still impossible: three bytes cannot hold 2^31-1 definitions.
  // Refusing it at the count keeps the reader from starting on items that cannot be there.
  EXPECT_EQ(LoadError(load_list, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0}), 10159);   // count past the end
}

TEST(FieldDefStream, ListKeepsTheDefinitionsReadBeforeAFailure) {
  TQBXFieldDefs fields;
  for (const char* name : {"A", "B"}) {
    TQBXFieldDef& f = fields.AddFieldDef();
    f.Name = name;
    f.SetDataType(kAdvInteger, 0);
  }
  Bytes bytes = Save(fields);
  // Cuts the last byte of B's default, so A is complete and B fails at its very end.
  bytes.pop_back();
  TQBXFieldDefs read;
  TQBXMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  EXPECT_THROW(read.LoadFromStream(stream), EQBXException);
  // The definition that failed is dropped even though its name had been read. The constraint list
  // behaves differently and keeps its partly read entry.
  ASSERT_EQ(read.GetCount(), 1);
  EXPECT_EQ(read.GetFieldDef(0).Name, "A");
}

// The code SaveToStream raises when the stream takes only limit bytes.
template <typename T>
std::int32_t SaveError(const T& object, std::int64_t limit) {
  testing_support::WriteBudgetStream stream(limit);
  // The result is 0 when every write fits, which is how the callers confirm the full length of a
  // form.
  return testing_support::RaisedCode([&] { object.SaveToStream(stream); });
}

TEST(FieldDefStream, ShortWritesRaiseTheCodeOfTheirField) {
  TQBXFieldDefs fields;
  TQBXFieldDef& field = fields.AddFieldDef();
  field.Name = "Name";
  field.SetDataType(kAdvVarchar, 20);
  field.DefaultValue.SetAsString("x");
  // The list's count comes first: field offsets are shifted by 4.
  const std::vector<std::pair<std::int64_t, std::int32_t>> cases = {
      {0, 10158}, {4, 10164}, {5, 10165}, {9, 10168}, {13, 10170}, {14, 10171}, {15, 10172},
      {19, 10175}, {20, 10176}, {21, 10177}, {25, 10179}, {26, 10180}, {27, 10181}, {31, 10182}};
  // The codes for writing differ from those for reading the same field: a missing name length
  // gives 10164 here and 10166 on load.
  for (const auto& [limit, code] : cases) EXPECT_EQ(SaveError(fields, limit), code) << limit;
  // The 4 bytes of the count and the 29 of the definition fit exactly. This proves that the table
  // above reaches the end of the form.
  EXPECT_EQ(SaveError(fields, 33), 0);
}

// Goes through a unique constraint inside a list. Each limit is the offset where a field starts,
// so that field's write is the first one that cannot complete.
TEST(ConstraintDefStream, ShortWritesRaiseTheCodeOfTheirField) {
  TQBXConstraintDefs list;
  TQBXConstraintDefUnique& unique = list.AddUnique();
  unique.Name = "U";
  unique.Columns = {{"C", 1}};
  // count 4, kind 1, base 6, IDs 12, names 5 + 5 + 5, column count 4, column 4 + 4 + 2.
  const std::vector<std::pair<std::int64_t, std::int32_t>> cases = {
      {0, 10158}, {4, 10219}, {11, 30313}, {15, 30314}, {19, 30318}, {23, 30315}, {27, 30316},
      {28, 30317}, {32, 30318}, {33, 30323}, {37, 30324}, {38, 30319}, {42, 30320}, {46, 30321},
      {50, 30322}};
  for (const auto& [limit, code] : cases) EXPECT_EQ(SaveError(list, limit), code) << limit;
  // 4 + 1 + 6 + 12 + 15 + 4 + 10 = 52 bytes, so with this limit nothing is cut short.
  EXPECT_EQ(SaveError(list, 52), 0);
}

// --- sequences ------------------------------------------------------------------

TEST(SequenceDefStream, GoldenBytesAndRoundTrip) {
  // Minimum, maximum, increment and cycled are left alone, so the expected bytes also fix their
  // defaults. Changing one of those defaults changes what is saved for a new sequence.
  TQBXSequenceDef sequence;
  sequence.Name = "S";
  sequence.ObjectID = 2;
  sequence.CurrentValue = 3;
  const Bytes expected = {0x01, 'S', 0x02, 0, 0, 0, 0x0B,
                          0, 0, 0, 0, 0, 0, 0, 0,                    // minimum
                          0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,        // maximum 2^32-1
                          3, 0, 0, 0, 0, 0, 0, 0,                    // current
                          1, 0, 0, 0, 0, 0, 0, 0,                    // increment
                          0x01};                                     // cycled
  EXPECT_EQ(Save(sequence), expected);
  TQBXSequenceDef copy;
  Load(copy, expected);
  EXPECT_EQ(copy.CurrentValue, 3);
  EXPECT_EQ(copy.MaxValue, 4294967295LL);
  EXPECT_TRUE(copy.Cycled);
  // The cuts are at the start of the type byte, the four eight-byte values and the cycled flag: 7,
  // 15, 23 and 31 are the values, 39 is the flag and the whole form is 40 bytes.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {
      {6, 10212}, {7, 10213}, {15, 10214}, {23, 10215}, {31, 10216}, {39, 10217}};
  for (const auto& [length, code] : cases) {
    TQBXSequenceDef read;
    EXPECT_EQ(LoadError([&](TQBXStream& s) { read.LoadFromStream(s); }, Prefix(expected, length)), code)
        << length;
  }
}

// --- indexes ------------------------------------------------------------------------

TQBXIndexDef& AddIndex(TQBXIndexDefs& list, const std::string& name, std::int32_t id,
                       std::vector<TQBXIndexColumn> columns) {
  TQBXIndexDef& index = list.AddIndexDef();
  index.Name = name;
  index.ObjectID = id;
  index.Columns = std::move(columns);
  // The reference points at the entry in the list, so a caller can go on to set attributes such as
  // Temporary on the stored index.
  return index;
}

TEST(IndexDefStream, GoldenBytesAndRoundTrip) {
  TQBXIndexDef index;
  index.Name = "PK";
  index.ObjectID = 9;
  index.Unique = true;
  index.Primary = true;
  index.Columns = {{"Id", false, true}};
  const Bytes expected = {0x02, 'P', 'K', 0x09, 0, 0, 0,
                          0x00, 0x01, 0x01,             // kind, unique, primary
                          0x01, 0, 0, 0,                // column count
                          0xFF, 0xFF, 0xFF, 0xFF,       // root page -1
                          0x02, 'I', 'd', 0x00, 0x01};  // column
  EXPECT_EQ(Save(index), expected);
  TQBXIndexDef copy;
  // Temporary has no byte in the form. It is set beforehand to show that loading clears it and
  // does not leave the old value of a reused object.
  copy.Temporary = true;
  Load(copy, expected);
  EXPECT_FALSE(copy.Temporary);
  EXPECT_TRUE(copy.Primary);
  ASSERT_EQ(copy.GetColumnCount(), 1);
  EXPECT_EQ(copy.GetColumn(0).FieldName, "Id");
  EXPECT_TRUE(copy.GetColumn(0).CaseInsensitive);
  EXPECT_EQ(copy.RootPage, -1);

  // The cut at 14 leaves a count of 1 with nothing behind it, yet it gives the root page's code.
  // The reader takes the root page first and only then weighs the count against the bytes left.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {
      {7, 10349}, {8, 10350}, {9, 10351}, {10, 10352}, {14, 10353}, {17, 10353}};
  for (const auto& [length, code] : cases) {
    TQBXIndexDef read;
    EXPECT_EQ(LoadError([&](TQBXStream& s) { read.LoadFromStream(s); }, Prefix(expected, length)), code)
        << length;
  }
}

// A count that promises more than the bytes left is refused at the count;
// inside the promised items each field reports its own code.
TEST(IndexDefStream, TruncatedColumnsRaiseTheCodeOfTheirField) {
  TQBXIndexDef index;
  index.Name = "PK";
  index.Columns = {{"Column0001", false, false}, {"Column0002", true, false}};
  const Bytes bytes = Save(index);  // columns at 18 and 31, 13 bytes each
  ASSERT_EQ(bytes.size(), 44u);
  // Cuts at 18 and 20 leave too little for two columns and are refused with the count's code. At
  // 31 the 13 bytes left pass that check, so the first column is read and the second fails at its
  // own name length.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {
      {18, 10352}, {20, 10352}, {31, 10358}, {32, 10359}, {41, 10359}, {42, 10360}, {43, 10361}};
  for (const auto& [length, code] : cases) {
    TQBXIndexDef read;
    EXPECT_EQ(LoadError([&](TQBXStream& s) { read.LoadFromStream(s); }, Prefix(bytes, length)), code)
        << length;
  }
}

// A column name holds 1 to 255 bytes; a stored length of 0 is refused at
// the length, whichever column carries it.
TEST(IndexDefStream, AnEmptyColumnNameIsRefused) {
  TQBXIndexDef index;
  index.Name = "PK";
  index.Columns = {{"Column0001", false, false}, {"Column0002", true, false}};
  // Offsets 18 and 31 are the name lengths of the first and second column, as each column takes 1
  // + 10 + 1 + 1 bytes.
  for (const std::size_t length_at : {18u, 31u}) {
    Bytes bytes = Save(index);
    bytes[length_at] = 0;
    TQBXIndexDef read;
    EXPECT_EQ(LoadError([&](TQBXStream& s) { read.LoadFromStream(s); }, bytes), 10358) << length_at;
  }
}

TEST(IndexDefStream, TemporaryIndexesAreNotWritten) {
  TQBXIndexDefs indexes;
  AddIndex(indexes, "A", 1, {{"X", false, false}});
  AddIndex(indexes, "Tmp", 2, {{"Y", false, false}}).Temporary = true;
  AddIndex(indexes, "B", 3, {{"Z", true, false}});
  const Bytes bytes = Save(indexes);
  // The low byte of the count. It must leave out the temporary index, because a reader told to
  // expect 3 would look for a definition that was not written.
  EXPECT_EQ(bytes[0], 2);
  TQBXIndexDefs copy;
  Load(copy, bytes);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetIndexDef(0).Name, "A");
  EXPECT_EQ(copy.GetIndexDef(1).Name, "B");
  EXPECT_TRUE(copy.GetIndexDef(1).GetColumn(0).Descending);
}

// --- constraints ----------------------------------------------------------------------

void FillEveryKind(TQBXConstraintDefs& list) {
  // Adds one constraint of each of the six kinds, in the order of their kind codes 0 to 5, which
  // the round trip test relies on when it casts by position. The names, IDs and rules vary so that
  // swapped fields show up.
  TQBXConstraintDefPrimary& pk = list.AddPrimaryKey();
  pk.Name = "PK_Players";
  pk.ObjectID = 11;
  pk.Reference2.Name = "TVNPlayers";
  pk.Reference3 = {"PK", 9};
  pk.Columns = {{"Id", 1}};
  TQBXConstraintDefForeignKey& fk = list.AddForeignKey();
  fk.Name = "FK_Team";
  fk.ObjectID = 12;
  fk.Reference1.Name = "Teams";
  fk.Reference2 = {"FKA_Team", 31};
  fk.DeleteRule = kRuleCascade;
  fk.UpdateRule = kRuleNoAction;
  fk.MatchType = kMatchFull;
  fk.Columns = {{"TeamId", 7}, {"Season", 8}};
  TQBXConstraintDefUnique& unique = list.AddUnique();
  unique.Name = "U_Name";
  unique.ObjectID = 13;
  unique.Reference2.Name = "TVNPlayers";
  unique.Reference3 = {"ByName", 10};
  unique.Columns = {{"PlayerName", 2}};
  TQBXConstraintDefNotNull& not_null = list.AddNotNull();
  not_null.Name = "$C_NotNull$TVNPlayers$PlayerName";
  not_null.Reference2.Name = "TVNPlayers";
  not_null.Reference3 = {"PlayerName", 2};
  TQBXConstraintDefCheck& check = list.AddCheck();
  check.Name = "CK";
  check.Reference2.Name = "TVNPlayers";
  check.Reference3 = {"Kills", 4};
  // Just the minimum is set, so one check constraint covers both a bound with a value and a bound
  // without one.
  check.MinValue.SetAsInteger(0);
  TQBXConstraintDefForeignKeyAction& action = list.AddForeignKeyAction();
  action.Name = "FKA_Other";
  action.ObjectID = 14;
  action.Reference1.Name = "Matches";
  action.Reference2 = {"FK_Player", 40};
  action.DeleteRule = kRuleSetNull;
  action.UpdateRule = kRuleSetDefault;
  action.MatchType = kMatchPartial;
  action.Columns = {{"Id", 1}};
}

TEST(ConstraintDefStream, EveryKindRoundTrips) {
  TQBXConstraintDefs list;
  FillEveryKind(list);
  const Bytes bytes = Save(list);
  TQBXConstraintDefs copy;
  Load(copy, bytes);
  ASSERT_EQ(copy.GetCount(), 6);
  // The two flags have no bytes in the list form, so the list must set them itself as it reads
  // constraints of those kinds.
  EXPECT_TRUE(copy.HasForeignKeys);
  EXPECT_TRUE(copy.HasForeignKeyActions);
  const std::uint8_t kinds[] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(copy.GetConstraintDef(i).Kind, kinds[i]);

  // The cast to a reference throws if the reader created a different class for the kind code, so
  // it checks the type as well as giving access to the fields.
  const auto& pk = dynamic_cast<const TQBXConstraintDefPrimary&>(copy.GetConstraintDef(0));
  EXPECT_EQ(pk.Reference3.Name, "PK");
  EXPECT_EQ(pk.Reference3.ID, 9);
  ASSERT_EQ(pk.Columns.size(), 1u);
  EXPECT_EQ(pk.Columns[0].Name, "Id");
  const auto& fk = dynamic_cast<const TQBXConstraintDefForeignKey&>(copy.GetConstraintDef(1));
  EXPECT_EQ(fk.Reference1.Name, "Teams");
  EXPECT_EQ(fk.Reference2.ID, 31);
  EXPECT_EQ(fk.DeleteRule, kRuleCascade);
  EXPECT_EQ(fk.MatchType, kMatchFull);
  ASSERT_EQ(fk.Columns.size(), 2u);
  EXPECT_EQ(fk.Columns[1].Name, "Season");
  EXPECT_EQ(fk.Columns[1].ID, 8);
  const auto& nn = dynamic_cast<const TQBXConstraintDefNotNull&>(copy.GetConstraintDef(3));
  EXPECT_EQ(nn.Reference3.Name, "PlayerName");
  EXPECT_EQ(nn.ObjectID, 0);
  const auto& check = dynamic_cast<const TQBXConstraintDefCheck&>(copy.GetConstraintDef(4));
  EXPECT_EQ(check.MinValue.GetAsInteger(), 0);
  EXPECT_TRUE(check.MaxValue.IsNull());
  const auto& action = dynamic_cast<const TQBXConstraintDefForeignKeyAction&>(copy.GetConstraintDef(5));
  EXPECT_EQ(action.UpdateRule, kRuleSetDefault);
  EXPECT_EQ(action.MatchType, kMatchPartial);
  // Catches differences in fields not compared above, such as the unique constraint's columns and
  // the delete rule of the action.
  EXPECT_EQ(Save(copy), bytes);
}

TEST(ConstraintDefStream, GoldenBytesOfNotNullUniqueAndForeignKey) {
  // This form puts the three reference IDs first and the names after them. Each name has two
  // length bytes, the outer one counting the inner: "T" is stored as 2, 1, 'T' and an empty name
  // as 1, 0.
  TQBXConstraintDefNotNull not_null;
  not_null.Name = "N";
  not_null.Reference2.Name = "T";
  not_null.Reference3 = {"F", 2};
  EXPECT_EQ(Save(not_null), (Bytes{0x01, 'N', 0, 0, 0, 0,       // base, ObjectID 0
                                   0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,  // IDs
                                   0x01, 0x00,                  // ""
                                   0x02, 0x01, 'T',             // "T"
                                   0x02, 0x01, 'F'}));          // "F"
  // The layout follows the not-null form, but the outer length takes four bytes. A column is its
  // ID, an outer length and the name with its own length byte, so "C" is stored as 2, 0, 0, 0, 1,
  // 'C'.
  TQBXConstraintDefUnique unique;
  unique.Name = "U";
  unique.ObjectID = 1;
  unique.Reference3 = {"I", 3};
  unique.Columns = {{"C", 4}};
  EXPECT_EQ(Save(unique), (Bytes{0x01, 'U', 1, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,
                                 1, 0, 0, 0, 0x00,
                                 1, 0, 0, 0, 0x00,
                                 2, 0, 0, 0, 0x01, 'I',
                                 1, 0, 0, 0,                    // column count
                                 4, 0, 0, 0, 2, 0, 0, 0, 0x01, 'C'}));
  // The foreign key form differs from the others: each reference is a four-byte length, the name
  // and then the ID, with no inner length byte. An empty name is therefore just four zero bytes.
  TQBXConstraintDefForeignKey fk;
  fk.Name = "F";
  fk.ObjectID = 3;
  fk.Reference1.Name = "P";
  fk.Reference2.ID = 7;
  fk.DeleteRule = 1;
  fk.UpdateRule = 4;
  fk.MatchType = 1;
  fk.Columns = {{"Id", 5}};
  EXPECT_EQ(Save(fk), (Bytes{0x01, 'F', 3, 0, 0, 0,
                             1, 0, 0, 0, 'P', 0, 0, 0, 0,       // reference 1
                             0, 0, 0, 0, 7, 0, 0, 0,            // reference 2
                             0x01, 0x04, 0x01,                  // delete, update, match
                             1, 0, 0, 0,
                             5, 0, 0, 0, 2, 0, 0, 0, 'I', 'd'}));
}

// Truncating each constraint form at each field gives that field's code.
TEST(ConstraintDefStream, TruncatedFormsRaiseTheCodeOfTheirField) {
  struct Case {
    // The make function builds the definition that is saved and also a fresh one of the same class
    // to load into. Each cut pairs a length with the code expected for it.
    const char* what;
    std::function<std::unique_ptr<TQBXConstraintDef>()> make;
    std::vector<std::pair<std::size_t, std::int32_t>> cuts;
  };
  auto not_null = [] {
    auto d = std::make_unique<TQBXConstraintDefNotNull>();
    d->Name = "N";
    d->Reference2.Name = "T";
    d->Reference3.Name = "F";
    return std::unique_ptr<TQBXConstraintDef>(std::move(d));
  };
  auto check = [] {
    auto d = std::make_unique<TQBXConstraintDefCheck>();
    d->Name = "N";
    d->Reference2.Name = "T";
    d->Reference3.Name = "F";
    return std::unique_ptr<TQBXConstraintDef>(std::move(d));
  };
  auto unique = [] {
    auto d = std::make_unique<TQBXConstraintDefUnique>();
    d->Name = "U";
    d->Reference3.Name = "I";
    // Two columns with ten-byte names make the first one 4 + 4 + 11 = 19 bytes long. A cut at 57 =
    // 38 + 19 then passes the count check and fails at the second column's ID, while cuts at 38
    // and 42 are refused at the count.
    d->Columns = {{"Column0001", 4}, {"Column0002", 5}};
    return std::unique_ptr<TQBXConstraintDef>(std::move(d));
  };
  auto fk = [] {
    auto d = std::make_unique<TQBXConstraintDefForeignKey>();
    d->Name = "F";
    d->Reference1.Name = "P";
    d->Reference2.Name = "A";
    // Without the inner length byte a column takes 4 + 4 + 10 = 18 bytes, so the second one starts
    // at 31 + 18 = 49. The cut at 40 leaves 9 bytes for two columns and is refused at the count.
    d->Columns = {{"Column0001", 5}, {"Column0002", 6}};
    return std::unique_ptr<TQBXConstraintDef>(std::move(d));
  };
  const std::vector<Case> cases = {
      {"not null", not_null,
       {{6, 10249}, {10, 10250}, {14, 10251}, {18, 10252}, {19, 10253}, {20, 10254},
        {21, 10255}, {23, 10256}, {24, 10257}}},
      {"check", check,
       {{6, 10230}, {10, 10231}, {14, 10232}, {18, 10233}, {19, 10234}, {20, 10235},
        {21, 10236}, {23, 10237}, {24, 10238}, {26, 10183}, {27, 10184}, {28, 10183}}},
      {"unique", unique,
       {{6, 30303}, {10, 30304}, {14, 30317}, {18, 30305}, {22, 30306}, {23, 30307},
        {27, 30308}, {28, 30321}, {32, 30322}, {34, 30309}, {38, 30309}, {42, 30309},
        {57, 30310}, {61, 30311}, {65, 30312}, {75, 30312}}},
      {"foreign key", fk,
       {{6, 11398}, {10, 11399}, {11, 11400}, {15, 11439}, {19, 11440}, {20, 11441},
        {24, 11402}, {25, 11403}, {26, 11401}, {27, 11404}, {31, 11404}, {40, 11404},
        {49, 11405}, {53, 11406}, {57, 11407}, {66, 11407}}},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Save(*c.make());
    for (const auto& [length, code] : c.cuts) {
      SCOPED_TRACE(std::string(c.what) + " cut at " + std::to_string(length));
      // Guards the table itself: a cut at or past the end would remove nothing, and Prefix would
      // run beyond the vector.
      ASSERT_LT(length, bytes.size());
      auto read = c.make();
      EXPECT_EQ(LoadError([&](TQBXStream& s) { read->LoadFromStream(s); }, Prefix(bytes, length)), code);
    }
  }
}

TEST(ConstraintDefStream, ListCountKindAndUnknownKind) {
  auto load_list = [](TQBXStream& s) { TQBXConstraintDefs l; l.LoadFromStream(s); };
  EXPECT_EQ(LoadError(load_list, {0x01, 0}), 10159);
  EXPECT_EQ(LoadError(load_list, {0x00, 0, 0, 0x80}), 10159);
  EXPECT_EQ(LoadError(load_list, {0x01, 0, 0, 0}), 10159);  // one promised, none there
  Bytes unknown = {1, 0, 0, 0, 6};
  // The padding gets the stream past the check of the count against the bytes left, so the reader
  // reaches the kind byte 6 and fails there.
  unknown.insert(unknown.end(), 40, 0);
  TQBXConstraintDefs list;
  TQBXMemoryStream stream;
  stream.Write(unknown.data(), static_cast<std::int32_t>(unknown.size()));
  stream.SetPosition(0);
  // The message is compared too, since it carries the offending kind value as well as the code.
  EXPECT_EQ(Raised([&] { list.LoadFromStream(stream); }),
            (RaisedError{30316, "Unknown Constraint Type: '6' - Native error: 30316"}));
}

TEST(ConstraintDefStream, ListKeepsThePartlyReadDefinition) {
  TQBXConstraintDefs every;
  FillEveryKind(every);
  Bytes bytes = Save(every);
  bytes.resize(bytes.size() - 3);  // inside the action's last column
  TQBXConstraintDefs list;
  TQBXMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  EXPECT_THROW(list.LoadFromStream(stream), EQBXException);
  ASSERT_EQ(list.GetCount(), 6);
  // The name is at the start of the definition and had been read before the cut, so it stays
  // available in the entry that was left incomplete.
  EXPECT_EQ(list.GetConstraintDef(5).Name, "FKA_Other");
  EXPECT_TRUE(list.HasForeignKeyActions);
}

// --- definitions the form cannot hold ------------------------------------------------------

TEST(MetadataValidation, NamesTheFormCannotHoldAreRefusedBeforeWriting) {
  // The limits come from the width of the length fields: a single byte counts up to 255. Lengths
  // on both sides of that limit are needed because the forms spend the byte differently.
  const std::string name254(254, 'n');
  const std::string name255(255, 'n');
  const std::string name256(256, 'n');

  std::vector<std::pair<std::string, std::function<void(TQBXConstraintDefs&)>>> refused = {
      {"not null reference of 255", [&](TQBXConstraintDefs& l) { l.AddNotNull().Reference2.Name = name255; }},
      {"check reference of 255", [&](TQBXConstraintDefs& l) { l.AddCheck().Reference3.Name = name255; }},
      {"unique reference of 256", [&](TQBXConstraintDefs& l) { l.AddUnique().Reference3.Name = name256; }},
      {"unique column of 256", [&](TQBXConstraintDefs& l) { l.AddPrimaryKey().Columns = {{name256, 1}}; }},
      {"constraint name of 256", [&](TQBXConstraintDefs& l) { l.AddForeignKey().Name = name256; }},
  };
  for (auto& [what, add] : refused) {
    SCOPED_TRACE(what);
    TQBXConstraintDefs list;
    list.AddNotNull().Name = "first";  // a valid definition ahead of the bad one
    add(list);
    EXPECT_THROW(list.Validate(), ERangeError);
    TQBXMemoryStream stream;
    EXPECT_THROW(list.SaveToStream(stream), ERangeError);
    // The whole list has to be checked before its count goes out. Checking each definition just
    // before writing it would already have stored the count and the valid "first" entry.
    EXPECT_EQ(stream.GetSize(), 0) << "nothing may be written";
  }

  TQBXConstraintDefs fits;
  fits.AddNotNull().Reference2.Name = name254;
  fits.AddUnique().Reference3.Name = name255;
  // Foreign key references have a four-byte length and no inner length byte, so a name of 1000
  // bytes is accepted. The constraint's own name remains limited to 255.
  fits.AddForeignKey().Reference1.Name = std::string(1000, 'f');
  EXPECT_NO_THROW(fits.Validate());
  TQBXConstraintDefs back;
  Load(back, Save(fits));
  EXPECT_EQ(dynamic_cast<TQBXConstraintDefNotNull&>(back.GetConstraintDef(0)).Reference2.Name, name254);
  EXPECT_EQ(dynamic_cast<TQBXConstraintDefUnique&>(back.GetConstraintDef(1)).Reference3.Name, name255);

  // Index column names are checked at both ends, empty and 256 bytes. The bad column is the second
  // one of the second index, so a check of just the first entries would miss it.
  for (const std::string& column : {std::string(), name256}) {
    TQBXIndexDefs indexes;
    AddIndex(indexes, "Good", 1, {{"X", false, false}});
    AddIndex(indexes, "Bad", 2, {{"Y", false, false}, {column, false, false}});
    EXPECT_THROW(indexes.Validate(), ERangeError);
    TQBXMemoryStream stream;
    EXPECT_THROW(indexes.SaveToStream(stream), ERangeError);
    EXPECT_EQ(stream.GetSize(), 0);
  }
  TQBXIndexDefs temporary_only_bad;
  AddIndex(temporary_only_bad, "Tmp", 1, {{"", false, false}}).Temporary = true;
  EXPECT_NO_THROW(Save(temporary_only_bad));  // never written, so never refused

  TQBXFieldDefs fields;
  TQBXFieldDef& field = fields.AddFieldDef();
  // For the field list, saving itself is tested: the refusal must come from SaveToStream, again
  // before the count is written.
  field.Name = name256;
  field.SetDataType(kAdvInteger, 0);
  TQBXMemoryStream stream;
  EXPECT_THROW(fields.SaveToStream(stream), ERangeError);
  EXPECT_EQ(stream.GetSize(), 0);
}

}  // namespace
}  // namespace qbx
