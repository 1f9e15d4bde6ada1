#pragma once

#include "data/DataErrors.h"
#include "platform/prompts/core/Prompts.h"

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

// No exception may leave a Qt slot or event handler: it would end the program. Every handler body
// runs inside guarded(), which shows "Unexpected error: " and the error's message for anything the
// handler did not catch itself, and keeps the program running.
template <class F>
void guarded(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        prompts::showMessage(QStringLiteral("Unexpected error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        prompts::showMessage(QStringLiteral("Unexpected error: unknown error"));
    }
}

// Connects a signal to a member handler that runs inside guarded().
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)()) {
    return QObject::connect(sender, signal, receiver, [receiver, handler] { guarded([&] { (receiver->*handler)(); }); });
}

// A member handler that answers its caller (a list's heading painter, say) as a callable that runs
// it inside guarded(); when the handler fails, the caller gets `fallback`.
template <class Receiver, class Result, class... Args>
auto guardedHandler(Receiver* receiver, Result (Receiver::*handler)(Args...), Result fallback) {
    return [receiver, handler, fallback](Args... args) {
        Result result = fallback;
        guarded([&] { result = (receiver->*handler)(args...); });
        return result;
    };
}

// Runs one action of an editor window that reads or writes the database. A refusal of the database,
// a number field that holds no number and a missing database are shown after the action's own
// prefix ("Could not save material: "), and the rest of the action is skipped. Anything else goes on
// to the surrounding guard. Returns whether the action ran to its end.
template <class F>
bool runDataAction(const QString& messagePrefix, F&& action) {
    const auto report = [&](const std::exception& e) {
        prompts::showMessage(messagePrefix + QString::fromUtf8(e.what()));
        return false;
    };
    try {
        std::forward<F>(action)();
        return true;
    } catch (const DatabaseError& e) {
        return report(e);
    } catch (const InvalidNumberError& e) {
        return report(e);
    } catch (const NoDatabaseError& e) {
        return report(e);
    }
}
