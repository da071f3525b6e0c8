// Session components: finding them by name, the rules their names follow,
// automatic names, and starting and stopping.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/components/components_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::components_testing {
namespace {

using testing_support::Raised;

TEST_F(ComponentsTest, SessionsAreFoundByNameWithoutRegardToCase) {
  TQBXSession mine;
  mine.SetSessionName("Mine");
  struct Case {
    std::string name;
    TQBXSession* expected;
  };
  // The empty name stands for the default session. Matching ignores case but is otherwise exact:
  // with "Mine" in the list, neither the prefix "Min" nor "Mine " with its trailing space finds
  // it.
  const std::vector<Case> cases = {
      {"", &DefaultSession()},    {"Default", &DefaultSession()}, {"DEFAULT", &DefaultSession()},
      {"default", &DefaultSession()}, {"Mine", &mine},            {"MINE", &mine},
      {"Min", nullptr},           {"Mine ", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sessions().FindSession(c.name), c.expected) << "'" << c.name << "'";
    if (c.expected != nullptr) {
      EXPECT_EQ(&Sessions().GetSession(c.name), c.expected) << "'" << c.name << "'";
    } else {
      // A miss is a null pointer from FindSession but error 20002 from GetSession, whose message
      // quotes the name exactly as it was asked for, trailing space included.
      const auto raised = Raised([&] { Sessions().GetSession(c.name); });
      EXPECT_EQ(raised.code, 20002);
      EXPECT_EQ(raised.message, "Invalid session name '" + c.name + "' - Native error: 20002");
    }
  }
}

TEST_F(ComponentsTest, AFreedSessionLeavesTheList) {
  {
    TQBXSession temporary;
    temporary.SetSessionName("Passing");
    // The default session is counted as well, so the list holds two here and one again after the
    // scope ends.
    EXPECT_EQ(Sessions().Count(), 2);
  }
  EXPECT_EQ(Sessions().Count(), 1);
  EXPECT_EQ(Sessions().FindSession("Passing"), nullptr);
}

TEST_F(ComponentsTest, SessionNamesFollowTheirRules) {
  TQBXSession first;
  first.SetSessionName("First");
  TQBXSession second;
  // The clash is found without regard to case, "FIRST" against "First". The refused assignment
  // leaves the second session unnamed, which is why the start in the next step fails.
  EXPECT_EQ(HostError([&] { second.SetSessionName("FIRST"); }), "Duplicate session name 'FIRST'");
  EXPECT_EQ(HostError([&] { second.SetActive(true); }), "Session name missing");
  EXPECT_FALSE(second.Active());
  second.SetSessionName("Second");
  first.SetSessionName("FIRST");  // its own name in other letters is no duplicate
  // From here on the name is fixed: the same kind of assignment was accepted one step earlier,
  // while the session was still stopped.
  first.SetActive(true);
  EXPECT_EQ(HostError([&] { first.SetSessionName("Other"); }),
            "Cannot perform this operation on an active session");
  EXPECT_EQ(first.SessionName(), "FIRST");
}

TEST_F(ComponentsTest, StartingASessionStartsTheDefaultFirstAndFiresOnStartup) {
  // Stopped first, so that only the start of the other session can account for the default being
  // active afterwards.
  DefaultSession().SetActive(false);
  TQBXSession mine;
  mine.SetSessionName("Mine");
  std::vector<std::string> started;
  mine.OnStartup = [&](TQBXSession& sender) {
    // The suffix records whether the default session was active at the moment the handler ran, not
    // after SetActive returned. The first run yields plain "Mine"; stopping "Mine" leaves the
    // default running, so the second run yields "Mine after default".
    started.push_back(sender.SessionName() + (DefaultSession().Active() ? " after default" : ""));
  };
  mine.SetActive(true);
  EXPECT_TRUE(DefaultSession().Active());
  EXPECT_EQ(started, std::vector<std::string>{"Mine"});
  mine.SetActive(false);
  mine.SetActive(true);
  EXPECT_EQ(started, (std::vector<std::string>{"Mine", "Mine after default"}));
}

TEST_F(ComponentsTest, StoppingASessionFreesItsTemporaryDatabasesAndClosesTheOthers) {
  CreateFile("a.qbd");
  auto own = NewDatabase("Own", "a.qbd");
  own->Open();
  // The session owns this temporary database. Once the session stops, the pointer must not be
  // used, so the checks below look the database up by name instead.
  TQBXDatabase* memory = DefaultSession().OpenDatabase("MEMORY");
  ASSERT_NE(memory, nullptr);
  ASSERT_TRUE(memory->Temporary());
  DefaultSession().SetActive(false);
  EXPECT_FALSE(own->Connected());
  EXPECT_EQ(DefaultSession().FindDatabase("MEMORY"), nullptr);
  // The named database belongs to the test: the stop closes it but leaves it in the session's
  // list.
  EXPECT_EQ(DefaultSession().FindDatabase("Own"), own.get());
}

TEST_F(ComponentsTest, AutomaticNamesTakeTheLowestFreeNumber) {
  // Each session gets an owner of its own, because an automatic session must be the only session
  // of its owner.
  host::TComponent form_a;
  host::TComponent form_b;
  host::TComponent form_c;
  auto* a = form_a.MakeOwned<TQBXSession>(&form_a);
  auto* b = form_b.MakeOwned<TQBXSession>(&form_b);
  a->SetName("Session1");
  b->SetName("Session1");
  a->SetAutoSessionName(true);
  b->SetAutoSessionName(true);
  // The name is the component's name, an underscore and a number. Both components are called
  // "Session1", so the first takes Session1_1 and the second, finding that taken, takes
  // Session1_2.
  EXPECT_EQ(a->SessionName(), "Session1_1");
  EXPECT_EQ(b->SessionName(), "Session1_2");
  EXPECT_EQ(HostError([&] { a->SetSessionName("Mine"); }),
            "Session1: Cannot modify SessionName while AutoSessionName is enabled");

  host::TComponent::Free(a);
  auto* c = form_c.MakeOwned<TQBXSession>(&form_c);
  c->SetName("Other");
  c->SetAutoSessionName(true);
  // Numbers are counted for each base name: "Other" starts at 1 although Session1_2 is still in
  // the list. Renaming the component builds the session name anew from the new base.
  EXPECT_EQ(c->SessionName(), "Other_1");
  c->SetName("Renamed");
  EXPECT_EQ(c->SessionName(), "Renamed_1");
}

TEST_F(ComponentsTest, AnAutomaticSessionIsTheOnlySessionOfItsOwner) {
  host::TComponent form;
  auto* first = form.MakeOwned<TQBXSession>(&form);
  first->SetName("Session1");
  auto* second = form.MakeOwned<TQBXSession>(&form);
  second->SetName("Session2");
  EXPECT_EQ(HostError([&] { first->SetAutoSessionName(true); }),
            "Session1: Cannot enable AutoSessionName property with more than one session on a "
            "form or data-module");
  // The refused switch leaves the property off, so it can be set again once the other session is
  // gone.
  EXPECT_FALSE(first->AutoSessionName());

  host::TComponent::Free(second);
  first->SetAutoSessionName(true);
  // The constructor itself raises, and the count below shows that the failed session did not stay
  // in the list: only the default and the first session are there.
  EXPECT_EQ(HostError([&] { TQBXSession third(&form); }),
            "Cannot add a session to the form or data-module while session 'Session1' has "
            "AutoSessionName enabled");
  EXPECT_EQ(Sessions().Count(), 2);
}

TEST_F(ComponentsTest, AnAutomaticSessionNamesTheComponentsOfItsOwner) {
  host::TComponent form;
  // The dataset and the database exist before the session does. They get their session name when
  // AutoSessionName is switched on, not when they are created.
  auto* dataset = form.MakeOwned<StandInDataSet>("DB");
  auto* database = form.MakeOwned<TQBXDatabase>(&form);
  auto* session = form.MakeOwned<TQBXSession>(&form);
  session->SetName("Session1");
  session->SetAutoSessionName(true);
  EXPECT_EQ(dataset->DataSetSessionName(), "Session1_1");
  EXPECT_EQ(database->SessionName(), "Session1_1");
  EXPECT_EQ(&database->Session(), session);

  // Components dropped on the form later follow too.
  auto* later_dataset = form.MakeOwned<StandInDataSet>("DB");
  auto* later_database = form.MakeOwned<TQBXDatabase>(&form);
  EXPECT_EQ(later_dataset->DataSetSessionName(), "Session1_1");
  EXPECT_EQ(&later_database->Session(), session);
}

TEST_F(ComponentsTest, FreeingASessionHandsItsDatabasesToTheDefault) {
  CreateFile("a.qbd");
  auto database = NewDatabase("Moved", "a.qbd");
  {
    // The session dies at the end of this scope while a database that outlives it is still open on
    // it. The database is closed, and its session name becomes empty, which stands for the default
    // session.
    TQBXSession mine;
    mine.SetSessionName("Mine");
    database->SetSessionName("Mine");
    ASSERT_EQ(&database->Session(), &mine);
    database->Open();
  }
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(&database->Session(), &DefaultSession());
  EXPECT_EQ(database->SessionName(), "");
  EXPECT_EQ(DefaultSession().FindDatabase("Moved"), database.get());
  database->Open();
  EXPECT_TRUE(database->Connected());
}

TEST_F(ComponentsTest, LockSessionNestsAndStartsTheSession) {
  TQBXSession mine;
  mine.SetSessionName("Mine");
  mine.LockSession();
  EXPECT_TRUE(mine.Active());
  // A second lock on the same thread does not block, and each lock is paired with its own unlock
  // before the session is stopped.
  mine.LockSession();
  mine.UnlockSession();
  mine.UnlockSession();
  mine.SetActive(false);

  TQBXSession unnamed;
  EXPECT_EQ(HostError([&] { unnamed.LockSession(); }), "Session name missing");
  // A failed start gave the lock back: another thread takes it at once.
  auto other_thread = std::async(std::launch::async, [] {
    // The lock is tried on another thread because locks nest within one thread, so a hold left
    // behind would go unnoticed on this one.
    TQBXSessionLockScope lock(Sessions());
  });
  EXPECT_EQ(other_thread.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace qbx::components_testing
