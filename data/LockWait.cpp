#include "data/LockWait.h"

#include "data/QuorrelDBTesting.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds lockWait = QuorrelDB::detail::kLockWait;

// Short pauses first, as most locks another program holds last a moment only, then longer ones.
constexpr std::array<milliseconds, 12> kPauses{milliseconds{1},  milliseconds{2},  milliseconds{5},
                                               milliseconds{10}, milliseconds{15}, milliseconds{20},
                                               milliseconds{25}, milliseconds{25}, milliseconds{25},
                                               milliseconds{50}, milliseconds{50}, milliseconds{100}};

// Shown from the first pause until the program is back in its event loop, where the action that
// waited has ended one way or the other: the engine does not say when a wait ends in the lock. Only a
// graphical application has a cursor; tools and benchmarks run without one.
bool cursorShown = false;

void showBusyCursor() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (cursorShown || application == nullptr) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    cursorShown = true;
    QTimer::singleShot(0, application, [] {
        cursorShown = false;
        QGuiApplication::restoreOverrideCursor();
    });
}

// The engine calls this each time a lock it needs is held by another connection; `attempt` counts the
// calls of one wait from 0. Nonzero: try again.
int waitForLock(void*, int attempt) {
    static Clock::time_point started;
    if (attempt == 0) started = Clock::now();
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    if (waited >= lockWait) return 0;
    if (attempt == 0) showBusyCursor();
    const milliseconds pause =
        kPauses[std::min<std::size_t>(static_cast<std::size_t>(attempt), kPauses.size() - 1)];
    std::this_thread::sleep_for(std::min(pause, lockWait - waited));
    return 1;
}

}  // namespace

namespace QuorrelDB {

namespace detail {

void waitForLocks(sqlite3* handle) {
    sqlite3_busy_handler(handle, &waitForLock, nullptr);
}

}  // namespace detail

namespace testing {

std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait) {
    return std::exchange(lockWait, wait);
}

}  // namespace testing

}  // namespace QuorrelDB
