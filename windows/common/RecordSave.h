#pragma once

#include "windows/common/ShownRecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The one way an editor window saves its form, and tells what became of it.
struct RecordSave {
    QString failurePrefix;  // "Could not save material: "
    QString recordNoun;     // "Material", as the message about a deleted record names it
    // Writes the changed fields of a stored record; false where the record is gone (QuorrelDB::Update*).
    std::function<bool(std::int64_t id, const std::vector<QuorrelDB::FieldEdit>& changed)> update;
    // Adds the form as a new record; raises as the data store does.
    std::function<void()> add;
    // Shows the records as the file holds them, with the record `id` selected and shown in the form
    // where it is there (0: none).
    std::function<void(std::int64_t id)> reload;
};

// Saves the form that `shown` records:
// - a new record is added;
// - a stored one gets the fields the user changed, and no other; a field changed in the file too is
//   refused with every such field named, shows what the file holds, and the user's other changes stay;
// - a record deleted from the file since the window showed it is said to be so, and the records are
//   shown as the file holds them;
// - a save that committed is never reported as not saved: where the reload after it fails, the message
//   says "Saved." and why the list could not be reloaded, and the form keeps the record.
// The wait cursor shows during the work, never during a message. Returns whether the save committed.
bool saveRecord(ShownRecord& shown, const RecordSave& save);

// Runs `reload` after a write that committed; where it fails, tells so after `done` ("Saved.",
// "Deleted.") with the file and the cause. Returns whether the reload went through.
bool reloadAfterWrite(const QString& done, const std::function<void()>& reload);
