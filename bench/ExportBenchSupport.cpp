/*
 * Gives the export benchmarks their workshop, output folder and error reporting. openWorkshop()
 * clears the remembered message and loads a workshop, then timeExport() repeats one export into
 * the shared folder. A message in the shared QuietPrompts is the one sign of a failed export, so
 * the workshop is opened before anything is timed.
 */
#include "bench/ExportBenchSupport.h"

#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "platform/lists/RecordList.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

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

std::vector<char*> withOffscreenPlatform(int argc, char** argv, char* option, char* platform) {
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(option);
    arguments.push_back(platform);
    return arguments;
}

}  // namespace

QuietPrompts* quietPrompts() {
    static QuietPrompts* installed = [] {
        auto owned = std::make_unique<QuietPrompts>();
        // Taken before the move empties owned; the installed prompts own the object from then on,
        // and later calls return this same pointer.
        QuietPrompts* p = owned.get();
        prompts::install(std::move(owned));
        return p;
    }();
    return installed;
}

QTemporaryDir& outputFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString tenThousandPath() {
    const QString path = QDir::temp().filePath(QStringLiteral("tesmor-quorrel-bench-workshop-10k.sqlite"));
    // An existing file is reused as it stands, so a changed generator or size shows only after the
    // file is deleted.
    if (!QFileInfo::exists(path) && !generateWorkshop(path, WorkshopSize{10000, 200, 100, 5, 2}))
        std::abort();
    return path;
}

bool openWorkshop(benchmark::State& state, const QString& path, bool fillMaterialsList) {
    quietPrompts()->last.clear();
    QuorrelDB::OpenDatabase(path);
    if (!QuorrelDB::DatabaseLoaded()) {
        state.SkipWithError("the workshop could not be opened");
        return false;
    }
    if (fillMaterialsList) {
        RowSink materials;
        QuorrelDB::LoadMaterials(materials);
    }
    return true;
}

double fileKilobytes(const QString& path) {
    return static_cast<double>(QFileInfo(path).size()) / 1024.0;
}

bool exportSucceeded(ExportOperation operation, const QString& path) {
    (ExportManager().*operation)(path);
    // Nothing here clears the message, so one left by earlier work makes this export count as
    // failed.
    return quietPrompts()->last.isEmpty();
}

void timeExport(benchmark::State& state, ExportOperation operation, const char* fileName) {
    const QString path = outputFolder().filePath(QString::fromLatin1(fileName));
    for (auto _ : state) {
        if (!exportSucceeded(operation, path)) {
            state.SkipWithError(qPrintable(quietPrompts()->last));
            return;
        }
    }
    state.counters["file_KB"] = fileKilobytes(path);
}

// QGuiApplication keeps referring to the count and the array, so both are members declared before
// application_ and outlive it. With the two added arguments an argc of 1 becomes 3.
OffscreenGuiApplication::OffscreenGuiApplication(int argc, char** argv)
    : arguments_(withOffscreenPlatform(argc, argv, platformOption_.data(), offscreen_.data())),
      argumentCount_(static_cast<int>(arguments_.size())),
      application_(argumentCount_, arguments_.data()) {}
