// The application object the program runs under; the tests run under it too.
#include "app/App.h"
#include "tests/support/PromptsRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// An object whose handler of one event kind fails the way an unguarded handler would.
class FailingReceiver : public QObject {
public:
    explicit FailingReceiver(std::function<void()> fail =
                                 [] { throw std::runtime_error("the handler broke"); })
        : fail_(std::move(fail)) {}
    int handled = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++handled;
        fail_();
        return true;
    }

private:
    std::function<void()> fail_;
};

}  // namespace

TEST(App, CarriesTheVersionOfTheProject) {
    ASSERT_NE(App::instance(), nullptr);
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.0.0.0");
}

// Whatever escapes an event handler, sent or posted, stops at the application's last guard: it is
// shown, and the program goes on delivering events.
TEST(App, AnErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
    PromptsRecorder::Installed rec;
    FailingReceiver receiver;
    QEvent sent(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &sent);
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&receiver, QEvent::User);
    EXPECT_EQ(receiver.handled, 3);
    EXPECT_EQ(rec->messages, QStringList(3, "Unexpected error: the handler broke"));
}

// Memory that runs out in a handler is told in the words of every other message about it, not as
// "std::bad_alloc"; the program goes on.
TEST(App, MemoryRunningOutInAnEventHandlerIsToldInPlainWords) {
    PromptsRecorder::Installed rec;
    FailingReceiver receiver([] { throw std::bad_alloc(); });
    QEvent sent(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &sent);
    EXPECT_EQ(receiver.handled, 1);
    EXPECT_EQ(rec->messages, QStringList{"Unexpected error: not enough memory"});
}
