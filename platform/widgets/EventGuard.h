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

// Runs one action of an editor window that reads or writes the database. A refusal of the database,
// a number field that holds no number and a missing database are shown after the action's own
// prefix ("Could not save material: "), and the rest of the action is skipped. Anything else goes on
// to the surrounding guard.
template <class F>
void runDataAction(const QString& messagePrefix, F&& action) {
    const auto report = [&](const std::exception& e) {
        prompts::showMessage(messagePrefix + QString::fromUtf8(e.what()));
    };
    try {
        std::forward<F>(action)();
    } catch (const DatabaseError& e) {
        report(e);
    } catch (const InvalidNumberError& e) {
        report(e);
    } catch (const NoDatabaseError& e) {
        report(e);
    }
}
