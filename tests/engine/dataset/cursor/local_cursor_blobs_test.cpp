// BLOB streams of the local cursor on every storage engine: one writer and
// many readers per field, the refusals, and when a written value reaches the
// table.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

using testing_support::ExpectRaises;
using testing_support::Raised;

class LocalBlobTest : public LocalCursorEngineTest {
 protected:
  LocalBlobTest() : cursor_(Cursor()) {
    CreateAndFill(*cursor_, {});
    cursor_->Insert(1, "one", std::string("stored value"));
    EXPECT_EQ(cursor_->Status, kCursorStatusOk);
    EXPECT_TRUE(cursor_->Find(1));
  }
  // The value of Data as another cursor reads it from the table.
  std::string StoredData() {
    auto reader = Cursor();
    reader->Open();
    EXPECT_TRUE(reader->Find(1));
    return reader->ReadBlob("Data");
  }
  std::int32_t Data() const { return cursor_->FieldNo("Data"); }

  std::unique_ptr<TestLocalCursor> cursor_;
};
INSTANTIATE_TEST_SUITE_P(Engines, LocalBlobTest, ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

TEST_P(LocalBlobTest, OneWriterAndAnyNumberOfReadersPerField) {
  TQBXStream* writer = cursor_->OpenBlob(false, Data(), kBlobWrite);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(Raised([&] { cursor_->OpenBlob(false, Data(), kBlobReadWrite); }).message,
            "BLOB field already opened. FieldNo = 2, FieldName = Data - Native error: 10115");
  ExpectRaises(10115, [&] { cursor_->OpenBlob(false, Data(), kBlobWrite); });
  TQBXStream* first = cursor_->OpenBlob(false, Data(), kBlobRead);
  TQBXStream* second = cursor_->OpenBlob(false, Data(), kBlobRead);
  EXPECT_EQ(first->GetSize(), 12);
  EXPECT_EQ(second->GetSize(), 12);
  EXPECT_EQ(cursor_->OpenBlobCount(), 3u);
  // Closing the field frees every stream on it.
  cursor_->CloseBlob(Data());
  EXPECT_EQ(cursor_->OpenBlobCount(), 0u);
  EXPECT_NE(cursor_->OpenBlob(false, Data(), kBlobWrite), nullptr);
}

TEST_P(LocalBlobTest, AReadStreamRefusesWritesAndResizing) {
  TQBXStream* reader = cursor_->OpenBlob(false, Data(), kBlobRead);
  const char byte = 'x';
  EXPECT_EQ(Raised([&] { reader->Write(&byte, 1); }).message,
            "Cannot write to read only stream - Native error: 10115");
  ExpectRaises(10116, [&] { reader->SetSize(0); });
  cursor_->CloseBlob(Data());
  EXPECT_EQ(cursor_->ReadBlob("Data"), "stored value");
}

TEST_P(LocalBlobTest, BadFieldNumbersAndAClosedCursorAreRefused) {
  ExpectRaises(10110, [&] { cursor_->OpenBlob(false, 3, kBlobRead); });
  ExpectRaises(10110, [&] { cursor_->OpenBlob(false, -1, kBlobRead); });
  ExpectRaises(10118, [&] { cursor_->CloseBlob(3); });
  cursor_->KeepFieldDefs = true;  // the field list outlives the close
  cursor_->CloseTable();
  ExpectRaises(10113, [&] { cursor_->OpenBlob(false, Data(), kBlobRead); });
  ExpectRaises(10119, [&] { cursor_->CloseBlob(Data()); });
  cursor_->FreeBlobs(false);  // nothing to free: no error
}

TEST_P(LocalBlobTest, AWrittenValueReachesTheTableWhenThePostSucceeds) {
  cursor_->Edit();
  cursor_->WriteBlob("Data", "new value");
  EXPECT_EQ(cursor_->ReadBlob("Data"), "new value");
  EXPECT_EQ(StoredData(), "stored value");
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk) << cursor_->ErrorText;
  EXPECT_EQ(StoredData(), "new value");
}

TEST_P(LocalBlobTest, CancelAfterWritingLeavesTheStoredValue) {
  cursor_->Edit();
  cursor_->WriteBlob("Data", "discarded");
  TQBXStream* open_writer = cursor_->OpenBlob(false, Data(), kBlobWrite);
  open_writer->WriteBuffer("abc", 3);
  cursor_->CancelEdit(false);
  EXPECT_EQ(cursor_->Status, kCursorStatusOk);
  EXPECT_EQ(cursor_->OpenBlobCount(), 0u);  // the writer went with the cancel
  EXPECT_EQ(StoredData(), "stored value");
}

TEST_P(LocalBlobTest, AnUnmarkedStreamChangesNothingAndAnEmptyValueMakesNull) {
  cursor_->Edit();
  TQBXStream* writer = cursor_->OpenBlob(false, Data(), kBlobWrite);
  writer->WriteBuffer("not marked", 10);
  cursor_->CloseBlob(Data());
  EXPECT_EQ(cursor_->ReadBlob("Data"), "stored value");

  cursor_->WriteBlob("Data", "");
  EXPECT_EQ(cursor_->ReadBlob("Data"), "<null>");
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk) << cursor_->ErrorText;
  EXPECT_EQ(StoredData(), "<null>");
}

TEST_P(LocalBlobTest, PostingFreesTheWritableStreamsAndKeepsTheReaders) {
  cursor_->Edit();
  cursor_->OpenBlob(false, Data(), kBlobRead);
  cursor_->OpenBlob(false, Data(), kBlobWrite);
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk) << cursor_->ErrorText;
  EXPECT_EQ(cursor_->OpenBlobCount(), 1u);
  cursor_->FreeBlobs(false);
  EXPECT_EQ(cursor_->OpenBlobCount(), 0u);
}

// Stands in for the dataset's BLOB stream: holds a cursor stream and
// records when the cursor lets it go.
class WrappingOwner : public TQBXStreamOwner {
 public:
  explicit WrappingOwner(TQBXStream* stream) : stream_(stream) { stream_->Owner = this; }
  void StreamReleased(TQBXStream& stream) override {
    EXPECT_EQ(&stream, stream_);
    stream_ = nullptr;
  }
  // Writes and marks the value as the dataset's stream does.
  void Write(const std::string& bytes) {
    ASSERT_NE(stream_, nullptr);
    stream_->SetSize(0);
    stream_->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream_->Modified = 1;
  }
  bool Released() const { return stream_ == nullptr; }

 private:
  TQBXStream* stream_;  // borrowed from the cursor until released
};

TEST_P(LocalBlobTest, AValueAWrapperStillHoldsIsPostedNotDropped) {
  cursor_->Edit();
  WrappingOwner wrapper(cursor_->OpenBlob(false, Data(), kBlobWrite));
  wrapper.Write("held by the wrapper");
  cursor_->PostRecord(false);
  ASSERT_EQ(cursor_->Status, kCursorStatusOk) << cursor_->ErrorText;
  EXPECT_TRUE(wrapper.Released());
  EXPECT_EQ(cursor_->OpenBlobCount(), 0u);
  EXPECT_EQ(StoredData(), "held by the wrapper");
}

TEST_P(LocalBlobTest, EveryWrapperIsToldBeforeItsStreamIsFreed) {
  // Closing the field frees the reader and the writer; both wrappers let go.
  cursor_->Edit();
  WrappingOwner reader(cursor_->OpenBlob(false, Data(), kBlobRead));
  WrappingOwner writer(cursor_->OpenBlob(false, Data(), kBlobWrite));
  writer.Write("closed with the field");
  cursor_->CloseBlob(Data());
  EXPECT_TRUE(reader.Released());
  EXPECT_TRUE(writer.Released());
  EXPECT_EQ(cursor_->ReadBlob("Data"), "closed with the field");

  // Cancelling lets a writer go and keeps the stored value.
  WrappingOwner cancelled(cursor_->OpenBlob(false, Data(), kBlobWrite));
  cancelled.Write("cancelled");
  cursor_->CancelEdit(false);
  EXPECT_TRUE(cancelled.Released());
  EXPECT_EQ(StoredData(), "stored value");

  // Closing the table lets every stream go without storing anything.
  WrappingOwner last(cursor_->OpenBlob(false, Data(), kBlobRead));
  cursor_->CloseTable();
  EXPECT_TRUE(last.Released());
  EXPECT_EQ(StoredData(), "stored value");
}

}  // namespace
}  // namespace qbx::local_cursor_testing
