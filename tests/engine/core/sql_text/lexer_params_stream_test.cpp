// Stream form of SQL parameters and parameter lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/core/sql_text/sql_params.h"
#include "tests/engine/support/write_budget_stream.h"

namespace qbx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the whole stream from its first byte to GetSize(), wherever the position stands, so it
// can be called right after a save without rewinding.
Bytes BytesOf(TQBXMemoryStream& stream) {
  const auto* data = stream.Memory();
  return Bytes(data, data + stream.GetSize());
}

// Rewinds after writing, because the write leaves the position at the end and a load would find
// nothing to read.
void Fill(TQBXMemoryStream& stream, const Bytes& bytes) {
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
}

// Pins the stored layout byte by byte: 4 for the count, 20 for the first parameter and 6 for the
// second. A NULL value ends after its type byte and the 0xFF mark, with no length or data behind
// it, while a value that is not NULL has 0x00 there.
TEST(SQLParamsStream, GoldenBytesOfAList) {
  TQBXSQLParams params;
  TQBXSQLParam& first = params.AddParam();
  first.SetName("ab");
  first.SetAsInteger(7);
  params.AddParam();  // unnamed and NULL
  TQBXMemoryStream stream;
  params.SaveToStream(stream);
  const Bytes expected = {0x02, 0, 0, 0,                          // count
                          0x02, 0, 0, 0, 'a', 'b',                // name
                          0x07, 0x00, 0x04, 0, 0, 0, 0x07, 0, 0, 0,  // int32 7
                          0x00, 0, 0, 0,                          // empty name
                          0x00, 0xFF};                            // NULL of type 0
  EXPECT_EQ(BytesOf(stream), expected);
}

TEST(SQLParamsStream, ShortWritesRaiseTheCodeOfTheirField) {
  TQBXSQLParams params;
  TQBXSQLParam& param = params.AddParam();
  param.SetName("ab");
  param.SetAsInteger(7);
  // Each limit is the offset where a field starts in this one-parameter list: count at 0, name
  // length at 4, name at 8, type at 10, NULL mark at 11, data length at 12 and data at 16.
  // Changing the name "ab" would shift every offset from 10 on.
  const std::pair<std::int64_t, std::int32_t> cases[] = {
      {0, 11189}, {4, 11192}, {8, 11193}, {10, 10179}, {11, 10180}, {12, 10181}, {16, 10182}};
  for (const auto& [limit, code] : cases) {
    testing_support::WriteBudgetStream stream(limit);
    try {
      params.SaveToStream(stream);
      FAIL() << limit;
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), code) << limit;
    }
  }
}

TEST(SQLParamsStream, ParameterRoundTrip) {
  TQBXSQLParam source;
  source.SetName("Player Name");
  source.SetAsString("O'Brien");
  TQBXMemoryStream stream;
  source.SaveToStream(stream);
  stream.SetPosition(0);
  TQBXSQLParam copy;
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.Name(), "Player Name");
  EXPECT_EQ(copy.GetAsString(), "O'Brien");
  // The load must stop exactly at the end of its own bytes, or the next parameter of a list would
  // be read from the wrong place.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

// A parameter saved alone has no count in front, so its fields start 4 bytes earlier than in a
// list: type at 6, NULL mark at 7, data length at 8, data at 12. Reading has its own codes,
// different from those for writing the same fields.
TEST(SQLParamsStream, TruncatedParameterRaisesTheCodeOfItsField) {
  TQBXSQLParam source;
  source.SetName("ab");
  source.SetAsInteger(7);
  TQBXMemoryStream full;
  source.SaveToStream(full);
  const Bytes bytes = BytesOf(full);
  // Offset where the stream stops -> code of the field being read there.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {
      {0, 11190}, {3, 11190}, {4, 11191}, {5, 11191}, {6, 10183},
      {7, 10184}, {8, 10185}, {12, 10186}, {15, 10186}};
  for (const auto& [length, code] : cases) {
    SCOPED_TRACE(length);
    TQBXMemoryStream stream;
    // Keeps the first length bytes only. With 15 of the 16 bytes, three of the four data bytes are
    // there and the data field must still raise 10186.
    Fill(stream, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    TQBXSQLParam param;
    try {
      param.LoadFromStream(stream);
      FAIL() << "no error";
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), code) << e.Message();
    }
  }
}

// The lengths are -1 and 2147483647, the second followed by a single byte of name. Either the code
// of the length field or that of the name field is accepted.
TEST(SQLParamsStream, NegativeOrOversizedNameLengthIsRefusedBeforeAllocating) {
  for (const Bytes& bytes : {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a'}}) {
    TQBXMemoryStream stream;
    Fill(stream, bytes);
    TQBXSQLParam param;
    try {
      param.LoadFromStream(stream);
      FAIL() << "no error";
    } catch (const EQBXException& e) {
      EXPECT_TRUE(e.NativeError() == 11190 || e.NativeError() == 11191) << e.Message();
    }
  }
}

TEST(SQLParams, FindParamIgnoresCaseAndTakesTheFirst) {
  TQBXSQLParams params;
  params.AddParam().SetName("Name");
  params.AddParam().SetName("NAME");
  params.AddParam().SetName("\xC3\xA9t\xC3\xA9");  // été
  // Both "Name" and "NAME" match here, so comparing addresses shows that the lower index wins and
  // that the list's own parameter is returned.
  EXPECT_EQ(params.FindParam("nAmE"), &params.GetParam(0));
  EXPECT_EQ(params.FindParam("\xC3\x89T\xC3\x89"), &params.GetParam(2));  // ÉTÉ
  EXPECT_EQ(params.FindParam("other"), nullptr);
  params.Clear();
  EXPECT_EQ(params.GetCount(), 0);
}

TEST(SQLParams, AssignTakesTheNameOnlyFromAParameter) {
  TQBXSQLParam param;
  param.SetName("keep");
  TQBXVariant plain;
  plain.SetAsInteger(3);
  // A plain variant carries no name, so only the value changes and "keep" stays.
  param.Assign(plain, true);
  EXPECT_EQ(param.Name(), "keep");
  EXPECT_EQ(param.GetAsInteger(), 3);
  TQBXSQLParam other;
  other.SetName("other");
  other.SetAsInteger(4);
  param.Assign(other, true);
  EXPECT_EQ(param.Name(), "other");
  EXPECT_EQ(param.GetAsInteger(), 4);
}

}  // namespace
}  // namespace qbx
