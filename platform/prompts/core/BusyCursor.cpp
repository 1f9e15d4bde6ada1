/*
 * Shows the wait cursor through Qt's override stack, either for an object's lifetime or from a
 * call until the event loop next runs, unless ended sooner.
 */
#include "platform/prompts/core/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

BusyCursor::BusyCursor() {
    // Only a graphical application has a cursor; tools and benchmarks run without one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    shown_ = true;
}

BusyCursor::~BusyCursor() {
    // Without a push of its own, this would pop someone else's override.
    if (shown_) QGuiApplication::restoreOverrideCursor();
}

namespace {

// Repeated noteWaiting() calls push once, so a single pop undoes them.
bool waitingCursorShown = false;

}  // namespace

namespace prompts {

void noteWaiting() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (waitingCursorShown || application == nullptr) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    waitingCursorShown = true;
    // Zero delay still waits for control to return to the event loop.
    QTimer::singleShot(0, application, [] { endWaitingCursor(); });
}

void endWaitingCursor() {
    if (!waitingCursorShown) return;
    waitingCursorShown = false;
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace prompts
