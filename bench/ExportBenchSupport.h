#pragma once

// What the export benchmarks share: a stand-in for the message boxes that remembers the last message,
// the folder the documents go to, the generated workshop of 10,000 materials, opening a workshop as the
// program does, timing one export operation, and the GUI application the exports need.

#include "platform/lists/RecordList.h"
#include "export/ExportManager.h"
#include "platform/prompts/core/Prompts.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <utility>
#include <vector>

// Remembers the last message, so that a failed export stops its benchmark instead of being timed.
class QuietPrompts : public Prompts {
public:
    void showMessage(const QString& text) override { last = text; }
    QString chooseOpenFile(const QList<FileType>&) override { return {}; }
    QString chooseSaveFile(const QList<FileType>&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
    QString last;
};

// Rows kept only to be counted, as a list box would hold them.
class RowSink : public RecordList {
public:
    void removeAllRows() override { rows.clear(); }
    void addRow(QStringList cells) override { rows.push_back(std::move(cells)); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    int selectedRowIndex() const override { return -1; }
    QString cellText(int row, int column) const override {
        return rows.at(static_cast<size_t>(row)).value(column);
    }
    std::vector<QStringList> rows;
};

// Installed as the program's prompts on first use.
QuietPrompts* quietPrompts();

// Where the benchmarks write their documents, removed at exit.
QTemporaryDir& outputFolder();

// The generator's workshop with 10,000 materials, made once in the temporary folder and shared by
// every export benchmark.
QString tenThousandPath();

// Opens the workshop and forgets the last message. With fillMaterialsList it also lists the materials,
// as the main window does on every refresh, so that both sides of a comparison start from the state
// the program is in when the user exports: the memory such a list frees is what the allocator holds
// for the document.
bool openWorkshop(benchmark::State& state, const QString& path, bool fillMaterialsList = false);

// Lists the open workshop's materials into a RowSink and drops it, as a refresh of the main window does.
void listMaterials();

// The size of a file in KB (1024 bytes), for the file_KB counters.
double fileKilobytes(const QString& path);

using ExportOperation = void (ExportManager::*)(const QString& destination);

// Runs the export operation into `path` as an export command does, with a new ExportManager; false
// when it showed a message.
bool exportSucceeded(ExportOperation operation, const QString& path);

// Writes the open workshop's document to `fileName` in the output folder once per iteration, and
// stops the benchmark with the message of a failed export. file_KB is the document's size.
void timeExport(benchmark::State& state, ExportOperation operation, const char* fileName);

// The exports show a busy cursor, so they need a GUI application; the offscreen platform serves
// without a display, chosen by argument rather than by changing the environment.
class OffscreenGuiApplication {
public:
    OffscreenGuiApplication(int argc, char** argv);

private:
    std::array<char, 10> platformOption_{"-platform"};
    std::array<char, 10> offscreen_{"offscreen"};
    std::vector<char*> arguments_;
    int argumentCount_;
    QGuiApplication application_;
};
