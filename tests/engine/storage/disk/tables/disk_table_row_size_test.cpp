// The size of a disk table's stored row is bounded (kMaxStoredRowSize): a
// table of larger rows is not created, and a file whose stored definition
// claims them (a column's size changed after the engine wrote it) has that
// table refused when it opens (10522), before an insert could take pages for
// a row of megabytes. The file's other tables stay usable either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/schema/declared_size.h"
#include "engine/storage/disk/rows/row_layout.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::DiskDatabaseFile;
using disk_testing::OpenTable;
using engine_testing::AddField;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;
using testing_support::Raised;
using Image = std::vector<std::uint8_t>;

// A stored row of an INTEGER and a CHAR(n) column: the NULL bitmap byte, 4
// bytes and n + 1.
constexpr std::int32_t RowSizeWithChar(std::int32_t n) { return 1 + 4 + n + 1; }
constexpr std::int32_t kLargestChar = kMaxStoredRowSize - RowSizeWithChar(0);

const std::vector<std::string> kPeople = {"1=ann", "2=bob", "3=cyd"};

void CreateWithChar(EngineTestSession& session, const std::string& table, const std::string& column,
                    std::int32_t size) {
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, column, kAdvChar, size);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  EngineTestCursor(session, table).CreateTable(fields, indexes, constraints);
}

// Small pages, as the fuzz target's files: a row of megabytes would be a
// chain of thousands of them.
class DiskTableRowSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto session = Connect(file_.Database());
    disk_testing::CreatePeople(*session, "people");
    auto people = OpenTable(*session, "people");
    for (std::int64_t id = 1; id <= 3; ++id) {
      disk_testing::InsertPerson(*people, id, std::vector<std::string>{"ann", "bob", "cyd"}[id - 1]);
    }
    CreateWithChar(*session, "bans", "REASON", 12);
    auto bans = OpenTable(*session, "bans");
    bans->BeginInsert();
    bans->SetInt("ID", 1);
    bans->SetText("REASON", "spam");
    bans->PostRecord(true);
  }

  // The people table reads whole and takes a row.
  void ExpectPeopleAnswer(EngineTestSession& session) {
    auto people = OpenTable(session, "people");
    EXPECT_EQ(disk_testing::People(*people), kPeople);
    disk_testing::InsertPerson(*people, 4, "dee");
    EXPECT_EQ(disk_testing::People(*people).size(), kPeople.size() + 1);
  }

  DiskDatabaseFile file_{{.slots = 2, .page_size = 512, .extent_page_count = 4}};
};

// Where the stored definition of bans.REASON keeps its declared size: after
// the name (length byte, "REASON"), the ObjectID, the base and the declared
// type.
std::size_t ReasonSizeOffset(const Image& image) {
  const std::string name = "\x06REASON";
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at + name.size() + 10 <= image.size(); ++at) {
    if (std::memcmp(&image[at], name.data(), name.size()) != 0) continue;
    const std::size_t type = at + name.size() + 4;
    if (image[type] == kBaseChar && image[type + 1] == kAdvChar && test::Int32At(image, type + 2) == 12) {
      found.push_back(type + 2);
    }
  }
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? 0 : found.front();
}

TEST_F(DiskTableRowSizeTest, ADefinitionClaimingALargerRowIsRefusedAtOpenAndTheOtherTablesAnswer) {
  file_.Reopen();
  const Image pristine = test::ReadWholeFile(file_.Path());
  const std::size_t size_at = ReasonSizeOffset(pristine);
  ASSERT_NE(size_at, 0u);
  // One byte beyond the largest row, the damage the fuzz target met (a row
  // of 100 MB), and the largest size a stored definition may declare.
  for (const std::int32_t size : {kLargestChar + 1, 100'000'000, kMaxDeclaredSize}) {
    SCOPED_TRACE(size);
    Image damaged = pristine;
    test::PutInt32At(damaged, size_at, size);
    test::WriteWholeFile(file_.Path(), damaged);
    file_.Reopen();
    auto session = Connect(file_.Database());
    const testing_support::RaisedError refused = Raised([&] { OpenTable(*session, "bans"); });
    EXPECT_EQ(refused.code, 10522) << refused.message;
    // Asked again, the table is refused again: nothing of it was kept.
    EXPECT_EQ(Raised([&] { OpenTable(*session, "bans"); }).code, 10522);
    EXPECT_EQ(test::ReadWholeFile(file_.Path()), damaged) << "the refusal changed the file";
    ExpectPeopleAnswer(*session);
  }
}

TEST_F(DiskTableRowSizeTest, TheLargestRowIsCreatedStoredAndReadAndALargerOneIsRefused) {
  const std::string text(static_cast<std::size_t>(kLargestChar), 'w');
  {
    auto session = Connect(file_.Database());
    CreateWithChar(*session, "widest", "TEXT", kLargestChar);
    EXPECT_EQ(Raised([&] { CreateWithChar(*session, "wider", "TEXT", kLargestChar + 1); }).code, 10522);
    std::vector<std::string> names;
    session->GetTableNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"people", "bans", "widest"}));
    auto widest = OpenTable(*session, "widest");
    widest->BeginInsert();
    widest->SetInt("ID", 7);
    widest->SetText("TEXT", text);
    widest->PostRecord(true);
    ASSERT_EQ(widest->Status, kCursorStatusOk);
  }
  file_.Reopen();
  auto session = Connect(file_.Database());
  auto widest = OpenTable(*session, "widest");
  widest->First();
  EXPECT_EQ(widest->Int("ID"), 7);
  EXPECT_TRUE(widest->Text("TEXT") == text) << widest->Text("TEXT").size();
  ExpectPeopleAnswer(*session);
}

}  // namespace
}  // namespace qbx
