/*
 * Lets a test act on the project window through simulated mouse and key events, then read the
 * outcome from the controls or the database. openWindow() has to run before any control is looked
 * up, because it sets the pointer that the click, type and read helpers search from. The helpers
 * that add rows need only the database, so they work before or after the window opens.
 */
#pragma once

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/EditorDriver.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "windows/project/ProjectEntryWindow.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdint>

// A fresh workshop database, a prompts recorder and the project window, driven by control name the
// way a user drives it. Seeding goes straight through the data store.
class ProjectWindowTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the window goes while the database and the
    // recorder still exist.
    void TearDown() override { closeWindow(); }

    ProjectEntryWindow* openWindow() {
        window = ProjectEntryWindow::instance();
        window->show();
        settle();
        return window;
    }

    // Lets the views finish the layout work they post to themselves (item layout, scroll bars).
    static void settle() {
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
    }

    // Harmless when no window is open, so a test may close it first. Deferred deletion waits for
    // an event loop, and none is running here; sending those events by hand destroys the window
    // now. The window member keeps its old value until openWindow() sets it again.
    static void closeWindow() {
        if (ProjectEntryWindow* open = ProjectEntryWindow::existingInstance()) open->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class T>
    T* find(const char* name) const {
        // Null when the name is unknown or the control is not a T. The failure does not end the
        // test, so the caller still receives that null.
        T* w = window->findChild<T*>(QLatin1String(name));
        if (w == nullptr) ADD_FAILURE() << "no control " << name;
        return w;
    }
    ListBox* list(const char* name) const { return find<ListBox>(name); }

    void press(const char* button) const { QTest::mouseClick(find<CustomButton>(button), Qt::LeftButton); }

    // Selects everything in the field and types over it.
    void type(const char* field, const QString& text) const {
        QWidget* w = find<QWidget>(field);
        // Goes through the field's own key handling; an empty text just leaves the field cleared.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(w, text);
    }
    QString text(const char* field) const {
        QWidget* w = find<QWidget>(field);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        return qobject_cast<QTextEdit*>(w)->toPlainText();
    }

    void clickRow(const char* listName, int row) const {
        ListBox* l = list(listName);
        // visualRect() answers in viewport coordinates, so the viewport has to receive the click.
        const QRect cell = l->visualRect(l->model()->index(row, 1));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void clickProject(std::int64_t id) const { clickRow("lstProjects", rowOfProject(id)); }
    int rowOfProject(std::int64_t id) const {
        ListBox* l = list("lstProjects");
        for (int row = 0; row < l->rowCount(); ++row) {
            if (l->cellText(row, 0) == QString::number(id)) return row;
        }
        ADD_FAILURE() << "project " << id << " is not listed";
        return -1;
    }
    std::int64_t selectedProject() const { return QuorrelDB::SelectedID(*list("lstProjects")); }

    // Picks the item whose text contains `part`, with the arrow keys as on the keyboard.
    void pick(const char* picker, const QString& part) const { editor::pick(window, picker, part); }

    static QStringList row(ListBox* l, int r) {
        QStringList cells;
        for (int c = 0; c < l->columnCount(); ++c) cells << l->cellText(r, c);
        return cells;
    }

    // ---- seeding and reading the database ----
    static std::int64_t lastId(const char* table) {
        // Gives the row just inserted as long as ids ascend, so call it straight after the insert.
        // A table name cannot be a bound parameter, hence arg().
        return QuorrelDB::testing::FirstColumnInteger(
            QStringLiteral("SELECT MAX(id) FROM %1").arg(table).toUtf8().constData());
    }
    static std::int64_t addMaterial(const QString& name, const QString& sku, const QString& unit, double cost,
                                    double stock = 10) {
        QuorrelDB::AddMaterial(name, sku, unit, cost, stock, 1);
        return lastId("materials");
    }
    static std::int64_t addTool(const QString& name, double purchaseCost, std::int64_t lifespanHours) {
        QuorrelDB::AddTool(name, purchaseCost, lifespanHours);
        return lastId("tools");
    }
    static std::int64_t addProject(const QString& name, double hours = 0, double rate = 0,
                                   double markup = 0) {
        QuorrelDB::AddProject(name, QString(), hours, rate, markup);
        return lastId("projects");
    }
    // The query must take the id as its one parameter. Returns -1.0 when there is no row; an SQL
    // NULL reads as 0.0.
    static double number(const char* sql, std::int64_t id) {
        SQLite::Statement q(QuorrelDB::Connection(), sql);
        q.bind(1, static_cast<int64_t>(id));
        return q.executeStep() ? q.getColumn(0).getDouble() : -1.0;
    }
    static std::int64_t count(const char* sql) { return QuorrelDB::testing::FirstColumnInteger(sql); }

    TestDatabase db;
    PromptsRecorder::Installed rec;
    ProjectEntryWindow* window = nullptr;
};
