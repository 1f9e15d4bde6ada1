/*
 * Saves the edited record and then reloads the window, keeping the two outcomes apart. write()
 * adds a record when the shown id is 0 and otherwise updates it, noting the result in an Attempt.
 * saveRecord() turns that into messages, changes to the ShownRecord and a reload.
 */
#include "windows/common/RecordSave.h"

#include "platform/prompts/core/BusyCursor.h"
#include "platform/prompts/core/Prompts.h"
#include "windows/common/DataAction.h"

#include <optional>

namespace {

enum class Written { Saved, Gone, Refused };

struct Attempt {
    // Stays Refused when the action throws; for errors runDataAction reports itself, saveRecord()
    // then adds no second message.
    Written result = Written::Refused;
    std::vector<QuorrelDB::FieldEdit> edits;
    std::optional<ChangedSinceShownError> conflict;
};

Attempt write(const ShownRecord& shown, const RecordSave& save) {
    Attempt attempt;
    runDataAction(save.failurePrefix, [&] {
        const BusyCursor busy;
        if (shown.id() == 0) {
            save.add();
            attempt.result = Written::Saved;
            return;
        }
        attempt.edits = shown.changedEdits();
        try {
            attempt.result = save.update(shown.id(), attempt.edits) ? Written::Saved : Written::Gone;
        } catch (const ChangedSinceShownError& e) {
            attempt.conflict = e;  // told once the wait cursor is gone
        }
    });
    return attempt;
}

}  // namespace

bool reloadAfterWrite(const QString& done, const std::function<void()>& reload) {
    try {
        // Lives only inside the try block, so the wait cursor is gone before the catch shows its
        // message.
        const BusyCursor busy;
        reload();
        return true;
    } catch (const std::exception& e) {
        const QString reloadFailed = QStringLiteral("The list could not be reloaded: ");
        prompts::showMessage((done.isEmpty() ? reloadFailed : done + QLatin1Char(' ') + reloadFailed) +
                             QuorrelDB::CurrentDatabaseDisplayName() + QStringLiteral(": ") +
                             prompts::causeOf(e));
        return false;
    }
}

bool saveRecord(ShownRecord& shown, const RecordSave& save) {
    const std::int64_t id = shown.id();
    Attempt attempt = write(shown, save);
    // Checked before the switch because a conflict leaves the result at Refused, which would
    // return without telling the user.
    if (attempt.conflict) {
        shown.showHeld(attempt.conflict->conflicts());
        prompts::showMessage(save.failurePrefix + QString::fromUtf8(attempt.conflict->what()));
        return false;
    }
    switch (attempt.result) {
        case Written::Refused:
            return false;
        case Written::Gone:
            prompts::showMessage(save.recordNoun +
                                 QStringLiteral(" %1 was deleted from the file since this window "
                                                "showed it; nothing was saved.")
                                     .arg(id));
            shown.clear();
            reloadAfterWrite(QString(), [&] { save.reload(0); });
            return false;
        case Written::Saved:
            shown.noteSaved(attempt.edits);
            // The reload's own result is ignored: the record is already written, so the save
            // counts as done even if the list stays stale.
            reloadAfterWrite(QStringLiteral("Saved."), [&] { save.reload(shown.id()); });
            return true;
    }
    return false;
}
