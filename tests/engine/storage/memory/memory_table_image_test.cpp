// Memory-table image: the header's bytes, round trips with and without
// compression and with BLOB values, and damaged images refused with the
// code of the read that found the damage.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/memory/memory_record_manager.h"
#include "engine/storage/memory/memory_table_image.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::memory_testing {
namespace {

using testing_support::RaisedCode;

// A table as far as the image sees it: its fields are the definitions part.
class ImageTable : public TQBXMemoryTableImageTable {
 public:
  // The fields must exist before MakeStore runs, because the store takes its record size from
  // them. Capacity shows up in whole steps: six records at step 10 give 10 slots, 300 records at
  // step 100 give 300.
  explicit ImageTable(std::int32_t step = 10, bool with_blob = true) : step_(step) {
    MakeBlobFields(fields, with_blob);
    MakeStore();
  }
  // Leaves the fields empty and records null until LoadImageDefinitions has run. ImageRecords and
  // Contents dereference the store, so neither may be called before then.
  ImageTable(std::int32_t step, std::nullptr_t) : step_(step) {}  // filled by an image

  void SaveImageDefinitions(TQBXStream& body) override { fields.SaveToStream(body); }
  // The store can only be made once the fields have been read back, since MakeStore asks them for
  // the record size. A load that fails before this point leaves records null in a table built for
  // loading.
  void LoadImageDefinitions(TQBXStream& body) override {
    fields.LoadFromStream(body);
    fields.CalcFieldOffsets();
    MakeStore();
  }
  TQBXMemoryRecordManager& ImageRecords() override { return *records; }
  const TQBXFieldDefs& ImageFields() override { return fields; }
  TQBXBlobBlocks* ImageBlobBlocks() override { return &blobs; }

  // Without a blob the field stays NULL, while an empty string goes through AddValue and counts as
  // a value. Passing a blob needs a table built with the BLOB field, because field 2 is addressed
  // directly. A failed ASSERT_TRUE returns from this method only, so the calling test still runs
  // on.
  void Insert(std::int32_t id, std::optional<std::string> blob = std::nullopt) {
    std::vector<std::uint8_t> record = MakeRecord(fields, id, ("n" + std::to_string(id)).c_str());
    if (blob) SetBlob(fields, record, 2, blobs.AddValue(*blob), kBlobCopyMarkerClear);
    TQBXRecordID position;
    ASSERT_TRUE(records->InsertRecord(0, record.data(), position));
  }
  // Takes a slot number, not an ID: in the sample, Delete(0) removes the record whose ID is 1.
  void Delete(std::int32_t slot) { ASSERT_TRUE(records->DeleteRecord(0, TQBXRecordID{slot, 0})); }

  // "slot:id:name:blob" for every record in storage order.
  std::vector<std::string> Contents() {
    std::vector<std::string> rows;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(fields.RecordDataSize()));
    TQBXGetRecordRequest request;
    request.RecordBuffer = buffer.data();
    request.AtBOF = 1;
    request.Direction = 1;
    // One request serves the whole walk: each call goes on from the position the previous call
    // left in it, and a nonzero Result ends the loop. AtBOF starts the walk ahead of the first
    // record, so an empty store gives no rows.
    for (records->GetRecord(request); request.Result == 0; records->GetRecord(request)) {
      std::string row = std::to_string(request.PageNo) + ":" +
                        std::to_string(RecordIDField(buffer.data(), fields)) + ":" +
                        reinterpret_cast<const char*>(buffer.data() + fields.GetFieldDef(1).DataOffset);
      // Tables made without the BLOB field have only the ID and the name, so field 2 must not be
      // asked for there.
      if (fields.GetCount() > 2) {
        // The null bit is tested first because a NULL field has no handle that could be looked up
        // in blobs.
        row += ":" + (IsNullBit(2, buffer.data())
                          ? std::string("NULL")
                          : blobs.Value(GetBlobHandle(buffer.data(), fields.GetFieldDef(2))));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The fields and blobs are declared ahead of records so that they outlive it: the store is given
  // pointers to both, and members are destroyed in reverse order.
  TQBXFieldDefs fields;
  FakeBlobBlocks blobs;
  std::unique_ptr<TQBXMemoryRecordManager> records;

 private:
  void MakeStore() {
    records = std::make_unique<TQBXMemoryRecordManager>(step_, fields.RecordDataSize(), &fields, &blobs);
  }
  std::int32_t step_;
};

// A table of six records with holes and BLOB values, some NULL.
void FillSample(ImageTable& table) {
  // IDs 1 to 6 take slots 0 to 5. Deleting slots 0 and 3 removes IDs 1 and 4, leaving one hole at
  // the front and one in the middle. Slots 1, 2, 4 and 5 remain, and of these only 2 and 4 carry a
  // BLOB value.
  table.Insert(1, "first value");
  table.Insert(2);
  table.Insert(3, std::string(5000, 'z'));
  table.Insert(4, "");
  table.Insert(5, "fifth");
  table.Insert(6);
  table.Delete(0);
  table.Delete(3);
}

// The rows keep their slot numbers, so a load that closed the holes would show up as a difference
// even with every record present.
const std::vector<std::string> kSampleContents = {"1:2:n2:NULL", "2:3:n3:" + std::string(5000, 'z'),
                                                  "4:5:n5:fifth", "5:6:n6:NULL"};

// Reads a whole image into a new table; returns its header.
TQBXMemoryTableImageHeader Load(TQBXStream& stream, ImageTable& table) {
  // The header has to be read first, as it tells how the body is stored. A null body means that
  // the rest is read straight from the stream; otherwise the pointer keeps the unpacked body alive
  // until the load is done.
  TQBXMemoryTableImageHeader header = ReadMemoryTableImageHeader(stream);
  std::unique_ptr<TQBXMemoryStream> body = OpenMemoryTableImageBody(stream, header);
  LoadMemoryTableImageBody(body ? *body : stream, header, table);
  return header;
}

std::vector<std::uint8_t> Bytes(TQBXMemoryStream& stream) {
  return std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Returns 0 when the image loads. Every call builds its own stream and table, so nothing left over
// from one damaged image can influence the next.
int LoadError(std::vector<std::uint8_t> bytes) {
  TQBXMemoryStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.SetPosition(0);
  ImageTable table(10, nullptr);
  return RaisedCode([&] { Load(stream, table); });
}

// The expected bytes also give the offsets that the damage tests use: version at 4, record count
// at 12, uncompressed size at 20, size value at 36, algorithm at 40. The name's length byte at 42
// is counted in kMemoryTableImageHeaderSize, which makes that constant 43; name and object-ID
// value come on top of it.
TEST(MemoryTableImage, HeaderBytesOfAnUncompressedImage) {
  ImageTable table;
  table.Insert(1);
  TQBXMemoryStream stream;
  SaveMemoryTableImage(stream, table, "T", 7, caNone, 77, 0);
  const std::vector<std::uint8_t> golden = {
      'Q', 'B', 'S', '1',                               // signature
      0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x10, 0x40,   // 4.2
      1, 0, 0, 0, 0, 0, 0, 0,                           // records
      0, 0, 0, 0, 0, 0, 0, 0,                           // not compressed
      0, 0, 0, 0, 0, 0, 0, 0,                           // reserved
      77, 0, 0, 0,                                      // the caller's size value
      0,                                                // algorithm
      1,                                                // mode 0 written as 1
      1, 'T',                                           // name
      7, 0, 0, 0, 0, 0, 0, 0,                           // object-ID value
  };
  std::vector<std::uint8_t> bytes = Bytes(stream);
  // Definitions and a record must follow the header. Without this check, resize would pad a short
  // image with zeros, and the comparison could no longer tell missing bytes from zero ones.
  ASSERT_GT(bytes.size(), golden.size());
  bytes.resize(golden.size());
  EXPECT_EQ(bytes, golden);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << "the stream is left after the image";
}

TEST(MemoryTableImage, HeaderOfACompressedImageCarriesBothSizes) {
  ImageTable table;
  FillSample(table);
  TQBXMemoryStream stream;
  SaveMemoryTableImage(stream, table, "Players", 1, caZLIB, 77, 6);
  stream.SetPosition(0);
  const TQBXMemoryTableImageHeader header = ReadMemoryTableImageHeader(stream);
  EXPECT_EQ(header.RecordCount, 4);
  EXPECT_EQ(header.Algorithm, caZLIB);
  EXPECT_EQ(header.Mode, 6);
  EXPECT_EQ(header.TableName, "Players");
  // The body holds the 5000-character value, hence the lower bound. Being a run of one letter, the
  // value also makes the body sure to shrink.
  EXPECT_GT(header.UncompressedSize, 5000);
  // What remains after the header, the 7 characters of the name and the 8-byte object-ID value is
  // the packed body. The 77 passed in does not appear here: in a compressed image this field holds
  // the real size.
  EXPECT_EQ(header.CompressedSize, stream.GetSize() - (kMemoryTableImageHeaderSize + 7 + 8));
  EXPECT_LT(header.CompressedSize, header.UncompressedSize);
}

TEST(MemoryTableImage, RoundTripsWithAndWithoutCompression) {
  for (std::uint8_t algorithm : {caNone, caZLIB, caBZIP, caPPM}) {
    ImageTable table;
    FillSample(table);
    ASSERT_EQ(table.Contents(), kSampleContents);
    TQBXMemoryStream stream;
    SaveMemoryTableImage(stream, table, "Players", 42, algorithm, 0, algorithm == caPPM ? 2 : 1);
    stream.SetPosition(0);
    ImageTable copy(10, nullptr);
    const TQBXMemoryTableImageHeader header = Load(stream, copy);
    EXPECT_EQ(header.ObjectIDValue, 42);
    EXPECT_EQ(copy.Contents(), kSampleContents) << int(algorithm);
    // Only slots 2 and 4 have values. The values of the two deleted records must not travel with
    // the image.
    EXPECT_EQ(copy.blobs.Count(), 2u) << "one block per non-NULL value";
    EXPECT_EQ(copy.records->Capacity(), 10);
    EXPECT_FALSE(copy.records->NoHoles());
    // The copy goes on where the original stood.
    copy.Insert(7, "seventh");
    // The new record goes to slot 6, behind the last one in use, although slots 0 and 3 are free.
    EXPECT_EQ(copy.Contents().back(), "6:7:n7:seventh");
  }
}

// The sample is used for its BLOB values: their descriptors are found through positions stored in
// the records, and these must still lead to the right bytes when the image begins at 10 instead of
// 0.
TEST(MemoryTableImage, AnImageWrittenBehindOtherDataReadsBack) {
  ImageTable table;
  FillSample(table);
  TQBXMemoryStream stream;
  const std::uint8_t before[10] = {};
  stream.Write(before, 10);
  SaveMemoryTableImage(stream, table, "T", 1, caNone, 0, 0);
  stream.SetPosition(10);
  ImageTable copy(10, nullptr);
  Load(stream, copy);
  EXPECT_EQ(copy.Contents(), kSampleContents);
}

TEST(MemoryTableImage, AnEmptyTableHasNoStoreState) {
  ImageTable table;
  TQBXMemoryStream with_definitions_only;
  table.SaveImageDefinitions(with_definitions_only);
  TQBXMemoryStream stream;
  SaveMemoryTableImage(stream, table, "Empty", 3, caNone, 0, 0);
  // Header, the 5 characters of the name, the 8-byte object-ID value and the definitions account
  // for the whole image, so neither a capacity nor a bitmap is written when there are no records.
  EXPECT_EQ(stream.GetSize(), kMemoryTableImageHeaderSize + 5 + 8 + with_definitions_only.GetSize());
  stream.SetPosition(0);
  ImageTable copy(10, nullptr);
  Load(stream, copy);
  EXPECT_EQ(copy.records->GetRecordCount(), 0);
  EXPECT_TRUE(copy.Contents().empty());
}

TEST(MemoryTableImage, LoadsTheLastPartialBitmapByte) {
  ImageTable table(100, false);
  for (int i = 0; i < 300; ++i) table.Insert(i);
  // The 300 slots need 37 full bitmap bytes, for slots 0 to 295, and 4 bits of a 38th. Deleting
  // everything below 296 leaves records only in that last byte, so a loader that worked out 300 /
  // 8 = 37 bytes would lose all four.
  for (int slot = 0; slot < 296; ++slot) table.Delete(slot);
  TQBXMemoryStream stream;
  SaveMemoryTableImage(stream, table, "T", 1, caNone, 0, 0);
  stream.SetPosition(0);
  ImageTable copy(100, nullptr);
  Load(stream, copy);
  EXPECT_EQ(copy.Contents(),
            (std::vector<std::string>{"296:296:n296", "297:297:n297", "298:298:n298", "299:299:n299"}));
  EXPECT_EQ(copy.records->Capacity(), 300);
}

// One length byte can state at most 255 characters, so 256 is the first length that does not fit.
// An empty name is refused in the same way, and both are refused on saving.
TEST(MemoryTableImage, TheNameMustFitItsLengthByte) {
  ImageTable table;
  TQBXMemoryStream stream;
  EXPECT_THROW(SaveMemoryTableImage(stream, table, "", 1, caNone, 0, 0), ERangeError);
  EXPECT_THROW(SaveMemoryTableImage(stream, table, std::string(256, 'n'), 1, caNone, 0, 0), ERangeError);
}

// Holds a good uncompressed image of the sample together with the offsets at which the tests
// damage it. Offsets count from the start of the image, except blob_offset_, which counts from the
// start of a record.
class DamagedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageTable table;
    FillSample(table);
    TQBXMemoryStream stream;
    SaveMemoryTableImage(stream, table, "T", 1, caNone, 0, 0);
    image_ = Bytes(stream);
    // Where things are: the records follow the store state at the end of the body.
    definitions_end_ = kMemoryTableImageHeaderSize + 1 + 8;
    TQBXMemoryStream definitions;
    table.SaveImageDefinitions(definitions);
    definitions_end_ += definitions.GetSize();
    record_size_ = table.fields.RecordDataSize();
    blob_offset_ = table.fields.GetFieldDef(2).DataOffset;
    // The state takes 13 bytes and begins with the 4-byte capacity. The capacity of 10 slots needs
    // 10 bits, which makes the bitmap 2 bytes long.
    first_record_ = definitions_end_ + 13 + 2;  // state and a 2-byte bitmap
  }
  // The type argument decides how many bytes are overwritten, so callers name it instead of
  // leaving it to the literal. Nothing checks the range: the offset plus the size of T must lie
  // within the image.
  template <typename T>
  void Poke(std::int64_t at, T value) {
    std::memcpy(image_.data() + at, &value, sizeof value);
  }

  std::vector<std::uint8_t> image_;
  std::int64_t definitions_end_ = 0;
  std::int64_t first_record_ = 0;
  std::int32_t record_size_ = 0;
  std::int32_t blob_offset_ = 0;
};

TEST_F(DamagedImage, TheUndamagedImageLoads) { EXPECT_EQ(LoadError(image_), 0); }

TEST_F(DamagedImage, HeaderFaultsRaiseTheirCodes) {
  struct Case {
    const char* what;
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  auto version = [](double v) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  // Byte 19 is the top byte of the little-endian record count, so 0x80 there turns the count
  // negative. The version 4.2 case writes back what the image already has, which shows that
  // patching alone causes no error.
  const Case cases[] = {
      {"signature", 0, {'Q', 'B', 'S', '2'}, 10161},
      {"version 4.3", 4, version(4.3), 10162},
      {"version 0.5", 4, version(0.5), 10443},
      {"version 1.01", 4, version(1.01), 10454},
      {"version 1.015", 4, version(1.015), 10455},
      {"version 4.2", 4, version(4.2), 0},
      {"negative record count", 19, {0x80}, 10160},
      {"unknown algorithm", 40, {9}, 10160},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = image_;
    std::memcpy(bytes.data() + c.at, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(LoadError(bytes), c.code) << c.what;
  }
}

TEST_F(DamagedImage, CutImagesRaiseTheCodeOfTheShortRead) {
  struct Case {
    std::int64_t length;
    int code;
  };
  // The stored order is: record of slot 1; record of slot 2, its 20-byte descriptor and 5000
  // bytes; record of slot 4, its descriptor and the 5 bytes of "fifth"; record of slot 5. A length
  // of 5000 exceeds what the sixth cut leaves and fails the length check. The 5 of "fifth" passes
  // that check in the seventh cut, so the read itself comes up short after 2 bytes.
  const Case cases[] = {
      {20, 10160},
      {kMemoryTableImageHeaderSize, 10163},
      {kMemoryTableImageHeaderSize + 1 + 4, 10417},
      {first_record_ - 1, 10453},
      {first_record_ + record_size_ - 1, 10201},
      {first_record_ + 2 * record_size_ + 20 + 100, 10203},  // the length passes the whole image
      {first_record_ + 3 * record_size_ + 20 + 5000 + 20 + 2, 10204},
      {static_cast<std::int64_t>(image_.size()) - 1, 10201},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadError(std::vector<std::uint8_t>(image_.begin(), image_.begin() + c.length)), c.code)
        << c.length;
  }
}

TEST_F(DamagedImage, StoredFiguresAreCheckedBeforeUse) {
  {
    SCOPED_TRACE("a record count beyond the records in the body");
    // Only four records follow, so the load has to stop at the first record it cannot read instead
    // of relying on the count.
    Poke<std::int64_t>(12, 1000000000);
    EXPECT_EQ(LoadError(image_), 10201);
    Poke<std::int64_t>(12, 4);
  }
  {
    SCOPED_TRACE("a capacity beyond the bitmap in the body");
    std::vector<std::uint8_t> saved = image_;
    // The capacity comes first in the state. This one would call for a bitmap of 268,435,456
    // bytes, far more than the body has.
    Poke<std::int32_t>(definitions_end_, 0x7FFFFFFF);
    EXPECT_EQ(LoadError(image_), 10449);
    image_ = saved;
  }
  // The second record (slot 2) holds the first BLOB value.
  const std::int64_t second = first_record_ + record_size_;
  // The BLOB field of a stored record holds the position of its descriptor, here directly behind
  // the record. The assertion below secures this, because the later pokes at descriptor + 12 would
  // otherwise hit unrelated bytes.
  std::int64_t descriptor = 0;
  std::memcpy(&descriptor, image_.data() + second + blob_offset_, 8);
  ASSERT_EQ(descriptor, second + record_size_);
  {
    SCOPED_TRACE("a BLOB position beyond the body");
    std::vector<std::uint8_t> saved = image_;
    // The low 32 bits of 2^40 are all zero, so a check made after narrowing would see position 0
    // and let it through. The -5 covers the other end of the range.
    Poke<std::int64_t>(second + blob_offset_, 1LL << 40);
    EXPECT_EQ(LoadError(image_), 10202);
    Poke<std::int64_t>(second + blob_offset_, -5);
    EXPECT_EQ(LoadError(image_), 10202);
    image_ = saved;
  }
  {
    SCOPED_TRACE("a BLOB length beyond the body");
    std::vector<std::uint8_t> saved = image_;
    // The length fills the last 8 of the descriptor's 20 bytes, hence offset 12. Narrowed to 32
    // bits, 2^40 would pass for an empty value.
    Poke<std::int64_t>(descriptor + 12, 1LL << 40);
    EXPECT_EQ(LoadError(image_), 10203);
    Poke<std::int64_t>(descriptor + 12, -1);
    EXPECT_EQ(LoadError(image_), 10203);
    image_ = saved;
  }
  {
    SCOPED_TRACE("a bitmap that disagrees with the records");
    std::vector<std::uint8_t> saved = image_;
    // This byte covers slots 0 to 7 and so all four records, which leaves the record count of 4
    // without slots to go to.
    image_[definitions_end_ + 13] = 0xFF;  // every slot free
    EXPECT_EQ(LoadError(image_), 10454);
    image_ = saved;
  }
  // Shows that every block above undid its damage; a leftover would have let a later case fail for
  // the wrong reason.
  EXPECT_EQ(LoadError(image_), 0);
}

// The cut hits the record of slot 5, when both BLOB values ahead of it have already been read, so
// the load has blocks to give back. The table is built here because the one inside LoadError is
// gone by the time it returns.
TEST_F(DamagedImage, AFailedLoadKeepsNoBlock) {
  TQBXMemoryStream stream;
  stream.Write(image_.data(), static_cast<std::int32_t>(image_.size()) - 1);
  stream.SetPosition(0);
  ImageTable table(10, nullptr);
  EXPECT_EQ(RaisedCode([&] { Load(stream, table); }), 10201) << "the last record is cut";
  EXPECT_EQ(table.blobs.Count(), 0u);
  EXPECT_EQ(table.records->GetRecordCount(), 0);
}

TEST(MemoryTableImageCompressed, DamagedBodiesAreRefusedWith10160) {
  ImageTable table;
  FillSample(table);
  TQBXMemoryStream stream;
  SaveMemoryTableImage(stream, table, "T", 1, caZLIB, 0, 6);
  const std::vector<std::uint8_t> image = Bytes(stream);
  const std::int64_t body = kMemoryTableImageHeaderSize + 1 + 8;
  // Returns a changed copy and leaves the image as it was. The type of the value sets the number
  // of bytes replaced, which is why each call spells it out: 4 bytes at 36, 8 bytes at 20.
  auto with = [&](std::int64_t at, auto value) {
    std::vector<std::uint8_t> bytes = image;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  EXPECT_EQ(LoadError(image), 0);
  EXPECT_EQ(LoadError(with(36, std::int32_t{0x7FFFFFFF})), 10160) << "compressed size beyond the stream";
  EXPECT_EQ(LoadError(with(36, std::int32_t{-1})), 10160);
  EXPECT_EQ(LoadError(with(20, std::int64_t{1} << 40)), 10160) << "uncompressed size beyond 32 bits";
  EXPECT_EQ(LoadError(with(20, std::int64_t{0})), 10160);
  // The sample unpacks to more than 5000 bytes, so a stated size of 10 must end in a refusal and
  // not in a body cut to 10 bytes.
  EXPECT_EQ(LoadError(with(20, std::int64_t{10})), 10160) << "body longer than stated";
  EXPECT_EQ(LoadError(with(body + 10, std::uint32_t{0xDEADBEEF})), 10160) << "garbled body";
}

}  // namespace
}  // namespace qbx::memory_testing
