// Temporary-table stream and BLOB file: tables that spilled to disk at a
// small quota stream out and back whole, BLOB values come back through the
// BLOB file, and damaged streams are refused with the code of the read that
// found the damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/temporary/temporary_blob_file.h"
#include "engine/storage/temporary/temporary_record_manager.h"
#include "engine/storage/temporary/temporary_table_stream.h"
#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using blob_testing::MakeDescriptor;
using memory_testing::MakeBlobFields;
using memory_testing::MakeRecord;
using memory_testing::RecordIDField;
using testing_support::RaisedCode;

// The block size must agree in three places: the field definitions, WriteBlob and ReadBlob. It
// also fixes the block counts seen below: 10000 bytes make 3 blocks, two of 4096 and one of 1808.
constexpr std::int32_t kBlobBlockSize = 4096;

// A BLOB value stored in the file, read back as its uncompressed bytes.
std::string ReadBlob(TQBXTemporaryBlobFile& file, std::int64_t offset) {
  TQBXTemporaryStream data;
  const TQBXTemporaryBlobHeader header = file.ReadValue(offset, data);
  // The value's header gives the block count and the uncompressed size. The algorithm and block
  // size are filled in from the same constants WriteBlob uses, so changing them in one helper
  // alone breaks the round trip.
  TQBXCompressedBLOBDescriptor descriptor = MakeDescriptor(caZLIB, 1, kBlobBlockSize);
  descriptor.BlockCount = header.BlockCount;
  descriptor.UncompressedSize = header.UncompressedSize;
  TQBXCompressedBLOBStream value(data, false, false, descriptor);
  const std::vector<std::uint8_t> bytes = blob_testing::ReadAll(value);
  return std::string(bytes.begin(), bytes.end());
}

// Compresses the bytes first, because the file takes a finished compressed value with its figures.
// The result is the offset of the value's header, which is what a record keeps in its BLOB field
// and what ReadBlob expects.
std::int64_t WriteBlob(TQBXTemporaryBlobFile& file, const std::string& bytes) {
  blob_testing::StoredValue stored = blob_testing::WriteValue(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()), MakeDescriptor(caZLIB, 1, kBlobBlockSize));
  return file.AppendValue(static_cast<std::int32_t>(stored.descriptor.BlockCount),
                          stored.descriptor.UncompressedSize, *stored.data);
}

// A temporary table as far as its stream sees it: the definitions part is
// the field manager's stream form.
class StreamTable : public TQBXTemporaryTableStreamTable {
 public:
  // The order matters: the store is sized by RecordDataSize, so the field definitions must be
  // complete before it is made. The growth step of 2 and the write buffer of 10 records turn up
  // again as stored figures in the layout test below.
  StreamTable(std::int32_t quota, bool with_blob) : fields(nullptr, nullptr) {
    MakeBlobFields(fields.FieldDefs(), with_blob);
    for (std::int32_t n = 0; n < fields.FieldDefs().GetCount(); ++n) {
      // The compression settings must be in the definitions before they are saved. A BLOB field
      // whose block size is 0 makes the load fail with 11333, as
      // ABlobFieldWithoutBlockSizeIsRefused shows.
      fields.FieldDefs().GetFieldDef(n).BlobCompressionAlgorithm = caZLIB;
      fields.FieldDefs().GetFieldDef(n).BlobBlockSize = kBlobBlockSize;
    }
    records = std::make_unique<TQBXTemporaryRecordManager>(fields.FieldDefs().RecordDataSize(), 2, 10, quota);
    if (with_blob) blobs = std::make_unique<TQBXTemporaryBlobFile>();
  }
  // Leaves records and blobs null, so Insert and Contents may be called only after a load has run
  // LoadStreamDefinitions and NewStreamBlobFile.
  StreamTable() : fields(nullptr, nullptr) {}  // filled by a stream

  void SaveStreamDefinitions(TQBXStream& stream) override { fields.SaveToStream(stream); }
  // Reads the fields first, since the new store needs their record size, and notes whether one of
  // them is a BLOB field. NewStreamBlobFile depends on that note and so has to come after this
  // call.
  void LoadStreamDefinitions(TQBXStream& stream) override {
    has_blob_fields = LoadTemporaryTableFields(stream, fields);
    // The quota given here is replaced by the stream's.
    records = std::make_unique<TQBXTemporaryRecordManager>(fields.FieldDefs().RecordDataSize(), 1000, 10, 7);
  }
  TQBXTemporaryRecordManager& StreamRecords() override { return *records; }
  TQBXTemporaryBlobFile* StreamBlobFile() override { return blobs.get(); }
  // Replaces the BLOB file with an empty one, or with none when the loaded definitions have no
  // BLOB field. The table keeps ownership; the caller gets a plain pointer that may be null.
  TQBXTemporaryBlobFile* NewStreamBlobFile() override {
    blobs = has_blob_fields ? std::make_unique<TQBXTemporaryBlobFile>() : nullptr;
    return blobs.get();
  }

  // Stores the BLOB value before the record, because the record holds only the value's offset.
  // Passing a blob needs a table made with BLOB fields. The ASSERT at the end leaves only this
  // helper, so a failed insert marks the test as failed but does not stop it.
  void Insert(std::int32_t id, std::optional<std::string> blob = std::nullopt) {
    const TQBXFieldDefs& defs = fields.FieldDefs();
    std::vector<std::uint8_t> record = MakeRecord(defs, id, ("n" + std::to_string(id)).c_str());
    if (blob) {
      SetTemporaryBlobOffset(record.data(), defs.GetFieldDef(2), WriteBlob(*blobs, *blob));
      // Field 2 is the BLOB field. Its null flag has to be cleared, or Contents would report NULL
      // although the offset is set.
      SetNullBit(false, 2, record.data());
    }
    TQBXRecordID position;
    ASSERT_TRUE(records->InsertRecord(-1, record.data(), position));
  }

  // "number:id:name[:blob]" for every record in storage order.
  std::vector<std::string> Contents() {
    const TQBXFieldDefs& defs = fields.FieldDefs();
    std::vector<std::string> rows;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(defs.RecordDataSize()));
    // One request object serves the whole walk. It starts before the first record and steps
    // forward, each GetRecord call goes on from the position the last one left in it, and a Result
    // other than 0 ends the loop.
    TQBXGetRecordRequest request;
    request.RecordBuffer = buffer.data();
    request.AtBOF = 1;
    request.Direction = 1;
    for (records->GetRecord(request); request.Result == 0; records->GetRecord(request)) {
      // Record numbers count from 0 while the sample's IDs count from 1, so the first sample row
      // reads "0:1:n1:first value".
      std::string row = std::to_string(TemporaryRecordNumber(request.Position())) + ":" +
                        std::to_string(RecordIDField(buffer.data(), defs)) + ":" +
                        reinterpret_cast<const char*>(buffer.data() + defs.GetFieldDef(1).DataOffset);
      // The BLOB field is the third one, so a table without it has two fields and its rows end
      // after the name.
      if (defs.GetCount() > 2) {
        row += ":" + (IsNullBit(2, buffer.data())
                          ? std::string("NULL")
                          : ReadBlob(*blobs, GetTemporaryBlobOffset(buffer.data(), defs.GetFieldDef(2))));
      }
      rows.push_back(row);
    }
    return rows;
  }

  TQBXBaseFieldManager fields;
  // Set only by LoadStreamDefinitions. It stays false in a table built with the quota constructor,
  // even one that has BLOB fields.
  bool has_blob_fields = false;
  std::unique_ptr<TQBXTemporaryRecordManager> records;
  std::unique_ptr<TQBXTemporaryBlobFile> blobs;
};

// Seven records at a quota of three: four spilled, the last still waiting.
void FillSample(StreamTable& table) {
  // The sample mixes values shorter than one block, a value of 9000 bytes that needs three blocks,
  // and NULLs. Values lie on both sides of the quota: IDs 1 and 3 in memory, 5 and 7 beyond it.
  table.Insert(1, "first value");
  table.Insert(2);
  table.Insert(3, std::string(9000, 'z'));
  table.Insert(4);
  table.Insert(5, "fifth");
  table.Insert(6);
  table.Insert(7, "last");
}

// Written in the form Contents returns, and must be kept in step with FillSample.
const std::vector<std::string> kSampleContents = {
    "0:1:n1:first value", "1:2:n2:NULL", "2:3:n3:" + std::string(9000, 'z'), "3:4:n4:NULL",
    "4:5:n5:fifth",       "5:6:n6:NULL", "6:7:n7:last"};

// Copies the whole stream whatever its current position is, so callers need not rewind first.
std::vector<std::uint8_t> Bytes(TQBXMemoryStream& stream) {
  return std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Loads the bytes into a fresh table each time, so nothing carries over from one damaged stream to
// the next. The result is the code raised, or 0 when the load succeeds.
int LoadError(const std::vector<std::uint8_t>& bytes) {
  TQBXMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  StreamTable table;
  return RaisedCode([&] { LoadTemporaryTableStream(stream, table); });
}

// The table is written between four bytes of "head" and four of "tail". This shows that saving and
// loading work from the stream's current position and that loading takes no byte beyond the
// table's own.
TEST(TemporaryTableStream, ASpilledTableStreamsOutAndBackWhole) {
  StreamTable table(3, true);
  FillSample(table);
  // The test is worth running only if the store has both a spill file and a record not yet written
  // to it; otherwise it would pass without covering the waiting record.
  ASSERT_TRUE(table.records->HasSpillFile());
  ASSERT_EQ(table.records->WaitingRecords(), 1);
  TQBXMemoryStream stream;
  stream.Write("head", 4);
  SaveTemporaryTableStream(stream, table);
  // Saving must leave the stream at its end, or "tail" would overwrite part of the table.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  stream.Write("tail", 4);

  stream.SetPosition(4);
  StreamTable loaded;
  LoadTemporaryTableStream(stream, loaded);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize() - 4) << "the stream is left after the table";
  EXPECT_EQ(loaded.Contents(), kSampleContents);
  // The quota has to be the saved 3, not the 7 that LoadStreamDefinitions put in as a placeholder.
  EXPECT_EQ(loaded.records->Quota(), 3);
  EXPECT_EQ(loaded.records->RecordsInMemory(), 3);
  // Seven records less the three in memory leave four in the file, so the record that was still
  // waiting at the save is counted as well.
  EXPECT_EQ(loaded.records->SpillFileSize(), 4 * loaded.fields.FieldDefs().RecordDataSize());
  EXPECT_EQ(loaded.blobs->GetSize(), table.blobs->GetSize());
  // The loaded store goes on where the saved one stopped.
  loaded.Insert(8, "eighth");
  std::vector<std::string> more = kSampleContents;
  // Seven records were loaded, numbered 0 to 6, so the next one gets number 7.
  more.push_back("7:8:n8:eighth");
  EXPECT_EQ(loaded.Contents(), more);
}

// Takes the shapes at the edges of the format: no records at all, no spill file, nothing in
// memory, and no BLOB file.
TEST(TemporaryTableStream, TablesOfEveryShapeComeBack) {
  struct Case {
    const char* what;
    std::int32_t quota;
    bool with_blob;
    std::int32_t records;
  };
  const Case cases[] = {
      {"empty, with BLOB fields", 3, true, 0},  {"all in memory", 10, true, 4},
      {"quota 0: all spilled", 0, true, 5},     {"without BLOB fields, spilled", 2, false, 6},
      {"without BLOB fields, empty", 2, false, 0},
  };
  for (const Case& c : cases) {
    StreamTable table(c.quota, c.with_blob);
    std::vector<std::string> expected;
    for (std::int32_t id = 1; id <= c.records; ++id) {
      if (c.with_blob) {
        table.Insert(id, "v" + std::to_string(id));
      } else {
        table.Insert(id);
      }
    }
    TQBXMemoryStream stream;
    SaveTemporaryTableStream(stream, table);
    stream.SetPosition(0);
    StreamTable loaded;
    LoadTemporaryTableStream(stream, loaded);
    // The expected rows are read from the source table after it was saved, so the check also
    // covers that saving leaves that table readable.
    EXPECT_EQ(loaded.Contents(), table.Contents()) << c.what;
    EXPECT_EQ(loaded.records->GetRecordCount(), c.records) << c.what;
    EXPECT_EQ(loaded.blobs != nullptr, c.with_blob) << c.what;
    // A spill file is expected only past the quota: 4 records at a quota of 10 have none, 5 at a
    // quota of 0 have one, and an empty table has none.
    EXPECT_EQ(loaded.records->HasSpillFile(), c.records > c.quota) << c.what;
  }
}

TEST(TemporaryTableStream, ABlobFieldWithoutBlockSizeIsRefused) {
  StreamTable table(3, true);
  // Changed after the table was built, so only the saved definitions carry the 0. Saving accepts
  // it, and the refusal comes from the load.
  table.fields.FieldDefs().GetFieldDef(2).BlobBlockSize = 0;
  TQBXMemoryStream stream;
  SaveTemporaryTableStream(stream, table);
  EXPECT_EQ(LoadError(Bytes(stream)), 11333);
}

// Keeps the sample's stream and the offsets of its parts. After the definitions come 36 bytes of
// figures: record size (4), record count (8), write buffer records (4), write buffer bytes (4),
// then records in memory, capacity, quota and growth step (4 each). The three records in memory
// follow, then an 8-byte spill size with four records, then an 8-byte BLOB size with the BLOB
// bytes.
class DamagedStream : public ::testing::Test {
 protected:
  void SetUp() override {
    StreamTable table(3, true);
    FillSample(table);
    TQBXMemoryStream stream;
    SaveTemporaryTableStream(stream, table);
    bytes_ = Bytes(stream);
    TQBXMemoryStream definitions;
    // The definitions come first in the stream, so saving them alone gives the offset at which the
    // record store begins.
    table.SaveStreamDefinitions(definitions);
    store_ = definitions.GetSize();
    record_size_ = table.fields.FieldDefs().RecordDataSize();
    // These offsets hold only for FillSample at a quota of three: 3 records in memory and 4 in the
    // spill file. A change to the sample has to be carried over here.
    spill_size_at_ = store_ + 36 + 3 * record_size_;
    blob_size_at_ = spill_size_at_ + 8 + 4 * record_size_;
  }
  // Gives a copy with one figure overwritten. T decides how many bytes are replaced, so callers
  // name it to match the field: 4 bytes for most figures, 8 for the record count and the two
  // sizes. The figure must lie wholly within the stream.
  template <typename T>
  std::vector<std::uint8_t> Poked(std::int64_t at, T value) const {
    std::vector<std::uint8_t> bytes = bytes_;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  }
  // Keeps the first length bytes; length must not exceed the stream's size.
  std::vector<std::uint8_t> Cut(std::int64_t length) const {
    return std::vector<std::uint8_t>(bytes_.begin(), bytes_.begin() + length);
  }

  std::vector<std::uint8_t> bytes_;
  std::int64_t store_ = 0;          // where the record store begins
  std::int32_t record_size_ = 0;
  std::int64_t spill_size_at_ = 0;  // the record store's spill size field
  std::int64_t blob_size_at_ = 0;   // the BLOB file size field
};

// The control for the tests below: a code they see comes from the damage and not from the sample
// itself.
TEST_F(DamagedStream, TheUndamagedStreamLoads) { EXPECT_EQ(LoadError(bytes_), 0); }

// Pins down the offsets the damage tests write to. If the layout moved, those tests would hit
// other fields, and this one shows it directly.
TEST_F(DamagedStream, TheStoreFiguresStandWhereTheLayoutSays) {
  // The definitions may have any length, so a figure need not be aligned; memcpy reads it at any
  // offset.
  auto int32_at = [&](std::int64_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes_.data() + at, sizeof value);
    return value;
  };
  auto int64_at = [&](std::int64_t at) {
    std::int64_t value = 0;
    std::memcpy(&value, bytes_.data() + at, sizeof value);
    return value;
  };
  EXPECT_EQ(int32_at(store_), record_size_);
  EXPECT_EQ(int64_at(store_ + 4), 7);
  EXPECT_EQ(int32_at(store_ + 12), 10);
  EXPECT_EQ(int32_at(store_ + 16), 10 * record_size_);
  // All three records in memory fill a capacity of 3, equal to the quota of 3. The growth step is
  // the 2 given in StreamTable's constructor.
  const std::int32_t memory_figures[] = {3, 3, 3, 2};  // k, c, q, g
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int32_at(store_ + 20 + 4 * i), memory_figures[i]) << i;
  EXPECT_EQ(int64_at(spill_size_at_), 4 * record_size_) << "the waiting record was written out first";
  const std::int64_t blob_size = int64_at(blob_size_at_);
  EXPECT_GT(blob_size, 0);
  // The BLOB bytes are the last part, so their end must be the end of the stream.
  EXPECT_EQ(blob_size_at_ + 8 + blob_size, static_cast<std::int64_t>(bytes_.size()));
}

TEST_F(DamagedStream, CutStreamsRaiseTheCodeOfTheShortRead) {
  struct Case {
    std::int64_t length;
    int code;
  };
  // Each length ends inside one field, so the code tells which read came up short: store_ + 2
  // stops halfway through the 4-byte record size and raises 11217. The spill size and the spilled
  // records share 11227, and the BLOB size and the BLOB bytes share 11195.
  const Case cases[] = {
      {store_ + 2, 11217},          {store_ + 4 + 7, 11218},         {store_ + 12 + 3, 11219},
      {store_ + 16 + 3, 11220},     {store_ + 20 + 3, 11221},        {store_ + 24 + 3, 11222},
      {store_ + 28 + 3, 11223},     {store_ + 32 + 3, 11224},        {store_ + 36 + 5, 11225},
      {spill_size_at_ + 7, 11227},  {spill_size_at_ + 8 + 10, 11227}, {blob_size_at_ + 7, 11195},
      {blob_size_at_ + 8 + 10, 11195},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(Cut(c.length)), c.code) << c.length;
}

TEST_F(DamagedStream, StoredFiguresAreCheckedBeforeUse) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  // A figure that can only be judged against a later one raises the later one's code. A capacity
  // of 4 passes its own check and fails with 11223 once the quota of 3 is read. A record count of
  // 8 fails with 11227, when 3 records in memory and 4 in the spill file make only 7.
  const Case cases[] = {
      {"a record size other than the table's", Poked<std::int32_t>(store_, record_size_ + 1), 11217},
      {"a negative record count", Poked<std::int64_t>(store_ + 4, -1), 11218},
      {"more records than memory and spill file hold", Poked<std::int64_t>(store_ + 4, 8), 11227},
      {"a write buffer of no records", Poked<std::int32_t>(store_ + 12, 0), 11219},
      {"a write buffer size that does not match", Poked<std::int32_t>(store_ + 16, 0x7FFFFFFF), 11220},
      {"more records in memory than in the table", Poked<std::int32_t>(store_ + 20, 100), 11221},
      {"a capacity below the records in memory", Poked<std::int32_t>(store_ + 24, 2), 11222},
      {"a capacity no memory block can hold", Poked<std::int32_t>(store_ + 24, 0x7FFFFFFF), 11222},
      {"a capacity above the quota", Poked<std::int32_t>(store_ + 24, 4), 11223},
      {"records spilled before the memory was full", Poked<std::int32_t>(store_ + 28, 5), 11223},
      {"a growth step of 0", Poked<std::int32_t>(store_ + 32, 0), 11224},
      {"a spill size beyond the stream", Poked<std::int64_t>(spill_size_at_, std::int64_t{1} << 40), 11227},
      {"a negative BLOB file size", Poked<std::int64_t>(blob_size_at_, -5), 11195},
      {"a BLOB file size beyond the stream", Poked<std::int64_t>(blob_size_at_, std::int64_t{1} << 40), 11195},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.bytes), c.code) << c.what;
}

TEST(TemporaryTableStream, BlobBytesForATableWithoutBlobFieldsAreRefused) {
  StreamTable table(3, false);
  table.Insert(1);
  TQBXMemoryStream stream;
  SaveTemporaryTableStream(stream, table);
  std::vector<std::uint8_t> bytes = Bytes(stream);
  const std::int64_t size = 4;
  // Without BLOB fields the stream ends with the 8-byte BLOB size. It is set to 4 and four bytes
  // are added, so size and bytes agree and the only thing left to refuse is that the table has no
  // BLOB field.
  std::memcpy(bytes.data() + bytes.size() - 8, &size, 8);
  bytes.insert(bytes.end(), {'a', 'b', 'c', 'd'});
  EXPECT_EQ(LoadError(bytes), 11195);
}

// The file only appends: the second value goes behind the first, and each stays readable at the
// offset its own write returned.
TEST(TemporaryBlobFile, AValueWrittenTwiceLeavesBothAndTheLaterIsRead) {
  TQBXTemporaryBlobFile file;
  const std::int64_t first = WriteBlob(file, "old value");
  const std::int64_t second = WriteBlob(file, std::string(10000, 'n'));
  EXPECT_EQ(first, 0);
  // A value takes a 20-byte header and then its compressed bytes, so the next one starts more than
  // 20 bytes further on.
  EXPECT_GT(second, first + 20);
  EXPECT_EQ(ReadBlob(file, first), "old value");
  EXPECT_EQ(ReadBlob(file, second), std::string(10000, 'n'));
  TQBXMemoryStream data;
  const TQBXTemporaryBlobHeader header = file.ReadValue(second, data);
  EXPECT_EQ(+header.UncompressedSize, 10000);  // packed fields: copied before binding
  EXPECT_EQ(+header.BlockCount, 3);
  EXPECT_EQ(+header.CompressedSize, data.GetSize());
  // The last value ends exactly where the file ends: its offset, the header's 20 bytes and the
  // compressed size add up to the file size.
  EXPECT_EQ(second + 20 + +header.CompressedSize, file.GetSize());
}

TEST(TemporaryBlobFile, DamagedValuesAreRefused) {
  TQBXTemporaryBlobFile file;
  // The first value in a new file starts at offset 0, so the patch offsets in the table below are
  // also offsets within its header.
  const std::int64_t offset = WriteBlob(file, "some value");
  TQBXMemoryStream bytes;
  file.SaveToStream(bytes);
  EXPECT_EQ(bytes.GetPosition(), bytes.GetSize());
  struct Case {
    const char* what;
    std::int64_t at;
    std::int64_t value;  // 8 bytes put at the offset, or -1 for none
    std::int64_t read_at;
    int code;
  };
  // The uncompressed size is at byte 4 and the compressed size at byte 12, 8 bytes each, which
  // completes the 20-byte header. A start ten bytes before the end leaves too little for a header.
  // Only the negative offset has a code of its own, 10141.
  const Case cases[] = {
      {"a negative offset", 0, -1, -8, 10141},
      {"an offset past the end", 0, -1, 1000, 10142},
      {"a header cut short", 0, -1, bytes.GetSize() - 10, 10142},
      {"more compressed bytes than the file holds", 12, 1 << 20, offset, 10142},
      {"a negative uncompressed size", 4, -3, offset, 10142},
  };
  for (const Case& c : cases) {
    TQBXTemporaryBlobFile damaged;
    bytes.SetPosition(0);
    damaged.LoadFromStream(bytes, bytes.GetSize());
    // Since -1 stands for "no patch", it cannot be used as a damaged value; the negative size is
    // therefore -3.
    if (c.value != -1) {
      TQBXMemoryStream patched;
      bytes.SetPosition(0);
      // The patch goes into a copy, so bytes stays whole for the cases that follow.
      patched.LoadFromStream(bytes);
      patched.SetPosition(c.at);
      patched.Write(&c.value, 8);
      patched.SetPosition(0);
      // This second load has to replace what the first one put in the file; otherwise the read
      // would still find the undamaged value.
      damaged.LoadFromStream(patched, patched.GetSize());
    }
    TQBXMemoryStream into;
    EXPECT_EQ(RaisedCode([&] { damaged.ReadValue(c.read_at, into); }), c.code) << c.what;
  }
}

}  // namespace
}  // namespace qbx
