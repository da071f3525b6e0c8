// The exception display: what is shown for each kind of exception, and that
// an exception escaping event handling is shown instead of ending the program.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/gui/exception.h"
#include "host/gui/exception_display.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "tests/host/gui/test_application.h"

namespace host {
namespace {

// One way of throwing and the text expected for it; name only labels a failed check. raise is a
// plain function pointer, so its lambdas cannot capture anything.
struct ThrowCase {
  const char* name;
  void (*raise)();
  const char* shown;
};

// The caption checked below is the application's title, so the title is set first.
TEST(ExceptionDisplayTest, ShowsMessageOfStandardExceptionsAndEmptyTextForOthers) {
  testing::TestApplication().SetTitle("Manager");
  const ThrowCase cases[] = {
      {"host", [] { throw Exception("Cannot open file"); }, "Cannot open file"},
      {"standard", [] { throw std::runtime_error("Error editing record: busy"); }, "Error editing record: busy"},
      {"foreign", [] { throw 42; }, ""},
  };
  for (const ThrowCase& c : cases) {
    // A new presenter for each case keeps the expected count at one message.
    RecordingMessagePresenter presenter;
    // The thrown int carries no text, yet it still produces a message, with an empty string.
    RunHandler(c.raise);
    ASSERT_EQ(presenter.messages.size(), 1u) << c.name;
    EXPECT_EQ(presenter.messages[0].text, c.shown) << c.name;
    EXPECT_EQ(presenter.messages[0].caption, "Manager") << c.name;
  }
}

TEST(ExceptionDisplayTest, HandlerWithoutExceptionShowsNothing) {
  RecordingMessagePresenter presenter;
  int runs = 0;
  RunHandler([&] { ++runs; });
  // An empty handler is accepted and skipped, so callers need not test for one.
  RunHandler(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(presenter.messages.empty());
}

// An object whose event handler fails, as a faulty window handler would.
class FailingReceiver : public QObject {
 public:
  int events = 0;
  // Only QEvent::User fails; other events keep QObject's handling. The count goes up before the
  // throw, so failed deliveries are counted as well.
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++events;
    throw Exception("handler failed");
  }
};

// Tries both ways of delivery: sendEvent calls the receiver at once, while postEvent queues the
// event until processEvents runs.
TEST(ExceptionDisplayTest, ExceptionEscapingEventDeliveryIsShownAndDeliveryGoesOn) {
  testing::TestApplication();
  RecordingMessagePresenter presenter;
  FailingReceiver receiver;
  QEvent first(QEvent::User);
  QCoreApplication::sendEvent(&receiver, &first);
  // The queue takes ownership of a posted event and deletes it, so it must come from the heap; the
  // sent event above stays with the caller and can live on the stack.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.events, 2);
  ASSERT_EQ(presenter.messages.size(), 2u);
  EXPECT_EQ(presenter.messages[1].text, "handler failed");
}

TEST(ApplicationTest, ExceptionInTheMessageLoopIsShownAndTheLoopGoesOn) {
  Application& application = testing::TestApplication();
  RecordingMessagePresenter presenter;
  int later_events = 0;
  // Fires first, as its delay is 0 ms against 30 ms. The second timer can only run if the loop
  // survived the exception, and it is also what makes Run() return.
  QTimer::singleShot(0, [] { throw Exception("loop failed"); });
  QTimer::singleShot(30, [&] {
    ++later_events;
    application.Terminate();
  });
  EXPECT_EQ(application.Run(), 0);
  EXPECT_FALSE(application.Running());
  EXPECT_EQ(later_events, 1);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "loop failed");
}

}  // namespace
}  // namespace host
