// Shared bodies of the abstract cursor and session: field access in record
// buffers, text cut to the field, BLOB reads, positions, status bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_fields.h"
#include "engine/core/cursor/session.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/inert_cursor.h"
#include "tests/engine/support/inert_session.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;
using testing_support::RaisedCode;

// A cursor whose table operations do nothing; BLOB fields read from one
// memory stream the test fills.
class StubCursor : public testing_support::UnlockedCursor {
 public:
  bool RepairTable(std::string&, TQBXBaseSession*) override { return true; }
  std::uint8_t GetRecord(std::uint8_t) override { return kGetRecordNone; }
  std::int64_t GetRecNo() override { return -1; }
  // Hands out the member stream for whichever field is asked and notes the number. The cursor that
  // opens it does not own it, so a test fills blob first and can read the same bytes again.
  TQBXStream* OpenBlob(bool, std::int32_t n, std::int32_t) override {
    opened_blob = n;
    return &blob;
  }
  void CloseBlob(std::int32_t) override { ++closed_blobs; }

  TQBXMemoryStream blob;
  // -1 stands for no BLOB opened yet, since field numbers start at 0.
  std::int32_t opened_blob = -1;
  int closed_blobs = 0;
};

// Table: Id integer, Name char(5), Wide widechar(3), Notes widememo, Tag bytes(4).
// The cursor shows Name, Notes and Id (a projection).
class CursorFields : public ::testing::Test {
 protected:
  // The order matters: the table layout comes first, then the projection taken from it, then the
  // buffer sizes, and only then a buffer of that size.
  void SetUp() override {
    cursor.TableName = "TVNPlayers";
    cursor.TableFieldDefs = std::make_unique<TQBXFieldDefs>();
    auto add = [&](const char* name, AdvancedFieldType type, std::int32_t size) {
      TQBXFieldDef& field = cursor.TableFieldDefs->AddFieldDef();
      field.Name = name;
      field.SetDataType(type, size);
      field.TableFieldNo = cursor.TableFieldDefs->GetCount() - 1;
    };
    add("Id", kAdvInteger, 0);
    add("Name", kAdvChar, 5);
    add("Wide", kAdvWideChar, 3);
    add("Notes", kAdvWideMemo, 0);
    add("Tag", kAdvBytes, 4);
    cursor.TableFieldDefs->CalcFieldOffsets();
    cursor.CursorFieldDefs = std::make_unique<TQBXFieldDefs>();
    // The shown order sets the cursor numbers: Name is cursor field 0, Notes 1 and Id 2. Wide and
    // Tag have no cursor number, so the tests reach them by table number alone.
    for (int table_n : {1, 3, 0}) {
      TQBXFieldDef& field = cursor.CursorFieldDefs->AddFieldDef();
      field.Assign(cursor.TableFieldDefs->GetFieldDef(table_n));
      // Ties each shown field to its number in the table list; this link lets table field 3 and
      // cursor field 1 both mean Notes.
      field.TableFieldNo = table_n;
    }
    cursor.CalcBufferSizes();
    buffer = cursor.AllocRecordBuffer();
    // The pattern marks bytes that nobody has written. InitRecord below sets the NULL bits but
    // leaves the field bytes, so a write past a field's end shows as a lost 0xAB.
    std::memset(buffer.get(), 0xAB, static_cast<std::size_t>(cursor.RecordBufferSize));
    // A plain pointer into memory that buffer owns. The tests pass nullptr as the buffer to
    // SetFieldValue and then find the result here.
    cursor.RecordBuffer = buffer.get();
    cursor.InitRecord(buffer.get(), false);
  }

  const TQBXFieldDef& Table(int n) { return cursor.TableFieldDefs->GetFieldDef(n); }
  // Six bytes are five characters and the terminator. They are taken by count rather than up to
  // the first zero, so stale bytes after a short text show up too.
  std::string NameBytes() {
    return std::string(reinterpret_cast<const char*>(buffer.get() + Table(1).DataOffset), 6);
  }
  // Fields are packed, so wide text in a record is not 2-byte aligned: copy it out.
  static std::u16string WideTextAt(const std::uint8_t* address) {
    std::u16string text;
    // Only a zero unit ends the loop, so the text at the address must be terminated.
    for (char16_t unit;; address += 2) {
      std::memcpy(&unit, address, 2);
      if (unit == 0) return text;
      text.push_back(unit);
    }
  }

  StubCursor cursor;
  QBXMemPtr buffer;
};

TEST_F(CursorFields, BufferSizesFollowTheLayout) {
  // 1-byte bitmap, 4 + 6 + 8 + 8 + 4 bytes of fields.
  EXPECT_EQ(cursor.FirstFieldOffset, 1);
  // 1 + 4 + 6 + 8 + 8 + 4 = 31. Name takes 5 + 1 bytes for its terminator, Wide (3 + 1) * 2, and
  // the BLOB field Notes a fixed 8 whatever its content.
  EXPECT_EQ(cursor.RecordDataSize, 31);
  EXPECT_EQ(cursor.KeyBufferSize, 37);
  EXPECT_EQ(cursor.RecordBufferSize, 38);
  // SetUp called InitRecord with false, which leaves all five fields NULL.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(IsNullBit(i, buffer.get()));
}

// The last argument of GetFieldValue and SetFieldValue picks the numbering: true counts in the
// five table fields, false in the three cursor fields. So 5 and 3 are the first numbers past each
// end, and each method and numbering raises a code of its own.
TEST_F(CursorFields, FieldNumbersOutsideTheListRaiseTheirCodes) {
  TQBXVariant value;
  EXPECT_EQ(RaisedCode([&] { cursor.GetFieldData(3, nullptr, buffer.get()); }), 10005);
  EXPECT_EQ(RaisedCode([&] { cursor.SetFieldData(-1, nullptr, buffer.get()); }), 10006);
  EXPECT_EQ(RaisedCode([&] { cursor.GetFieldValue(value, 5, true, true); }), 10317);
  EXPECT_EQ(RaisedCode([&] { cursor.GetFieldValue(value, 3, true, false); }), 10737);
  EXPECT_EQ(RaisedCode([&] { cursor.SetFieldValue(value, 5, nullptr, true); }), 10318);
  EXPECT_EQ(RaisedCode([&] { cursor.SetFieldValue(value, 3, nullptr, false); }), 10738);
  EXPECT_EQ(Raised([&] { cursor.GetFieldData(3, nullptr, buffer.get()); }).message,
            "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10005");
}

TEST_F(CursorFields, SetFieldValueCutsLongTextsToTheFieldOnACharacterBoundary) {
  struct Case {
    std::string text;
    std::string stored;  // what the 5-character field holds
  };
  // The limit is five bytes of UTF-8, not five letters. In the last case two four-byte characters
  // make eight bytes; a cut at five would split the second, so only the first stays.
  const Case cases[] = {
      {"abc", "abc"},
      {"abcde", "abcde"},
      {"abcdef", "abcde"},                        // one too long: cut by one
      {"a much longer player name", "a muc"},
      {"abcd\xC3\xA9", "abcd"},                  // é would need bytes 5 and 6
      {"ab\xE2\x82\xAC" "cd", "ab\xE2\x82\xAC"},  // € fits exactly
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TQBXVariant value;
    value.SetAsString(c.text);
    cursor.SetFieldValue(value, 0, nullptr, false);  // cursor field 0 is Name
    EXPECT_FALSE(IsNullBit(1, buffer.get()));
    std::string expected = c.stored;
    // The record is not reset between cases, so the zeros also prove that the rest of the field is
    // cleared: "abcd" is written over "a muc", and the old fifth byte must be gone.
    expected.resize(6, '\0');
    EXPECT_EQ(NameBytes(), expected);
    // The neighbour after the field is untouched.
    EXPECT_EQ(buffer.get()[Table(2).DataOffset], 0xAB);

    TQBXVariant back;
    // Table number 1 reads what cursor number 0 wrote, so both numberings must lead to the same
    // bytes.
    cursor.GetFieldValue(back, 1, true, true);
    EXPECT_EQ(back.GetAsString(), c.stored);
  }
}

TEST_F(CursorFields, SetFieldValueConvertsAndHandlesNull) {
  TQBXVariant number;
  number.SetAsString("42");
  cursor.SetFieldValue(number, 0, nullptr, true);
  TQBXVariant back;
  cursor.GetFieldValue(back, 2, true, false);  // cursor field 2 is Id
  EXPECT_EQ(back.GetAsInteger(), 42);
  // The value read back has the type of the field, not that of the text that was assigned.
  EXPECT_EQ(back.DataType(), kBaseInt32);

  TQBXVariant null_value;
  cursor.SetFieldValue(null_value, 0, nullptr, true);
  EXPECT_TRUE(IsNullBit(0, buffer.get()));
  // back still holds 42 here, so reading a NULL field has to reset the variant and not just leave
  // it alone.
  cursor.GetFieldValue(back, 0, true, true);
  EXPECT_TRUE(back.IsNull());

  TQBXVariant short_bytes;
  const std::uint8_t two[] = {1, 2};
  short_bytes.SetData(two, 2, true, kBaseBytes);
  cursor.SetFieldValue(short_bytes, 4, nullptr, true);
  const std::uint8_t* tag = buffer.get() + Table(4).DataOffset;
  // Two bytes go into a field of four. The rest must be zeroed, or the 0xAB fill from SetUp would
  // appear as part of the value.
  EXPECT_EQ(std::vector<std::uint8_t>(tag, tag + 4), (std::vector<std::uint8_t>{1, 2, 0, 0}));
}

TEST_F(CursorFields, SetFieldValueOnABlobFieldIsRefused) {
  TQBXVariant text;
  text.SetAsString("x");
  // Table field 3 and cursor field 1 are both Notes; only the error code tells which numbering the
  // caller used.
  for (bool table_numbering : {true, false}) {
    try {
      cursor.SetFieldValue(text, table_numbering ? 3 : 1, nullptr, table_numbering);
      FAIL();
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), table_numbering ? 11589 : 11591);
      EXPECT_NE(e.Message().find("TableName = TVNPlayers"), std::string::npos);
    }
  }
  TQBXVariant null_value;
  cursor.SetFieldValue(null_value, 3, nullptr, true);  // NULL is allowed
  EXPECT_TRUE(IsNullBit(3, buffer.get()));
}

TEST_F(CursorFields, ReadBlobValueAppendsTheTerminatorAndClosesTheStream) {
  const char bytes[10] = {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0};
  cursor.blob.Write(bytes, 10);
  // InitRecord left every field NULL, so the field has to be marked present before its BLOB counts
  // as a value.
  SetNullBit(false, 3, buffer.get());
  TQBXVariant value;
  cursor.GetFieldValue(value, 1, true, false);  // cursor field 1 is Notes
  // The BLOB is opened by the cursor's field number, and the open is paired with exactly one
  // close.
  EXPECT_EQ(cursor.opened_blob, 1);
  EXPECT_EQ(cursor.closed_blobs, 1);
  // Ten bytes of text plus a two-byte terminator that the stream itself does not hold.
  ASSERT_EQ(value.DataSize(), 12);
  EXPECT_EQ(value.Data()[10], 0);
  EXPECT_EQ(value.Data()[11], 0);
  EXPECT_EQ(value.GetAsWideString(), u"abcde");

  // Without the mapping the stub would have noted 3, the table number, in opened_blob.
  cursor.GetFieldValue(value, 3, true, true);  // table numbering maps to cursor field 1
  EXPECT_EQ(cursor.opened_blob, 1);
}

TEST_F(CursorFields, WriteRecordFieldCutsTextsAndTreatsEmptyAsNull) {
  const TQBXFieldDefs& defs = *cursor.TableFieldDefs;
  WriteRecordField(1, defs, "", buffer.get());
  EXPECT_TRUE(IsNullBit(1, buffer.get()));
  WriteRecordField(1, defs, "abcdef", buffer.get());
  EXPECT_FALSE(IsNullBit(1, buffer.get()));
  // The length is given so that the terminator is part of the comparison; without it the string
  // would end at five characters.
  EXPECT_EQ(NameBytes(), std::string("abcde\0", 6));
  char out[6];
  EXPECT_TRUE(ReadRecordField(1, defs, out, buffer.get()));
  EXPECT_STREQ(out, "abcde");

  const char16_t wide[] = u"wxyz\U0001F600";
  WriteRecordField(2, defs, wide, buffer.get());
  const std::uint8_t* address = nullptr;
  // The wide read gives the address inside the record and makes no copy, so the result lives no
  // longer than the buffer and changes with it.
  EXPECT_TRUE(ReadRecordField(2, defs, &address, buffer.get()));
  EXPECT_EQ(address, buffer.get() + Table(2).DataOffset);
  EXPECT_EQ(WideTextAt(address), u"wxy");

  // Only a surrogate pair's first half would fit: neither half is kept.
  const char16_t pair[] = u"ab\U0001F600";
  // The text has four units and the field takes three. The third would be the first half of the
  // pair, so the cut moves back to two.
  WriteRecordField(2, defs, pair, buffer.get());
  EXPECT_EQ(WideTextAt(buffer.get() + Table(2).DataOffset), u"ab");
}

TEST_F(CursorFields, WideTextCopiesFromOneRecordIntoAnother) {
  // A wide field's address in a packed record is odd here: the copy must not
  // read it as aligned 2-byte units, whatever the text's length.
  const TQBXFieldDefs& defs = *cursor.TableFieldDefs;
  // Bitmap 1 + Id 4 + Name 6 puts Wide at offset 11. Should the layout change to an even offset,
  // this test would no longer cover the unaligned copy, so it stops here.
  ASSERT_EQ(Table(2).DataOffset % 2, 1);
  QBXMemPtr target = cursor.AllocRecordBuffer();
  cursor.InitRecord(target.get(), false);
  for (const char16_t* text : {u"w", u"wx", u"wxy"}) {
    WriteRecordField(2, defs, text, buffer.get());
    const std::uint8_t* address = nullptr;
    ASSERT_TRUE(ReadRecordField(2, defs, &address, buffer.get()));
    // The source is the raw byte address just read from the other record, not a char16_t pointer,
    // which would promise an alignment the address lacks.
    WriteRecordField(2, defs, address, target.get());
    EXPECT_EQ(WideTextAt(target.get() + Table(2).DataOffset), std::u16string(text));
  }
}

TEST_F(CursorFields, PositionsAndIndexName) {
  cursor.RecordID = {12, 3};
  cursor.SetEOF();
  TQBXCursorPositionPtr saved = cursor.SavePosition();
  // Moving to BOF also drops the EOF flag, and the ID is changed next, so the restore has both
  // flags and the ID to bring back.
  cursor.SetBOF();
  cursor.RecordID = {1, 1};
  EXPECT_TRUE(cursor.AtBOF);
  EXPECT_FALSE(cursor.AtEOF);
  cursor.RestorePosition(*saved);
  EXPECT_TRUE(cursor.AtEOF);
  EXPECT_FALSE(cursor.AtBOF);
  EXPECT_EQ(cursor.RecordID, (TQBXRecordID{12, 3}));
  // Takes the pointer by reference and leaves it null, so the caller keeps no dangling position.
  cursor.FreePosition(saved);
  EXPECT_EQ(saved, nullptr);

  cursor.CursorIndexDefs = std::make_unique<TQBXIndexDefs>();
  TQBXIndexDef& index = cursor.CursorIndexDefs->AddIndexDef();
  index.Name = "ByName";
  index.ObjectID = 77;
  // Index names are matched without regard to case, and the object ID of the index found becomes
  // the cursor's.
  cursor.SetIndexName("BYNAME");
  EXPECT_EQ(cursor.IndexObjectID, 77);
  EXPECT_TRUE(cursor.HasIndex());
  // An unknown name raises nothing: it sets the ID to -1, replacing the index chosen before.
  cursor.SetIndexName("missing");
  EXPECT_EQ(cursor.IndexObjectID, -1);
  EXPECT_FALSE(cursor.HasScanConditions());
  cursor.GotoKeyFieldCount = 1;
  EXPECT_TRUE(cursor.HasScanConditions());
}

TEST_F(CursorFields, BaseBodies) {
  cursor.TableFieldDefs->GetFieldDef(0).DefaultValue.SetAsInteger(5);
  // With true, the defaults are applied: Id has one and becomes present, while Name has none and
  // stays NULL.
  cursor.InitRecord(buffer.get(), true);
  EXPECT_FALSE(IsNullBit(0, buffer.get()));
  EXPECT_TRUE(IsNullBit(1, buffer.get()));

  auto key = cursor.AllocKeyBuffer();
  cursor.InitKeyBuffer(key.get());
  // Five fields set bits 0 to 4: 1 + 2 + 4 + 8 + 16 = 0x1F.
  EXPECT_EQ(key.get()[0], 0x1F);  // all five NULL bits, nothing else
  EXPECT_EQ(key.get()[1], 0);

  EXPECT_EQ(RaisedCode([&] { cursor.ReservedOperation21(); }), 11394);
  cursor.RenameField("name", "PlayerName");
  EXPECT_EQ(Table(1).Name, "PlayerName");
  // The new name is compared without regard to case as well, so "playername" collides with the
  // field renamed just above.
  EXPECT_EQ(RaisedCode([&] { cursor.RenameField("Id", "playername"); }), 30346);
  EXPECT_EQ(RaisedCode([&] { cursor.RenameField("nothing", "x"); }), 30345);
}

class StubSession : public testing_support::InertSession {
 public:
  double GetFormatVersion() override { return 4.2; }
};

TEST(BaseSession, SequenceValuesAndUnsupportedOperations) {
  StubSession session;
  EXPECT_EQ(session.SessionID, -1);
  session.SetSequenceValue("Seq", 1);
  session.SetSequenceValue("Seq", 2);
  session.SetSequenceValue("seq", 3);  // names are case-sensitive here
  // The second call for "Seq" replaced its value instead of adding an object; "seq" is the other
  // entry.
  ASSERT_EQ(session.NamedObjects.size(), 2u);
  auto* value = dynamic_cast<TQBXSessionNamedObjectSequenceValue*>(session.FindNamedObject("Seq"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value, 2);
  EXPECT_EQ(session.FindNamedObject("SEQ"), nullptr);

  const std::pair<std::function<void()>, std::int32_t> refused[] = {
      {[&] { session.CreateDatabase(); }, 10888},
      {[&] { session.ReservedOperation3(); }, 10889},
      {[&] { session.ReservedOperation4("x"); }, 10890}};
  for (const auto& [call, code] : refused) {
    try {
      call();
      FAIL();
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), code);
      // rfind with start 0 can match only at the beginning, so this checks that the message starts
      // with the text.
      EXPECT_EQ(e.Message().rfind("Error - operation is not supported", 0), 0u);
    }
  }
  TQBXMemoryStream command;
  EXPECT_EQ(session.ReceiveCommand(command), &session);
  session.CryptoInfo.Password = "secret";
  session.CryptoInfo.Wipe();
  EXPECT_TRUE(session.CryptoInfo.Password.empty());
}

}  // namespace
}  // namespace qbx
