#pragma once

#include "data/DataErrors.h"
#include "platform/prompts/core/Prompts.h"

#include <QString>

#include <exception>
#include <utility>

// Runs one action of an editor window that reads or writes the database. A refusal of the database,
// a number field that holds no number and a missing database are shown after the action's own
// prefix ("Could not save material: "), and the rest of the action is skipped. Anything else goes on
// to the surrounding guard. A save refused because the file changed a field the user changed too is
// shown the same way. Returns whether the action ran to its end.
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
    } catch (const ChangedSinceShownError& e) {
        return report(e);
    }
}
