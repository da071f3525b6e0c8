// The data navigator: which buttons each dataset state enables, and what
// each button does to the dataset.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/gui/button.h"
#include "host/gui/navigator.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "tests/host/gui/counting_dataset.h"
#include "tests/host/gui/test_application.h"

namespace host {
namespace {

using testing::SourcedDataSet;

// The enabled buttons, one letter each in button order (FPNLIDEOCR: First,
// Prior, Next, Last, Insert, Delete, Edit, pOst, Cancel, Refresh), '.' when disabled.
std::string EnabledButtons(const Navigator& navigator) {
  // The letters stand in the order of the TNavigateBtn values, because the loop uses one index for
  // both. A button added or moved in the enum needs the same change here and in the expected
  // strings below.
  static constexpr char kLetters[] = "FPNLIDEOCR";
  std::string enabled;
  for (int index = 0; index < kNavigateButtonCount; ++index) {
    enabled += navigator.ButtonOf(static_cast<TNavigateBtn>(index))->isEnabled() ? kLetters[index] : '.';
  }
  return enabled;
}

// One row of the table: a dataset with this many rows is brought into a state, and the buttons
// must then read as the given string.
struct StateCase {
  const char* name;
  int rows;
  std::function<void(testing::CountingDataSet&)> bring;
  const char* enabled;
};

TEST(NavigatorTest, ButtonsFollowTheDatasetsState) {
  testing::TestApplication();
  // Each string has ten places. For example "FP..IDE..R" after Last() means Next and Last are off
  // because no record follows, while Post and Cancel are off because nothing is being edited.
  // While editing or inserting it is the other way round: Post and Cancel come on, Edit and
  // Refresh go off.
  const StateCase cases[] = {
      {"closed", 3, [](auto& dataset) { dataset.Close(); }, ".........."},
      {"on the first record", 3, [](auto& dataset) { dataset.First(); }, "..NLIDE..R"},
      {"in the middle", 3, [](auto& dataset) { dataset.First(), dataset.Next(); }, "FPNLIDE..R"},
      {"past the last record", 3, [](auto& dataset) { dataset.Last(); }, "FP..IDE..R"},
      {"empty", 0, [](auto&) {}, "....I.E..R"},
      {"editing", 3, [](auto& dataset) { dataset.Edit(); }, "..NLID.OC."},
      {"inserting", 3, [](auto& dataset) { dataset.Next(), dataset.Insert(); }, "FPNLID.OC."},
      {"read-only", 3, [](auto& dataset) { dataset.read_only = true, dataset.First(); }, "..NL.....R"},
  };
  for (const StateCase& state : cases) {
    SCOPED_TRACE(state.name);
    SourcedDataSet data(state.rows);
    Navigator navigator(nullptr);
    navigator.SetDataSource(&data.source);
    // The state changes only after the navigator is attached, and no event loop runs before the
    // check. The buttons must therefore follow the dataset's changes at once, not just its state
    // at the time of SetDataSource.
    state.bring(data.dataset);
    EXPECT_EQ(EnabledButtons(navigator), state.enabled);
  }
}

TEST(NavigatorTest, ButtonsActOnTheDataset) {
  testing::TestApplication();
  // Declared before the navigator so that it is destroyed after it and can record a message from
  // any step of the test.
  RecordingMessagePresenter presenter;
  SourcedDataSet data(5);
  Navigator navigator(nullptr);
  navigator.SetDataSource(&data.source);

  // The steps share one dataset, so each starts where the one before left the cursor: 1, then 2,
  // 5, 4 and back to 1. Reordering them changes the expected ids.
  navigator.BtnClick(nbNext);
  EXPECT_EQ(data.dataset.ActiveId(), 2);
  navigator.BtnClick(nbLast);
  EXPECT_EQ(data.dataset.ActiveId(), 5);
  navigator.BtnClick(nbPrior);
  EXPECT_EQ(data.dataset.ActiveId(), 4);
  navigator.BtnClick(nbFirst);
  EXPECT_EQ(data.dataset.ActiveId(), 1);

  navigator.ButtonOf(nbEdit)->click();  // a real click does the same
  EXPECT_EQ(data.dataset.State(), dsEdit);
  data.dataset.FieldByName("Name")->SetAsString("first");
  navigator.BtnClick(nbPost);
  EXPECT_EQ(data.dataset.State(), dsBrowse);
  EXPECT_EQ(data.ActiveName(), "first");

  navigator.BtnClick(nbInsert);
  EXPECT_EQ(data.dataset.State(), dsInsert);
  // Cancelling drops the row that was never posted, so the count stays at five.
  navigator.BtnClick(nbCancel);
  EXPECT_EQ(data.dataset.State(), dsBrowse);
  EXPECT_EQ(data.dataset.RowIds().size(), 5u);

  std::vector<std::string> questions;
  bool agree = false;
  // The handler captures agree by reference, so setting it to true later changes the answer
  // without installing a new handler.
  navigator.OnConfirm = [&](const std::string& question) {
    questions.push_back(question);
    return agree;
  };
  // Answered with no: the question is asked, but the row stays.
  navigator.BtnClick(nbDelete);
  EXPECT_EQ(data.dataset.RowIds().size(), 5u);
  agree = true;
  navigator.BtnClick(nbDelete);
  // The cursor was back on record 1 after the cancelled insert, so that is the row removed. Both
  // attempts asked, which gives two equal questions.
  EXPECT_EQ(data.dataset.RowIds(), (std::vector<std::int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(questions, (std::vector<std::string>{"Delete record?", "Delete record?"}));

  navigator.BtnClick(nbRefresh);
  // The delete left the cursor on the following record, and refreshing keeps it there.
  EXPECT_EQ(data.dataset.ActiveId(), 2);
  EXPECT_TRUE(presenter.messages.empty());
}

TEST(NavigatorTest, DisabledButtonDoesNothingAndErrorsAreShown) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  SourcedDataSet data(3);
  Navigator navigator(nullptr);
  navigator.SetDataSource(&data.source);

  // The dataset is in dsBrowse before and after, so the state alone says little. The count of
  // exactly one message further down also shows that this click reported nothing.
  navigator.BtnClick(nbPost);  // not editing: disabled
  EXPECT_EQ(data.dataset.State(), dsBrowse);

  data.dataset.EditRefusal = "Record locked by another user";
  // The refusal must end as a shown message and not leave BtnClick as an exception, and the
  // dataset must stay in browse state.
  navigator.BtnClick(nbEdit);
  EXPECT_EQ(data.dataset.State(), dsBrowse);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "Record locked by another user");
}

}  // namespace
}  // namespace host
