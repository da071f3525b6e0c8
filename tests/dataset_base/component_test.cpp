/*
 * Checks ownership and notification between components, and the text of DatabaseError. Witness
 * components write to a shared log whatever they hear and when they are destroyed, so a test can
 * compare the exact order of events. Setup steps write to the log too, which is why several tests
 * clear it just before the action they check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_base/component.h"
#include "dataset_base/database_error.h"

namespace host {
namespace {

// A component that writes down what it is told and when it is freed.
class Witness : public TComponent {
 public:
  explicit Witness(std::vector<std::string>* log) : log_(log) {}
  // Name() still works here because the base part is destroyed after this body.
  ~Witness() override { log_->push_back("freed " + Name()); }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    log_->push_back(Name() + (operation == opInsert ? " saw insert of " : " saw removal of ") +
                    component->Name());
  }

 private:
  // Not owned. The log must outlive the components, so the tests declare it before the forms that
  // own them.
  std::vector<std::string>* log_;
};

// The inner block destroys the form while the log is still there to be compared.
TEST(Component, OwnerFreesItsComponentsLastFirst) {
  std::vector<std::string> log;
  {
    TComponent form;
    form.MakeOwned<Witness>(&log)->SetName("A");
    form.MakeOwned<Witness>(&log)->SetName("B");
    log.clear();
  }
  // A sibling hears of the removal before the removed one is freed.
  EXPECT_EQ(log, (std::vector<std::string>{"A saw removal of B", "freed B", "freed A"}));
}

TEST(Component, SiblingsHearOfAnInsert) {
  std::vector<std::string> log;
  TComponent form;
  Witness* first = form.MakeOwned<Witness>(&log);
  first->SetName("First");
  auto second = std::make_unique<Witness>(&log);
  // Named before it is inserted, so the name is already there when First is notified.
  second->SetName("Second");
  form.InsertComponent(std::move(second));
  EXPECT_EQ(log, (std::vector<std::string>{"First saw insert of Second"}));
  // The lookup ignores case: SECOND finds Second.
  EXPECT_EQ(form.FindComponent("SECOND")->Owner(), &form);
}

TEST(Component, FreeNotificationTellsAComponentOfAnotherOwner) {
  std::vector<std::string> log;
  TComponent form_a;
  TComponent form_b;
  Witness* watcher = form_a.MakeOwned<Witness>(&log);
  watcher->SetName("Watcher");
  Witness* watched = form_b.MakeOwned<Witness>(&log);
  watched->SetName("Watched");
  // The two have different owners, so the watcher hears of the removal only through this
  // registration.
  watched->FreeNotification(watcher);
  log.clear();
  TComponent::Free(watched);
  // The base destructor tells the watcher, after the descendant's own part.
  EXPECT_EQ(log, (std::vector<std::string>{"freed Watched", "Watcher saw removal of Watched"}));
  EXPECT_EQ(form_b.ComponentCount(), 0);
}

TEST(Component, NoNotificationAfterItWasWithdrawn) {
  std::vector<std::string> log;
  TComponent form_a;
  TComponent form_b;
  Witness* watcher = form_a.MakeOwned<Witness>(&log);
  Witness* watched = form_b.MakeOwned<Witness>(&log);
  watched->FreeNotification(watcher);
  watched->RemoveFreeNotification(watcher);
  log.clear();
  TComponent::Free(watcher);  // the watched one no longer holds a pointer to it
  TComponent::Free(watched);
  // The two entries are the components' own destructor lines; a leftover registration would add a
  // removal notice.
  EXPECT_EQ(log.size(), 2u);
}

// The component's name and a colon come before the message; with an empty name or no component the
// message stands alone.
TEST(DatabaseErrorText, NamesTheComponentWhenItHasAName) {
  TComponent named;
  named.SetName("Table1");
  TComponent unnamed;
  EXPECT_STREQ(DatabaseError("Dataset not open", &named).what(), "Table1: Dataset not open");
  EXPECT_STREQ(DatabaseError("Dataset not open", &unnamed).what(), "Dataset not open");
  EXPECT_STREQ(DatabaseError("Dataset not open").what(), "Dataset not open");
}

}  // namespace
}  // namespace host
