/*
 * Keeps, for each form field, a baseline of the stored value and the text the form held right
 * after showing it, and finds the user's changes by comparing that text with the present one. show
 * and showSelectedRow set the baseline, changedEdits reads it, and showHeld and noteSaved move it
 * on after a refused or a committed save. fields_ and shown_ run parallel by index, so the fields
 * must be set before a record is shown.
 */
#include "windows/common/ShownRecord.h"

#include "platform/widgets/ListBox.h"
#include "windows/common/EditorControls.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <optional>

namespace {

std::optional<double> numberIn(const QString& text) {
    try {
        return QuorrelDB::DoubleFromText(text);
    } catch (const InvalidNumberError&) {
        return std::nullopt;
    }
}

}  // namespace

void ShownRecord::show(std::int64_t id, const std::vector<ShownValue>& values) {
    id_ = id;
    // Gives remember a slot for each field. A field beyond the end of `values` is not filled and
    // keeps an empty baseline.
    shown_.assign(fields_.size(), {});
    for (std::size_t i = 0; i < fields_.size() && i < values.size(); ++i) {
        fields_[i].show(values[i].text, values[i].value);
        const bool asText = fields_[i].shownAs == QuorrelDB::ShownAs::Text ||
                            fields_[i].shownAs == QuorrelDB::ShownAs::TrimmedText;
        remember(i, asText ? StoredValue::text(values[i].text) : values[i].value, fields_[i].shownAs);
    }
}

bool ShownRecord::showSelectedRow(const ListBox& list) {
    const int row = list.selectedRowIndex();
    if (row < 0) {
        // The user took the selection away: the form describes a new record. (A reload of the list
        // drops its selection without a word, and the form keeps its record then.)
        clear();
        return false;
    }
    std::vector<ShownValue> values;
    // Field i sits in column i + 1: with three fields, columns 1 to 3 are read.
    for (int column = 1; column <= static_cast<int>(fields_.size()); ++column) {
        const QString cell = list.cellText(row, column);
        values.push_back({StoredValue::text(cell), cell});
    }
    show(QuorrelDB::IntegerFromText(list.cellText(row, 0)), values);
    return true;
}

// Reads the text back from the form, so call it after the field was filled: whatever the widget
// made of the text is then part of the baseline, not a change by the user.
void ShownRecord::remember(std::size_t index, const StoredValue& value, QuorrelDB::ShownAs shownAs) {
    shown_[index] = {value, shownAs, fields_[index].formText()};
}

bool ShownRecord::changed(std::size_t index) const {
    const QString now = fields_[index].formText();
    const QString& before = shown_[index].formText;
    if (now == before) return false;
    // Texts that differ settle it, except for numbers: "3.0" over a shown "3" parses to the same
    // value and is no change. Where either text is refused as a number the field counts as
    // changed, so changedEdits goes on to read its typed value.
    if (!fields_[index].number) return true;
    const std::optional<double> shown = numberIn(before);
    const std::optional<double> typed = numberIn(now);
    return !(shown && typed && *shown == *typed);
}

std::vector<QuorrelDB::FieldEdit> ShownRecord::changedEdits() const {
    std::vector<QuorrelDB::FieldEdit> edits;
    for (std::size_t i = 0; i < fields_.size() && i < shown_.size(); ++i) {
        if (!changed(i)) continue;
        const FormField& field = fields_[i];
        edits.push_back({.column = field.column,
                         .caption = field.caption,
                         .shown = shown_[i].value,
                         .shownAs = shown_[i].shownAs,
                         .saved = field.typedValue(),
                         .typed = field.typedText ? field.typedText() : field.formText()});
    }
    return edits;
}

// Moves the baseline to the held value, so the next changedEdits skips these fields until the user
// edits them again.
void ShownRecord::showHeld(const std::vector<FieldConflict>& conflicts) {
    for (const FieldConflict& conflict : conflicts) {
        for (std::size_t i = 0; i < fields_.size() && i < shown_.size(); ++i) {
            if (conflict.column != fields_[i].column) continue;
            fields_[i].show(conflict.heldText, conflict.held);
            remember(i, conflict.held, QuorrelDB::ShownAs::Value);
        }
    }
}

void ShownRecord::noteSaved(const std::vector<QuorrelDB::FieldEdit>& written) {
    for (const QuorrelDB::FieldEdit& edit : written) {
        for (std::size_t i = 0; i < fields_.size() && i < shown_.size(); ++i) {
            // The string_view makes this compare characters; the field's column is a bare pointer.
            if (std::string_view(edit.column) == fields_[i].column)
                remember(i, edit.saved, QuorrelDB::ShownAs::Value);
        }
    }
}

FormField lineField(const char* column, QLineEdit* field, std::function<StoredValue()> typedValue,
                    bool number) {
    FormField line;
    line.column = column;
    line.caption = fieldCaption(field);
    // The lambdas hold the bare pointer, so the line edit must outlive the FormField.
    line.formText = [field] { return field->text(); };
    line.typedValue = std::move(typedValue);
    line.show = [field](const QString& text, const StoredValue&) { field->setText(text); };
    line.number = number;
    return line;
}

FormField textLineField(const char* column, QLineEdit* field) {
    return lineField(column, field, [field] { return StoredValue::text(field->text().trimmed()); });
}

FormField numberLineField(const char* column, QLineEdit* field) {
    return lineField(
        column, field, [field] { return StoredValue::number(typedNumber(field)); }, true);
}

bool selectRecordRow(ListBox& list, std::int64_t id) {
    for (int row = 0; row < list.rowCount(); ++row) {
        if (QuorrelDB::IntegerFromText(list.cellText(row, 0)) == id) {
            // Blocks the list's signals until the return, so selecting by code does not run the
            // handlers of a user's selection.
            const QSignalBlocker quiet(&list);
            list.setSelectedRowIndex(row);
            return true;
        }
    }
    return false;
}
