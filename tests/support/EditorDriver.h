#pragma once

#include "data/QuorrelDB.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/QueryRows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

// Drives an editor window as a user does: controls found by object name, text typed over what a
// field holds, buttons and list rows clicked with the mouse.
namespace editor {

template <class T>
T* find(const QWidget* window, const char* name) {
    T* control = window->findChild<T*>(QLatin1String(name));
    if (control == nullptr) throw std::runtime_error(std::string("no control named ") + name);
    return control;
}

inline QString text(const QWidget* window, const char* field) {
    return find<QLineEdit>(window, field)->text();
}

// Selects everything in the field and types over it; empty text leaves the field blank.
inline void type(const QWidget* window, const char* field, const QString& value) {
    auto* edit = find<QLineEdit>(window, field);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, value);
}

// Picks the picker's item whose text contains `part`, with the arrow keys as on the keyboard.
inline void pick(const QWidget* window, const char* picker, const QString& part) {
    auto* pop = find<QComboBox>(window, picker);
    int target = -1;
    for (int i = 0; i < pop->count() && target < 0; ++i) {
        if (pop->itemText(i).contains(part)) target = i;
    }
    ASSERT_GE(target, 0) << part.toStdString();
    QTest::keyClick(pop, Qt::Key_Home);
    for (int i = 0; i < target; ++i) QTest::keyClick(pop, Qt::Key_Down);
    ASSERT_EQ(pop->currentIndex(), target);
}

inline void press(const QWidget* window, const char* button) {
    QTest::mouseClick(find<CustomButton>(window, button), Qt::LeftButton);
}

inline void clickRow(const QWidget* window, const char* listName, int row) {
    auto* list = find<ListBox>(window, listName);
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

inline QStringList rowCells(const QWidget* window, const char* listName, int row) {
    auto* list = find<ListBox>(window, listName);
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->cellText(row, c);
    return cells;
}

inline std::int64_t firstId(const char* sql) {
    return queryRows(sql).value(0).value(0).toLongLong();
}

// Closed windows are deleted later; let that happen now.
inline void deleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace editor
