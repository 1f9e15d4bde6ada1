// One copy of the program used at a person's pace on a shared workshop file, for copies_at_pace.py:
//   pace-copy init <file.sqlite> [wal]
//   pace-copy run <file.sqlite> <seconds> <lock wait ms> <seed>
// `run` opens the file as File > Load does, then for the given time makes about one call a second, as
// the windows make them: a material's cost saved, a receipt booked, a project's description saved, a
// material line added, the lists read. It prints one JSON line: the calls of each kind, those refused
// by a lock ("database is locked" and the like), the saves refused because another copy changed the
// same field first, and the units of each material its booked receipts took.
#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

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

struct Tally {
    std::map<std::string, int> calls, refused;
    int conflicts = 0;
    std::map<int, int> sold;

    // Runs one call; whether it was done.
    template <class F>
    bool call(const std::string& kind, F&& body) {
        ++calls[kind];
        try {
            body();
            return true;
        } catch (const ChangedSinceShownError&) {
            ++conflicts;
        } catch (const DatabaseError& e) {
            ++refused[kind];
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

int run(const QString& path, int seconds, int waitMs, unsigned seed) {
    QuorrelDB::testing::SetLockWait(std::chrono::milliseconds(waitMs));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> pause(0.5, 1.5);
    std::uniform_int_distribution<int> material(1, kMaterials);
    std::uniform_int_distribution<int> project(1, kProjects);
    std::uniform_int_distribution<int> kind(0, 99);
    Tally tally;
    QElapsedTimer clock;
    clock.start();
    // File > Load, again a moment later until the file is loaded.
    while (clock.elapsed() < seconds * 1000) {
        ++tally.calls["open"];
        QuorrelDB::OpenDatabase(path);
        if (QuorrelDB::DatabaseLoaded()) break;
        ++tally.refused["open"];
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
    }
    while (clock.elapsed() < seconds * 1000) {
        std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
        const int k = kind(random);
        if (k < 30) {
            // The Materials window shows the list; a moment later the user saves a corrected cost.
            Rows list;
            if (!tally.call("read", [&] { QuorrelDB::LoadMaterials(list); })) continue;
            const int row = material(random) - 1;
            const QStringList shown = list.rows.at(row);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            tally.call("save", [&] {
                QuorrelDB::UpdateMaterial(shown.at(0).toLongLong(),
                                          {edit("cost_per_unit", shown.at(4), StoredValue::number(2.0 + k / 100.0))});
            });
        } else if (k < 55) {
            const int p = project(random);
            if (tally.call("receipt", [&] { QuorrelDB::DeductReceiptInventory({{p, 1}}); })) ++tally.sold[p];
        } else if (k < 70) {
            const int p = project(random);
            tally.call("save", [&] {
                const QString shown = QuorrelDB::ProjectDescription(p).value_or(QString());
                QuorrelDB::UpdateProject(p, {edit("description", shown, StoredValue::text(QStringLiteral("note %1").arg(k)))});
            });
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
    for (const auto& [kind, n] : tally.refused) refused[QString::fromStdString(kind)] = n;
    for (const auto& [m, n] : tally.sold) sold[QString::number(m)] = n;
    const QJsonObject out{
        {"calls", calls}, {"refused", refused}, {"conflicts", tally.conflicts}, {"sold", sold}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
