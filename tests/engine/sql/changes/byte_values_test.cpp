// Byte-string columns take the bytes of the value written to them: a TOBLOB
// literal's bytes, a text's characters, or another byte column's content,
// NUL bytes included. A fixed column is cut or padded to its size; a
// variable one keeps the length it was given, up to what it holds.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset_base/binary_fields.h"
#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAreArray;

// BYTES(4) and VARBYTES(8); the variable one keeps six bytes beside its
// length word.
class ByteValuesTest : public ChangeTest {
 protected:
  ByteValuesTest() {
    for (const char* name : {"Raw", "Copy"}) {
      auto table = Table(name);
      table->FieldDefs().Add("K", host::ftInteger);
      table->FieldDefs().Add("R", host::ftBytes, 4);
      table->FieldDefs().Add("V", host::ftVarBytes, 8);
      table->CreateTable();
    }
  }
  ~ByteValuesTest() override {
    processor_.reset();
    for (const char* name : {"Raw", "Copy"}) Table(name)->DeleteTable(true);
  }

  static std::string Hex(host::TField& field) {
    if (field.IsNull()) return "<null>";
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "[";
    for (const std::uint8_t byte : dynamic_cast<host::TBytesField&>(field).AsBytes()) {
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return text + "]";
  }

  // Every record as "K|R|V", the byte fields in hexadecimal.
  std::vector<std::string> ByteRecords(const char* name = "Raw") const {
    auto table = Table(name);
    table->Open();
    std::vector<std::string> records;
    for (table->First(); !table->Eof(); table->Next()) {
      records.push_back(table->FieldByName("K")->AsString() + "|" + Hex(*table->FieldByName("R")) +
                        "|" + Hex(*table->FieldByName("V")));
    }
    return records;
  }
};

INSTANTIATE_TEST_SUITE_P(BothDatabases, ByteValuesTest, BothDatabaseKinds(), KindName);

struct ByteCase {
  std::string value;  // SQL text of the value written to both columns
  std::string record;
};

const std::vector<ByteCase>& ByteCases() {
  static const std::vector<ByteCase> cases = {
      {"TOBLOB('aGk=', MIME64)", "1|[68690000]|[6869]"},
      {"TOBLOB('6869', HEX)", "1|[68690000]|[6869]"},
      // NUL bytes inside and at both ends stay.
      {"TOBLOB('AGEAYgA=', MIME64)", "1|[00610062]|[0061006200]"},
      {"TOBLOB('AAA=', MIME64)", "1|[00000000]|[0000]"},
      // All the variable column holds, and more than that.
      {"TOBLOB('AQIDBAUG', MIME64)", "1|[01020304]|[010203040506]"},
      {"TOBLOB('AQIDBAUGBwg=', MIME64)", "1|[01020304]|[010203040506]"},
      {"TOBLOB('/w==', MIME64)", "1|[ff000000]|[ff]"},
      // A text gives its characters; the empty text is NULL.
      {"'ab'", "1|[61620000]|[6162]"},
      {"''", "1|<null>|<null>"},
      {"NULL", "1|<null>|<null>"},
  };
  return cases;
}

TEST_P(ByteValuesTest, InsertStoresTheValuesBytes) {
  for (const ByteCase& c : ByteCases()) {
    SCOPED_TRACE(c.value);
    Empty("Raw");
    EXPECT_EQ(Run("INSERT INTO Raw VALUES (1, " + c.value + ", " + c.value + ")"), 1);
    EXPECT_THAT(ByteRecords(), ElementsAreArray({c.record}));
  }
}

TEST_P(ByteValuesTest, UpdateStoresTheValuesBytes) {
  for (const ByteCase& c : ByteCases()) {
    SCOPED_TRACE(c.value);
    // A constant text is not converted to bytes there (the bulk change).
    if (c.value[0] == '\'') continue;
    Empty("Raw");
    Run("INSERT INTO Raw VALUES (1, TOBLOB('qrvM3e7/', MIME64), TOBLOB('qrvM3e7/', MIME64))");
    EXPECT_EQ(Run("UPDATE Raw SET R = " + c.value + ", V = " + c.value), 1);
    EXPECT_THAT(ByteRecords(), ElementsAreArray({c.record}));
  }
}

// A byte column's value carries its own length word: copied into another
// table it must not gain a second one.
TEST_P(ByteValuesTest, ByteColumnsCopyIntoByteColumnsUnchanged) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < ByteCases().size(); ++i) {
    const std::string& value = ByteCases()[i].value;
    const std::string key = std::to_string(i + 1);
    Run("INSERT INTO Raw VALUES (" + key + ", " + value + ", " + value + ")");
    expected.push_back(key + ByteCases()[i].record.substr(1));
  }
  ASSERT_THAT(ByteRecords(), ElementsAreArray(expected));
  EXPECT_EQ(Run("INSERT INTO Copy SELECT * FROM Raw"),
            static_cast<std::int64_t>(expected.size()));
  EXPECT_THAT(ByteRecords("Copy"), ElementsAreArray(expected));
  EXPECT_EQ(Run("UPDATE Copy SET V = R"), static_cast<std::int64_t>(expected.size()));
  for (std::string& record : expected) {
    const std::string fixed = record.substr(record.find('|') + 1, record.rfind('|') - record.find('|') - 1);
    record = record.substr(0, record.rfind('|') + 1) + fixed;
  }
  EXPECT_THAT(ByteRecords("Copy"), ElementsAreArray(expected));
}

}  // namespace
}  // namespace qbx::change_testing
