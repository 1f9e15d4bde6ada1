#pragma once

#include "platform/prompts/core/Prompts.h"

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

// No exception may leave a Qt slot or event handler: it would end the program. Every handler body
// runs inside guarded(), which shows "Unexpected error: " and the error's cause (prompts::causeOf: "not
// enough memory" for memory that ran out) for anything the handler did not catch itself, and keeps the
// program running.
template <class F>
void guarded(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        prompts::showMessage(QStringLiteral("Unexpected error: ") + prompts::causeOf(e));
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
