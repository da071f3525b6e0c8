// BLOB values of temporary tables (appended to the table's BLOB file, the
// field pointing at the latest) and whole tables written to a stream and
// read back under a new name.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/stream.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/storage/blobs/compressed_blob_stream.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/temporary_table_test_support.h"

namespace qbx {
namespace {

using temporary_testing::AddIndexDef;
using temporary_testing::EngineTestCursor;
using temporary_testing::TemporaryTableTest;
using testing_support::RaisedCode;

// A value longer than one 4096-byte block, so that it is stored as several.
std::string LongValue(char seed) {
  std::string value;
  // The pattern repeats after 23 characters, which does not divide 4096, so blocks in the wrong
  // order would show. The 10000 bytes make two full blocks and one of 1808 bytes.
  for (std::int32_t n = 0; n < 10000; ++n) value += static_cast<char>(seed + n % 23);
  return value;
}

std::int64_t BlobOffset(EngineTestCursor& cursor) {
  const TQBXFieldDef& field = cursor.TableFieldDefs->GetFieldDef(cursor.FieldNo("Data"));
  // Reads the cursor's record buffer, so it also gives the offset of a value written to a record
  // that is not yet posted.
  return GetTemporaryBlobOffset(cursor.RecordBuffer, field);
}

// The uncompressed bytes of the value stored at offset in the table's BLOB file.
std::string StoredValue(TQBXTemporaryTableData& table, std::int64_t offset) {
  TQBXTemporaryStream data;
  const TQBXTemporaryBlobHeader header = table.BlobFile()->ReadValue(offset, data);
  TQBXCompressedBLOBDescriptor descriptor;
  // The stored header gives just the block count and the uncompressed size. Block size and
  // algorithm are set here and must match those of the table's Data field.
  descriptor.BlockSize = 4096;
  descriptor.CompressionAlgorithm = caZLIB;
  descriptor.BlockCount = header.BlockCount;
  descriptor.UncompressedSize = header.UncompressedSize;
  TQBXCompressedBLOBStream value(data, false, false, descriptor);
  std::string bytes(static_cast<std::size_t>(value.GetSize()), '\0');
  // An empty string has no bytes to read into, so the read is skipped.
  if (!bytes.empty()) value.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

TEST_F(TemporaryTableTest, WritingABlobTwiceKeepsBothValuesAndPointsAtTheSecond) {
  auto cursor = CreateTable(true);
  TQBXTemporaryTableData& table = Table(*cursor);
  const std::string first = LongValue('a');
  cursor->BeginInsert();
  cursor->SetInt("ID", 1);
  cursor->SetText("Name", "twice");
  cursor->WriteBlob("Data", first);
  // The offset has to be taken now, because the next write makes the field point at the second
  // value.
  const std::int64_t first_offset = BlobOffset(*cursor);
  cursor->WriteBlob("Data", "second");
  const std::int64_t second_offset = BlobOffset(*cursor);
  cursor->PostRecord(true);
  ASSERT_EQ(cursor->Status, kCursorStatusOk);

  // The first value starts the BLOB file, and the second lies behind it rather than over it.
  EXPECT_EQ(first_offset, 0);
  EXPECT_GT(second_offset, first_offset);
  // Nothing in the record leads to the first value any more, but its bytes are still readable at
  // the old offset.
  EXPECT_EQ(StoredValue(table, first_offset), first);
  EXPECT_EQ(StoredValue(table, second_offset), "second");
  EXPECT_EQ(Rows(*cursor), std::vector<std::string>{"1:twice:second"});
}

TEST_F(TemporaryTableTest, EmptyValueMakesTheFieldNullAndUnwrittenStreamsChangeNothing) {
  auto cursor = CreateTable(true);
  const std::int32_t data = cursor->FieldNo("Data");
  cursor->BeginInsert();
  cursor->SetInt("ID", 1);
  cursor->SetText("Name", "n");
  cursor->WriteBlob("Data", "kept");
  // The size with "kept" stored; equal sizes below prove that nothing more was appended.
  const std::int64_t size = Table(*cursor).BlobFile()->GetSize();

  // Opened for writing, written, but not marked modified: nothing is stored.
  TQBXStream* unmarked = cursor->OpenBlob(false, data, kBlobWrite);
  unmarked->WriteBuffer("lost", 4);
  cursor->CloseBlob(data);
  EXPECT_EQ(Table(*cursor).BlobFile()->GetSize(), size);
  EXPECT_EQ(cursor->ReadBlob("Data"), "kept");

  // An empty value sets the field to null without adding to the file, and the bytes of "kept" stay
  // there.
  cursor->WriteBlob("Data", "");
  EXPECT_TRUE(cursor->IsNull("Data"));
  EXPECT_EQ(Table(*cursor).BlobFile()->GetSize(), size);
  cursor->PostRecord(true);
  EXPECT_EQ(Rows(*cursor), std::vector<std::string>{"1:n:<null>"});
}

TEST_F(TemporaryTableTest, ReadWriteStreamAppendsToTheStoredValue) {
  auto cursor = CreateTable(true);
  const std::int32_t data = cursor->FieldNo("Data");
  cursor->BeginInsert();
  cursor->SetInt("ID", 1);
  cursor->SetText("Name", "n");
  cursor->WriteBlob("Data", "head");
  TQBXStream* stream = cursor->OpenBlob(false, data, kBlobReadWrite);
  // The stream opens with "head" in it; without the seek to the end, the new text could land on
  // those bytes.
  stream->Seek(0, SeekOrigin::kEnd);
  stream->WriteBuffer("+tail", 5);
  // The mark is what makes CloseBlob store the value; without it the change would be dropped, as
  // in the test above.
  stream->Modified = 1;
  cursor->CloseBlob(data);
  cursor->PostRecord(true);
  EXPECT_EQ(Rows(*cursor), std::vector<std::string>{"1:n:head+tail"});
}

TEST_F(TemporaryTableTest, SavedTableLoadsUnderANewNameWithEveryRecordValueAndIndex) {
  TQBXIndexDefs indexes;
  AddIndexDef(indexes, "ByName", "Name");
  // A quota of 3 for seven records puts both memory and spilled records into the saved form.
  auto cursor = CreateTable(true, 3, &indexes);
  std::vector<std::string> expected;
  for (std::int64_t id = 0; id < 7; ++id) {
    // Names run from "g" down to "a" as the IDs rise, so the order by name is the reverse of the
    // storage order and a lost index would show.
    const std::string name = std::string(1, static_cast<char>('g' - id));
    // IDs 0, 2, 4 and 6 get a long value and the odd ones a null field, so both kinds have to
    // survive the stream.
    const bool with_value = id % 2 == 0;
    const std::string value = LongValue(static_cast<char>('a' + id));
    Insert(*cursor, id, name, with_value ? std::optional<std::string>(value) : std::nullopt);
    expected.push_back(std::to_string(id) + ":" + name + ":" +
                       (with_value ? value : std::string("<null>")));
  }
  TQBXTemporaryTableData& table = Table(*cursor);
  // Saving must not miss a record that has not reached the spill file yet.
  ASSERT_GT(table.TemporaryRecords()->WaitingRecords(), 0) << "the last record must still wait";

  TQBXMemoryStream stream;
  stream.WriteBuffer("lead", 4);  // the table's form need not start the stream
  table.SaveToStream(stream, false);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  EXPECT_EQ(Rows(*cursor), expected) << "saving leaves the table as it was";

  // With no memory reported as available, the quota of 3 expected of the copy has to come from the
  // stream.
  SetTemporaryStoreAvailableMemory(0);
  auto loader = NewCursor(name_ + "_COPY");
  TQBXTableData* loaded = TemporaryDatabase().CreateTableData(*loader);
  // Loading begins right after the four bytes of "lead".
  stream.SetPosition(4);
  loaded->LoadFromStream(loader.get(), stream);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  const std::string loaded_name = loaded->TableName();
  // The loaded table gets a generated name, which the copy is then opened by; the name given to
  // the loader's cursor is not listed. Searching backwards from position 0 tests for a prefix.
  EXPECT_EQ(loaded_name.rfind("TEMPORARY_TABLE_", 0), 0u) << loaded_name;
  EXPECT_FALSE(TableListed(name_ + "_COPY"));

  auto copy = OpenCursor(loaded_name);
  EXPECT_EQ(Table(*copy).TemporaryRecords()->Quota(), 3);
  EXPECT_EQ(Rows(*copy), expected);
  copy->GetIndexDefs();
  copy->SetIndexName("ByName");
  ASSERT_TRUE(copy->HasIndex());
  EXPECT_EQ(copy->Column("ID"), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1, 0}));

  // The copy takes new records and values like the original.
  Insert(*copy, 7, "0", "appended");
  // In name order "0" would come first; without an index, record 8 is the one appended last.
  copy->SetIndexName("");
  EXPECT_EQ(copy->GetRecordCount(), 8);
  copy->SetRecNo(8);
  ASSERT_EQ(copy->GetRecord(kGetCurrent), kGetRecordOk);
  EXPECT_EQ(Row(*copy), "7:0:appended");

  copy->CloseTable();
  // Closing the cursor on the copy removes the table, so its name is gone from the list.
  EXPECT_FALSE(TableListed(loaded_name));
}

TEST_F(TemporaryTableTest, LoadingABlobFieldWithoutBlockSizeIsRefused) {
  auto cursor = CreateTable(true);
  TQBXTemporaryTableData& table = Table(*cursor);
  // The block size is 0 just while the table is saved, so that the stream carries the bad value,
  // and is put back before the table is used or closed.
  table.FieldDefs().GetFieldDef(cursor->FieldNo("Data")).BlobBlockSize = 0;
  TQBXMemoryStream stream;
  table.SaveToStream(stream, false);
  table.FieldDefs().GetFieldDef(cursor->FieldNo("Data")).BlobBlockSize = 4096;

  auto loader = NewCursor(name_ + "_COPY");
  TQBXTableData* loaded = TemporaryDatabase().CreateTableData(*loader);
  stream.SetPosition(0);
  EXPECT_EQ(RaisedCode([&] { loaded->LoadFromStream(loader.get(), stream); }), 11333);
  // The load failed and no cursor was opened on this table, so the test deletes it itself.
  loaded->DeleteTable(nullptr, {});
}

}  // namespace
}  // namespace qbx
