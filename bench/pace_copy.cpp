// One copy of the program used at a person's pace on a shared workshop file, for copies_at_pace.py:
//   pace-copy init <file.sqlite> [wal]
//   pace-copy run <file.sqlite> <seconds> <lock wait ms> <seed>
// `run` opens the file as File > Load does, then for the given time makes about one call a second, as
// the windows make them: a material's cost saved through the Materials window itself (offscreen), a
// receipt booked, a project's description saved, a material line added, the lists read. It prints one
// JSON line: the calls of each kind, the refusals of each kind by cause ("lock": the file stayed locked
// past the wait; "conflict": another copy changed the same field first; "reload": a save that went
// through but whose list could not be reloaded after it), each refusal with the wall-clock times its
// call began and ended (to tell which ones a backup read held past the wait), the units of each
// material its booked receipts took, and every saved value the copy was told was saved, to be checked
// against the file.
#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"
#include "windows/materials/MaterialEntryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaterials = 20;
constexpr int kProjects = 10;

class Rows : public RecordList {
public:
    void removeAllRows() override { rows.clear(); }
    void addRow(QStringList cells) override { rows.push_back(std::move(cells)); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    int selectedRowIndex() const override { return -1; }
    QString cellText(int row, int column) const override { return rows.at(row).value(column); }
    std::vector<QStringList> rows;
};

int init(const QString& path, bool wal) {
    QuorrelDB::CreateNewDatabase(path, true);
    if (!QuorrelDB::DatabaseLoaded()) return 1;
    if (wal) QuorrelDB::Connection().exec("PRAGMA journal_mode = WAL");
    for (int m = 1; m <= kMaterials; ++m)
        QuorrelDB::AddMaterial(QStringLiteral("Material %1").arg(m), {}, QStringLiteral("m"), 2, 1000000, 10);
    // Project p uses one unit of material p.
    for (int p = 1; p <= kProjects; ++p) {
        QuorrelDB::AddProject(QStringLiteral("Project %1").arg(p), {}, 1, 30, 25);
        QuorrelDB::AddProjectMaterial(p, p, 1);
    }
    return 0;
}

std::int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Tally {
    std::map<std::string, int> calls;
    std::map<std::string, std::map<std::string, int>> refused;  // kind -> cause -> count
    QJsonArray refusals;                                        // [kind, cause, began ms, ended ms]
    std::map<int, int> sold;
    QJsonArray savedCosts, savedDescriptions;  // [id, value] the copy was told were saved

    void refuse(const std::string& kind, const std::string& cause, std::int64_t began) {
        ++refused[kind][cause];
        refusals.append(QJsonArray{QString::fromStdString(kind), QString::fromStdString(cause),
                                   static_cast<qint64>(began), static_cast<qint64>(wallClockMs())});
    }

    // Runs one call of the data store; whether it was done.
    template <class F>
    bool call(const std::string& kind, F&& body) {
        ++calls[kind];
        const std::int64_t began = wallClockMs();
        try {
            body();
            return true;
        } catch (const ChangedSinceShownError&) {
            refuse(kind, "conflict", began);
        } catch (const DatabaseError& e) {
            refuse(kind, e.extendedCode() == 5 || (e.extendedCode() & 0xff) == 5 ? "lock" : e.what(), began);
        }
        return false;
    }
};

QuorrelDB::FieldEdit edit(const char* column, const QString& shown, const StoredValue& saved) {
    return {.column = column,
            .caption = QString::fromLatin1(column),
            .shown = StoredValue::text(shown),
            .saved = saved,
            .typed = QString()};
}

// The messages the windows show, which tell what became of a save.
class NotedPrompts : public Prompts {
public:
    void showMessage(const QString& text) override { messages << text; }
    QString chooseOpenFile(const QList<FileType>&) override { return {}; }
    QString chooseSaveFile(const QList<FileType>&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
    QStringList messages;
};

// A user of the Materials window: picks a material in the list, types a new cost a moment later and
// presses Save. What the window then says is what the user learns of the save.
void saveCostInWindow(Tally& tally, NotedPrompts& prompts, std::mt19937& random, double cost) {
    MaterialEntryWindow* window = MaterialEntryWindow::instance();
    auto* list = window->findChild<ListBox*>(QStringLiteral("lstMaterials"));
    prompts.messages.clear();
    // Reading the list, as reopening the window does; a refused read is told as the window tells it.
    if (!tally.call("read", [&] { window->RefreshData(); })) return;
    QApplication::processEvents();
    if (!prompts.messages.isEmpty() || list->rowCount() == 0) {
        tally.refuse("read", prompts.messages.value(0).contains("locked") ? "lock" : "other", wallClockMs());
        return;
    }
    std::uniform_int_distribution<int> row(0, list->rowCount() - 1);
    list->setSelectedRowIndex(row(random));
    const std::int64_t id = QuorrelDB::SelectedID(*list);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window->findChild<QLineEdit*>(QStringLiteral("txtCost"))->setText(QString::number(cost, 'g', 17));
    ++tally.calls["save"];
    const std::int64_t began = wallClockMs();
    Q_EMIT window->findChild<CustomButton*>(QStringLiteral("btnSave"))->Pressed();
    QApplication::processEvents();
    const QString said = prompts.messages.join(QLatin1Char('\n'));
    const bool saved = said.isEmpty() || said.startsWith(QStringLiteral("Saved."));
    if (saved) tally.savedCosts.append(QJsonArray{static_cast<qint64>(id), cost});
    if (said.startsWith(QStringLiteral("Saved."))) {
        tally.refuse("save", "reload", began);
    } else if (said.contains(QStringLiteral("changed in the file"))) {
        tally.refuse("save", "conflict", began);
    } else if (said.contains(QStringLiteral("locked"))) {
        tally.refuse("save", "lock", began);
    } else if (!said.isEmpty()) {
        tally.refuse("save", said.toStdString(), began);
    }
}

int run(const QString& path, int seconds, int waitMs, unsigned seed) {
    QuorrelDB::testing::SetLockWait(std::chrono::milliseconds(waitMs));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> pause(0.5, 1.5);
    std::uniform_int_distribution<int> material(1, kMaterials);
    std::uniform_int_distribution<int> project(1, kProjects);
    std::uniform_int_distribution<int> kind(0, 99);
    Tally tally;
    NotedPrompts* prompts = new NotedPrompts;
    prompts::install(std::unique_ptr<Prompts>(prompts));
    int saves = 0;
    QElapsedTimer clock;
    clock.start();
    // File > Load, again a moment later until the file is loaded.
    while (clock.elapsed() < seconds * 1000) {
        ++tally.calls["open"];
        const std::int64_t began = wallClockMs();
        QuorrelDB::OpenDatabase(path);
        if (QuorrelDB::DatabaseLoaded()) break;
        tally.refuse("open", "lock", began);
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
    }
    while (clock.elapsed() < seconds * 1000) {
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
        const int k = kind(random);
        if (k < 30) {
            saveCostInWindow(tally, *prompts, random,
                             2.0 + static_cast<double>(seed % 1000) / 1000.0 + ++saves / 1e6);
        } else if (k < 55) {
            const int p = project(random);
            if (tally.call("receipt", [&] { QuorrelDB::DeductReceiptInventory({{p, 1}}); })) ++tally.sold[p];
        } else if (k < 70) {
            const int p = project(random);
            const QString note = QStringLiteral("note %1 %2").arg(seed).arg(++saves);
            const bool saved = tally.call("save", [&] {
                const QString shown = QuorrelDB::ProjectDescription(p).value_or(QString());
                if (!QuorrelDB::UpdateProject(p, {edit("description", shown, StoredValue::text(note))}))
                    throw DatabaseError("gone", 0);
            });
            if (saved) tally.savedDescriptions.append(QJsonArray{p, note});
        } else if (k < 80) {
            const int p = project(random);
            tally.call("line", [&] { QuorrelDB::AddProjectMaterial(p, p, 1); });
        } else {
            Rows list;
            tally.call("read", [&] {
                QuorrelDB::LoadMaterials(list);
                QuorrelDB::ProjectChoices();
            });
        }
    }
    QJsonObject calls, refused, sold;
    for (const auto& [kind, n] : tally.calls) calls[QString::fromStdString(kind)] = n;
    for (const auto& [kind, causes] : tally.refused) {
        QJsonObject byCause;
        for (const auto& [cause, n] : causes) byCause[QString::fromStdString(cause)] = n;
        refused[QString::fromStdString(kind)] = byCause;
    }
    for (const auto& [m, n] : tally.sold) sold[QString::number(m)] = n;
    const QJsonObject out{{"calls", calls},
                          {"refused", refused},
                          {"refusals", tally.refusals},
                          {"sold", sold},
                          {"saved_costs", tally.savedCosts},
                          {"saved_descriptions", tally.savedDescriptions}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The Materials window runs without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "init" && (argc == 3 || argc == 4)) {
        return init(QString::fromLocal8Bit(argv[2]), argc == 4 && std::string(argv[3]) == "wal");
    }
    if (mode == "run" && argc == 6) {
        return run(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                   static_cast<unsigned>(std::atoi(argv[5])));
    }
    std::fprintf(stderr, "usage: %s init <file> [wal] | run <file> <seconds> <lock wait ms> <seed>\n",
                 argv[0]);
    return 2;
}
