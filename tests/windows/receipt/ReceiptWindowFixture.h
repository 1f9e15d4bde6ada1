#pragma once

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "tests/support/EditorDriver.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "windows/main/winMain.h"
#include "windows/receipt/ReceiptWindow.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>

// A fresh workshop database, a prompts recorder and the receipt window, driven by control name the
// way a user drives it. Seeding goes straight through the data store.
class ReceiptWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (ReceiptWindow* w = ReceiptWindow::existingInstance()) w->close();
        winMain::destroyInstance();
        editor::deleteClosedWindows();
    }

    ReceiptWindow* open() {
        window = ReceiptWindow::instance();
        window->show();
        return window;
    }
    void reopen() {
        if (window != nullptr) window->close();
        editor::deleteClosedWindows();
        open();
    }

    template <class T>
    T* find(const char* name) const {
        return editor::find<T>(window, name);
    }
    ListBox* items() const { return find<ListBox>("lstReceiptItems"); }
    void type(const char* field, const QString& text) const { editor::type(window, field, text); }
    QString text(const char* field) const { return editor::text(window, field); }
    void press(const char* button) const { editor::press(window, button); }
    void tick(const char* box) const { QTest::mouseClick(find<QCheckBox>(box), Qt::LeftButton); }
    QStringList totals() const { return find<QLabel>("lblTotal")->text().split(QLatin1Char('\n')); }
    QStringList row(int r) const { return editor::rowCells(window, "lstReceiptItems", r); }

    // Picks the project whose item text contains `part`, with the arrow keys as on the keyboard.
    void pick(const QString& part) const { editor::pick(window, "popProjects", part); }
    // Adds the project whose item contains `part` with the units typed as given.
    void add(const QString& part, const QString& units) const {
        pick(part);
        type("txtUnitsSold", units);
        press("btnAddProject");
    }

    // ---- seeding and reading the database ----
    static std::int64_t lastId(const char* table) {
        return QuorrelDB::testing::FirstColumnInteger(
            QStringLiteral("SELECT MAX(id) FROM %1").arg(table).toUtf8().constData());
    }
    // A project whose final price is exactly `price`: one hour of labour at that rate, no markup.
    static std::int64_t addProject(const QString& name, double price) {
        QuorrelDB::AddProject(name, QString(), 1, price, 0);
        return lastId("projects");
    }
    static std::int64_t addMaterial(const QString& name, double stock, double lowStockAlert = 0) {
        QuorrelDB::AddMaterial(name, QString(), QStringLiteral("pc"), 1, stock, lowStockAlert);
        return lastId("materials");
    }
    static void exec(const char* sql) { QuorrelDB::Connection().exec(sql); }
    static QString storedTax() {
        return QuorrelDB::AppSetting(QStringLiteral("receipt_tax_percent"), "none");
    }
    // The rate as another program might have written it, past the data store.
    static void storeTaxText(const char* value) {
        SQLite::Statement stmt(
            QuorrelDB::Connection(),
            "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('receipt_tax_percent', ?)");
        stmt.bind(1, value);
        stmt.exec();
    }
    static QList<QStringList> stock() { return queryRows("SELECT current_stock FROM materials ORDER BY id"); }

    TestDatabase db;
    PromptsRecorder::Installed rec;
    ReceiptWindow* window = nullptr;
};
