// Sequence manager: next and last values per session, generated names.
#include "engine/core/tables/managers/sequence_manager.h"

#include <gtest/gtest.h>

#include "engine/core/base/name_case.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::RaisedCode;
using testing_support::TestSession;

// Each test gets a manager with a single sequence, number 7, that can give just the values 1, 2
// and 3, and two sessions to draw from it.
class SequenceManagerTest : public ::testing::Test {
 protected:
  SequenceManagerTest() : manager_(nullptr) {
    TQBXSequenceDef& sequence = manager_.SequenceDefs().AddSequenceDef();
    sequence.Name = "$S_Autoinc$T$ID";
    sequence.ObjectID = 7;
    sequence.MinValue = 1;
    sequence.MaxValue = 3;
    // The current value lies one below MinValue, so the first value handed out is 1.
    sequence.CurrentValue = 0;
    sequence.Cycled = false;
  }

  TQBXBaseSequenceManager manager_;
  TestSession first_{1};
  TestSession second_{2};
};

// The counter is shared but the last value is not: after the first session draws 1, the second
// draws 2, and the first still sees 1. A session that has drawn nothing gets error 30012 instead
// of a value.
TEST_F(SequenceManagerTest, LastValueIsPerSession) {
  EXPECT_EQ(RaisedCode([&] { manager_.GetLastValue(first_, 7); }), 30012);
  EXPECT_EQ(manager_.GetNextValue(first_, 7), 1);
  EXPECT_EQ(manager_.GetLastValue(first_, 7), 1);
  EXPECT_EQ(manager_.GetNextValue(second_, 7), 2);
  EXPECT_EQ(manager_.GetLastValue(first_, 7), 1);
  EXPECT_EQ(manager_.GetLastValue(second_, 7), 2);
}

TEST_F(SequenceManagerTest, NoLastValueMessageNamesTheSequence) {
  try {
    manager_.GetLastValue(first_, 7);
    FAIL();
  } catch (const EQBXException& e) {
    EXPECT_NE(e.Message().find("No SequenceLastValue in session for sequence '$S_Autoinc$T$ID'. "
                               "Call GetNextVal first"),
              std::string::npos);
  }
}

// No sequence has the number 99. Each of the three methods reports that with a code of its own, so
// the code tells which call failed.
TEST_F(SequenceManagerTest, UnknownSequenceCodes) {
  EXPECT_EQ(RaisedCode([&] { manager_.GetNextValue(first_, 99); }), 30010);
  EXPECT_EQ(RaisedCode([&] { manager_.GetLastValue(first_, 99); }), 30011);
  EXPECT_EQ(RaisedCode([&] { manager_.FindSequence(99); }), 30013);
}

// The values 1, 2 and 3 use up the range. As the sequence is not cycled, the fourth call raises
// 30009 instead of starting over at 1, and the session's last value stays 3.
TEST_F(SequenceManagerTest, OverflowKeepsTheSessionsValue) {
  manager_.GetNextValue(first_, 7);
  manager_.GetNextValue(first_, 7);
  EXPECT_EQ(manager_.GetNextValue(first_, 7), 3);
  EXPECT_EQ(RaisedCode([&] { manager_.GetNextValue(first_, 7); }), 30009);
  EXPECT_EQ(manager_.GetLastValue(first_, 7), 3);
}

TEST_F(SequenceManagerTest, SequenceNamesAndClashes) {
  EXPECT_EQ(manager_.MakeSequenceName(true, "Code", "Items"), "$S_Autoinc$Items$Code");
  EXPECT_EQ(manager_.MakeSequenceName(false, "Code", "Items"), "$S_Linked$Items$Code");
  // The name of the existing sequence (in another case) is taken: a number follows.
  const std::string clash = manager_.MakeSequenceName(true, "id", "t");
  ASSERT_GT(clash.size(), std::string("$S_Autoinc$t$id").size());
  // A search by rfind from position 0 can match only at the very start, so this checks that the
  // wanted name is kept as the prefix.
  EXPECT_EQ(clash.rfind("$S_Autoinc$t$id", 0), 0u);
  // What follows the prefix has to be a number: stoll throws when it finds no digits, which fails
  // the test as well.
  const std::string digits = clash.substr(std::string("$S_Autoinc$t$id").size());
  EXPECT_LT(std::stoll(digits), 65535);
}

}  // namespace
}  // namespace qbx
