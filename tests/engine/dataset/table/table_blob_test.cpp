// BLOB values through a table's BLOB streams: writing and reading, what a
// writing stream refuses, and a stream still held when its record is
// posted, cancelled or closed.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/dataset/cursor_dataset/blob_stream.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

using testing_support::ExpectRaises;

class TableBlobTest : public TableTest {
 protected:
  void SetUp() override {
    table_ = NewTable("Notes");
    table_->FieldDefs().Add("ID", host::ftInteger);
    table_->FieldDefs().Add("Note", host::ftMemo);
    table_->CreateTable();
    table_->Open();
    table_->AppendRecord({host::Variant(1), host::Variant("stored")});
    // Only what the test itself writes counts.
    Note()->Modified = false;
    changes_ = 0;
    Note()->OnChange = [this](host::TField&) { ++changes_; };
  }
  host::TField* Note() { return table_->FieldByName("Note"); }
  std::unique_ptr<host::TStream> Stream(host::TBlobStreamMode mode) {
    return table_->CreateBlobStream(Note(), mode);
  }
  static void Put(host::TStream& stream, const std::string& text) {
    stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
  }
  static std::string Get(host::TStream& stream) {
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.Seek(0, host::soBeginning);
    text.resize(static_cast<std::size_t>(stream.Read(text.data(), stream.Size())));
    return text;
  }
  // The value as another table component reads it from the table.
  std::string Stored() {
    auto reader = NewTable("Notes");
    reader->Open();
    return reader->FieldByName("Note")->AsString();
  }

  std::unique_ptr<TQBXTable> table_;
  int changes_ = 0;
};

TEST_F(TableBlobTest, AWrittenValueIsReadBackAndStoredWhenPosted) {
  EXPECT_EQ(Get(*Stream(host::bmRead)), "stored");
  table_->Edit();
  {
    auto writer = Stream(host::bmWrite);
    EXPECT_EQ(writer->Size(), 0);  // a writing stream starts empty
    Put(*writer, "rewritten");
  }
  EXPECT_TRUE(Note()->Modified);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(Note()->AsString(), "rewritten");
  EXPECT_EQ(Stored(), "stored");
  table_->Post();
  EXPECT_EQ(Stored(), "rewritten");
}

TEST_F(TableBlobTest, AStreamThatWroteNothingChangesNothing) {
  table_->Edit();
  {
    auto reader = Stream(host::bmReadWrite);
    EXPECT_EQ(Get(*reader), "stored");
  }
  EXPECT_EQ(changes_, 0);
  EXPECT_FALSE(Note()->Modified);
  table_->Post();
  EXPECT_EQ(Stored(), "stored");
}

TEST_F(TableBlobTest, WritingNeedsAnEditedRecordOfAWritableTable) {
  ExpectRaises(10111, [&] { Stream(host::bmWrite); });
  ExpectRaises(10111, [&] { Stream(host::bmReadWrite); });
  table_->Close();
  table_->SetReadOnly(true);
  table_->Open();
  ExpectRaises(10107, [&] { Stream(host::bmWrite); });
  EXPECT_EQ(Get(*Stream(host::bmRead)), "stored");
}

TEST_F(TableBlobTest, ANewRecordsStreamStartsEmpty) {
  table_->Append();
  EXPECT_EQ(Stream(host::bmRead)->Size(), 0);
  table_->Cancel();
}

// The faults a held stream could cause: its value lost without a word, or
// the freed cursor stream reached.
TEST_F(TableBlobTest, AValueStillHeldWhenTheRecordIsPostedIsStored) {
  table_->Edit();
  auto writer = Stream(host::bmWrite);
  Put(*writer, "held");
  table_->Post();
  EXPECT_EQ(Stored(), "held");
  // The stream is ended: using it raises instead of reaching freed memory.
  ExpectRaises(10108, [&] { Put(*writer, "late"); });
  ExpectRaises(10108, [&] { writer->Size(); });
  writer.reset();
  EXPECT_EQ(Stored(), "held");
}

TEST_F(TableBlobTest, AStreamHeldAcrossACancelOrCloseIsEndedSafely) {
  table_->Edit();
  auto writer = Stream(host::bmWrite);
  Put(*writer, "dropped by the cancel");
  table_->Cancel();
  EXPECT_EQ(Stored(), "stored");
  ExpectRaises(10108, [&] { Put(*writer, "late"); });
  writer.reset();

  auto reader = Stream(host::bmRead);
  table_->Close();
  ExpectRaises(10108, [&] { reader->Size(); });
  reader.reset();
  EXPECT_EQ(Stored(), "stored");
}

TEST_F(TableBlobTest, FieldAccessorsGoThroughTheStreams) {
  table_->Edit();
  Note()->SetAsString("by accessor");
  table_->Post();
  EXPECT_EQ(Stored(), "by accessor");
  table_->Edit();
  Note()->SetAsString("");
  table_->Post();
  EXPECT_TRUE(table_->FieldByName("Note")->IsNull());
}

}  // namespace
}  // namespace qbx::table_testing
