// BLOB values of memory tables written and read through the cursor's BLOB
// streams: every compression, who owns a value's block while a record is
// edited, cancelled, posted or deleted, and the refusals of the streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/tables/table_data.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::memory_testing {
namespace {

using testing_support::RaisedCode;

// 300 bytes that compress: several 64-byte blocks in every algorithm.
std::string LongValue(char seed) {
  // The text repeats after seven characters, which gives the algorithms something to shorten.
  std::string value;
  for (int i = 0; i < 300; ++i) value += static_cast<char>(seed + i % 7);
  return value;
}

class MemoryTableBlobTest : public MemoryTableTest {
 protected:
  // Tests that do not depend on the algorithm take ZLIB, so their values pass through compression
  // as well.
  std::unique_ptr<EngineTestCursor> CreateBlobTable(std::uint8_t algorithm = caZLIB) {
    TableLayout layout;
    layout.with_blob = true;
    layout.algorithm = algorithm;
    return CreateTable("B", layout);
  }
  static const TQBXFieldDef& DataField(EngineTestCursor& cursor) {
    return cursor.TableFieldDefs->GetFieldDef(cursor.FieldNo("Data"));
  }
  // The marker in the buffer decides who frees the block: when it is set, cancelling must do so;
  // when it is clear, the block belongs to the store.
  static bool BufferOwnsData(EngineTestCursor& cursor) {
    return TQBXTableData::HasBLOBCopy(cursor.RecordBuffer, DataField(cursor));
  }
};

// A class of its own, so that the tests with one algorithm can use the base fixture with plain
// TEST_F.
class MemoryTableBlobCompressionTest : public MemoryTableBlobTest,
                                       public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(MemoryTableBlobCompressionTest, ValuesReadBackThroughAnotherCursor) {
  auto cursor = CreateBlobTable(GetParam());
  Insert(*cursor, 1, "long", 1, LongValue('a'));
  Insert(*cursor, 2, "short", 2, "xyz");
  Insert(*cursor, 3, "none", 3);
  // A second cursor has a buffer of its own, so the values have to come out of the store. They
  // cover several blocks, less than one block, and NULL.
  auto reader = OpenCursor("B");
  EXPECT_THAT(Rows(*reader), ::testing::ElementsAre("1:long:1:" + LongValue('a'), "2:short:2:xyz",
                                                    "3:none:3:<null>"));
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, MemoryTableBlobCompressionTest,
                         ::testing::Values(caNone, caZLIB, caBZIP, caPPM));

TEST_F(MemoryTableBlobTest, StoredValuesBelongToTheStoreNotToTheBuffer) {
  auto cursor = CreateBlobTable();
  Insert(*cursor, 1, "a", 1, "stored");
  EXPECT_FALSE(BufferOwnsData(*cursor)) << "the insert handed the copy to the store";
  auto reader = OpenCursor("B");
  reader->First();
  EXPECT_FALSE(BufferOwnsData(*reader));
  // A plain read puts the stored handle into the buffer without the marker. The edit cancelled
  // below must therefore leave this block alone.
  const std::uint32_t stored = DataHandle(*reader);
  reader->Edit();
  reader->CancelEdit(false);
  EXPECT_TRUE(BlockAlive(stored)) << "cancelling frees only the buffer's own copies";
}

// Follows a block through both endings of an edit. Until then the old value and the new one exist
// side by side, each with its own handle.
TEST_F(MemoryTableBlobTest, AnEditsNewValueIsTheBuffersUntilPostedOrCancelled) {
  auto cursor = CreateBlobTable();
  Insert(*cursor, 1, "a", 1, "old");
  cursor->First();
  const std::uint32_t stored = DataHandle(*cursor);

  cursor->Edit();
  cursor->WriteBlob("Data", "new");
  const std::uint32_t cancelled = DataHandle(*cursor);
  EXPECT_TRUE(BufferOwnsData(*cursor));
  EXPECT_TRUE(BlockAlive(stored)) << "writing must not free the stored value";
  // Cancelling frees the block written during the edit and keeps the stored one, so the old value
  // can still be read.
  cursor->CancelEdit(false);
  EXPECT_FALSE(BlockAlive(cancelled));
  EXPECT_TRUE(BlockAlive(stored));
  EXPECT_THAT(Rows(*cursor), ::testing::ElementsAre("1:a:1:old"));

  cursor->First();
  cursor->Edit();
  cursor->WriteBlob("Data", "newer");
  cursor->WriteBlob("Data", "newest");  // replaces its own copy
  const std::uint32_t posted = DataHandle(*cursor);
  cursor->PostRecord(false);
  ASSERT_EQ(cursor->Status, kCursorStatusOk);
  // Posting turns this round: the replaced block is freed and the new one passes to the store,
  // which clears the marker in the buffer.
  EXPECT_FALSE(BlockAlive(stored));
  EXPECT_TRUE(BlockAlive(posted));
  EXPECT_FALSE(BufferOwnsData(*cursor));
  EXPECT_THAT(Rows(*OpenCursor("B")), ::testing::ElementsAre("1:a:1:newest"));
}

TEST_F(MemoryTableBlobTest, ARecordTheStoreRefusesKeepsItsCopy) {
  TableLayout layout;
  layout.with_blob = true;
  layout.allocation_step = 0;  // the store cannot grow
  auto cursor = CreateTable("Full", layout);
  cursor->BeginInsert();
  cursor->SetInt("ID", 1);
  cursor->WriteBlob("Data", "kept");
  const std::uint32_t copy = DataHandle(*cursor);
  cursor->PostRecord(true);
  // The refusal arrives as a status, not as an exception. Ownership must not have moved by then,
  // so the cancel below can free the copy.
  EXPECT_EQ(cursor->Status, kCursorStatusInsertFailed);
  EXPECT_TRUE(BufferOwnsData(*cursor)) << "nobody else would free it";
  cursor->CancelEdit(true);
  EXPECT_FALSE(BlockAlive(copy));
}

TEST_F(MemoryTableBlobTest, AnEmptyValueMakesTheFieldNull) {
  auto cursor = CreateBlobTable();
  Insert(*cursor, 1, "a", 1, "value");
  cursor->First();
  const std::uint32_t stored = DataHandle(*cursor);
  cursor->Edit();
  // No block is made for an empty value; the null flag is set instead. The old block is freed when
  // the record is posted.
  cursor->WriteBlob("Data", "");
  EXPECT_TRUE(cursor->IsNull("Data"));
  cursor->PostRecord(false);
  EXPECT_FALSE(BlockAlive(stored));
  EXPECT_THAT(Rows(*OpenCursor("B")), ::testing::ElementsAre("1:a:1:<null>"));
}

TEST_F(MemoryTableBlobTest, AStreamNobodyWroteChangesNothing) {
  auto cursor = CreateBlobTable();
  Insert(*cursor, 1, "a", 1, "value");
  cursor->First();
  cursor->Edit();
  const std::int32_t data = cursor->FieldNo("Data");
  cursor->OpenBlob(false, data, kBlobWrite);
  // The stream was opened for writing but is not marked as modified. Closing it must not take its
  // empty contents for a new value.
  cursor->CloseBlob(data);
  EXPECT_EQ(cursor->ReadBlob("Data"), "value");
  TQBXStream* stream = cursor->OpenBlob(false, data, kBlobReadWrite);
  stream->Seek(0, SeekOrigin::kEnd);
  EXPECT_EQ(stream->Modified, 0);
  stream->WriteBuffer("!", 1);
  stream->Modified = 1;  // as the dataset's BLOB stream marks what it wrote
  // Modified is what makes closing store the stream. The reading part of the mode loaded "value"
  // first, so the seek to the end appends.
  cursor->CloseBlob(data);
  EXPECT_EQ(cursor->ReadBlob("Data"), "value!");
  cursor->CancelEdit(false);
}

TEST_F(MemoryTableBlobTest, DeletingARecordFreesItsValue) {
  auto cursor = CreateBlobTable();
  Insert(*cursor, 1, "a", 1, "first");
  Insert(*cursor, 2, "b", 2, "second");
  cursor->First();
  // Read before the delete, because afterwards the buffer holds the next record and its handle.
  const std::uint32_t deleted = DataHandle(*cursor);
  cursor->DeleteRecord();
  EXPECT_FALSE(BlockAlive(deleted));
  EXPECT_TRUE(BlockAlive(DataHandle(*cursor))) << "the cursor stands on the next record";
  EXPECT_EQ(Row(*cursor), "2:b:2:second");
}

TEST_F(MemoryTableBlobTest, StreamsRefuseABlockSizeOfZeroAndAMissingBlock) {
  auto cursor = CreateBlobTable();
  Insert(*cursor, 1, "a", 1, "value");
  cursor->First();
  const std::int32_t data = cursor->FieldNo("Data");
  // A reference to the table's own definition, so the changes below reach the next OpenBlob.
  TQBXFieldDef& field = Table(*cursor).FieldDefs().GetFieldDef(data);
  field.BlobBlockSize = 0;
  EXPECT_EQ(RaisedCode([&] { cursor->OpenBlob(false, data, kBlobRead); }), 10420);
  // Put back to a valid size, or the next call would stop at 10420 before it looks for the block.
  field.BlobBlockSize = 64;
  // The field is not null but its handle is 0, so there is a value without a block. Reading and
  // writing both refuse this with 10112.
  SetBlobHandle(cursor->RecordBuffer, DataField(*cursor), 0);
  EXPECT_EQ(RaisedCode([&] { cursor->OpenBlob(false, data, kBlobRead); }), 10112);
  EXPECT_EQ(RaisedCode([&] {
              TQBXMemoryStream other;
              other.Modified = 1;
              Table(*cursor).WriteBLOBToRecord(*cursor, data, other);
            }),
            10112);
}

}  // namespace
}  // namespace qbx::memory_testing
