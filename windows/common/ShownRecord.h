#pragma once

#include "data/QuorrelDB.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class ListBox;
class QLineEdit;

// One field of an editor's form, as the editor's record of what the form showed needs it.
struct FormField {
    const char* column = nullptr;  // the table's column
    QString caption;               // names the field in messages ("Cost / Unit")
    // What the form holds now, as the user sees it: a change of it is the user's change.
    std::function<QString()> formText;
    // What Save writes: read only for a field the user changed, so that a field left as it was is never
    // refused, whatever the file holds there. May raise InvalidNumberError naming the field.
    std::function<StoredValue()> typedValue;
    // Puts a stored value into the form: the engine's text of it, and the value itself.
    std::function<void(const QString& text, const StoredValue& value)> show;
    // "12.50" typed over a shown "12.5" is no change.
    bool number = false;
    // How a refusal gives the user's value where it is no typed text (a picture); empty: the form's text.
    std::function<QString()> typedText;
    // How the form shows what the file holds: as its text, trimmed, or as the value itself.
    QuorrelDB::ShownAs shownAs = QuorrelDB::ShownAs::Text;
};

// A stored value as a form shows it: the value, and the engine's text of it (NULL as the empty text).
struct ShownValue {
    StoredValue value;
    QString text;
};

// What an editor window's form showed of one stored record, field by field, so that its Save judges
// and writes the fields the user changed and no other: a field left as shown keeps whatever the file
// holds by then, which another window, copy or program may have changed since.
class ShownRecord {
public:
    void setFields(std::vector<FormField> fields) { fields_ = std::move(fields); }

    // Fills the form with record `id`'s values, one per field in order, and remembers what it showed.
    void show(std::int64_t id, const std::vector<ShownValue>& values);
    // The same from the list's selected row: column 0 is the id, the fields follow in order. Returns
    // false when no row is selected, leaving the form as it is for a new record.
    bool showSelectedRow(const ListBox& list);
    // The form holds no stored record: Save adds one.
    void clear() { id_ = 0; }

    // The record the form shows; 0 for a new one.
    std::int64_t id() const { return id_; }

    // The edits of the fields the user changed, judged on values.
    std::vector<QuorrelDB::FieldEdit> changedEdits() const;
    // After a refused save: the fields the file changed too show what it holds, remembered as shown;
    // the user's other changes stay in the form.
    void showHeld(const std::vector<FieldConflict>& conflicts);
    // After a committed save: what was written is what the form shows.
    void noteSaved(const std::vector<QuorrelDB::FieldEdit>& written);

private:
    bool changed(std::size_t index) const;
    void remember(std::size_t index, const StoredValue& value, QuorrelDB::ShownAs shownAs);

    std::vector<FormField> fields_;
    std::int64_t id_ = 0;
    struct Shown {
        StoredValue value;
        QuorrelDB::ShownAs shownAs = QuorrelDB::ShownAs::Text;
        QString formText;  // what the form held right after showing it
    };
    std::vector<Shown> shown_;
};

// A field of a line edit, shown as the list shows its stored value and saved as `typedValue` reads it.
FormField lineField(const char* column, QLineEdit* field, std::function<StoredValue()> typedValue,
                    bool number = false);
// A line edit's text trimmed, written as a text.
FormField textLineField(const char* column, QLineEdit* field);
// A line edit's number, written as a number (typedNumber).
FormField numberLineField(const char* column, QLineEdit* field);

// Selects the row of the record `id` in `list`, without its selection signal; false where the list
// holds no such row.
bool selectRecordRow(ListBox& list, std::int64_t id);
