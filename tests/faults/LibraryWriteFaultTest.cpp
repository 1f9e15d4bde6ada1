// The spreadsheet library's working files failing in every way the system can fail them, one event at a
// time, while the events before and after it succeed: a block write or a single formatted write lost as
// on a full disk, a stream that cannot be made, a read or a seek that fails, a delete refused. The
// library checks few of these, so most leave a part of the workbook well-formed but short of something
// (a style, a relationship, a bold font), packed and reported as written.
//
// Each row of the table takes one document, one kind of event and the first place of the working files,
// exports it once undisturbed to count the events, then fails each in turn.
//
// - With the working files in memory, every case writes the workbook: a failure there sends the work to
//   the next place, which the document's disk can take.
// - With the working files beside the document (where the system has no file system in memory), every
//   case either writes it, or reports one message with the chosen file, the working file the event
//   failed (by its path) and the system's cause of that event, keeps the old file byte for byte and
//   does not report a receipt as written.
//
// A workbook written is equal part for part and cell for cell to the undisturbed one, read back by
// openpyxl. Either way the case holds no descriptor more than before and leaves nothing of the
// library's or of its working folder behind, beside the document or in any folder the library or the
// program may fall back on.
#include "platform/prompts/core/Prompts.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <sys/vfs.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>

#ifndef TMPFS_MAGIC
#define TMPFS_MAGIC 0x01021994
#endif

using faults::Event;

namespace {

// Long enough that a write of the library's falls inside it, so that bytes are lost from within one
// text and nothing else.
const QString kLongName = QStringLiteral("Walnut ") + QString(9000, QLatin1Char('w'));

// The twelve operations' spreadsheet four, with documents of some size: rows enough that each sheet
// goes out in several writes.
QList<Operation> largerWorkbooks() {
    const auto receipt = [](ExportManager& e, const QString& f) {
        VectorList items;
        for (int i = 1; i <= 150; ++i) {
            const QString units = QString::number(i);
            items.rows.push_back(
                {"1", "Stool & bench <" + units + ">", "40.5", units, QString::number(40.5 * i)});
        }
        return e.ExportReceiptXLSX(items, 8.25, f);
    };
    QList<Operation> operations = xlsxOperations();
    operations[3].run = receipt;
    return operations;
}

// The cause a failure of each kind has in the system's words, or in the program's for memory.
QString systemCauseOf(Event event) {
    switch (event) {
        case Event::BlockWrite:
        case Event::FormattedWrite:
            return QString::fromLocal8Bit(std::strerror(ENOSPC));
        case Event::StreamOpen:
            return QString::fromLatin1(prompts::kNotEnoughMemory);  // ENOMEM, as memory is told anywhere
        case Event::Read:
        case Event::Seek:
            return QString::fromLocal8Bit(std::strerror(EIO));
        case Event::Delete:
            return QString::fromLocal8Bit(std::strerror(EBUSY));
    }
    return {};
}

bool isMemoryBacked(const QString& folder) {
    struct statfs info {};
    return !folder.isEmpty() && ::statfs(QFile::encodeName(folder).constData(), &info) == 0 &&
           info.f_type == TMPFS_MAGIC;
}

// What the library or the program could leave behind: the library's working files ("tmp." and ten
// letters; folders of that name are mktemp's) and the program's working folders.
bool isLeftBehind(const QFileInfo& entry) {
    const QString name = entry.fileName();
    if (name.startsWith(QLatin1String(".tq-work-"))) return true;
    static const QRegularExpression workingFile(QStringLiteral("^tmp\\.[A-Za-z0-9]{10}$"));
    return !entry.isDir() && workingFile.match(name).hasMatch();
}

QStringList leftBehindIn(const QString& folder) {
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (isLeftBehind(entry)) found << entry.absoluteFilePath();
    }
    return found;
}

// Removes a file, or a folder with everything in it.
void removeEntry(const QString& path) {
    if (QFileInfo(path).isDir()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

// Where the library's working files and the program's working folders can end up, and what is left of
// them after a case. The library tries the folder it is given, then $TMPDIR, /tmp and the current
// folder; the program makes its folder in $XDG_RUNTIME_DIR or /dev/shm, or beside the document.
//
// For the row, the process gets a $XDG_RUNTIME_DIR of its own (in memory, where the system has a file
// system there), a $TMPDIR and a current folder: whatever of the kind appears in them is this
// process's. /tmp, /dev/shm and the folders the process came with are shared with the tests that run
// beside this one, whose exports come and go there at any moment, so what is looked for there is what
// this case made: every working file the library asked for a stream of, wherever it was made, and the
// working folder around it.
class ScratchPlaces {
public:
    ScratchPlaces() : runtimeBefore_(variable("XDG_RUNTIME_DIR")), tmpdirBefore_(variable("TMPDIR")) {
        const QString runtimeRoot = runtimeBefore_ ? QFile::decodeName(*runtimeBefore_) : QString();
        for (const QString& root : {QStringLiteral("/dev/shm"), runtimeRoot}) {
            if (!isMemoryBacked(root)) continue;
            runtime_.emplace(root + "/tq-faults-XXXXXX");
            if (runtime_->isValid()) break;
            runtime_.reset();
        }
        if (runtime_) {
            own_ << runtime_->path();
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
        }
        const QDir root(root_.path());
        root.mkpath("tmp");
        root.mkpath("current");
        own_ << root.filePath("tmp") << root.filePath("current");
        qputenv("TMPDIR", QFile::encodeName(root.filePath("tmp")));
        currentBefore_ = QDir::currentPath();
        QDir::setCurrent(root.filePath("current"));
    }

    ~ScratchPlaces() {
        QDir::setCurrent(currentBefore_);
        restore("XDG_RUNTIME_DIR", runtimeBefore_);
        restore("TMPDIR", tmpdirBefore_);
    }

    ScratchPlaces(const ScratchPlaces&) = delete;
    ScratchPlaces& operator=(const ScratchPlaces&) = delete;

    // What the case just run left behind, cleared away so that the next case starts clean. `made`:
    // the working files the library made in it, as faults::libraryFilePaths() gives them.
    QStringList takeLeftBehind(const std::vector<std::string>& made) {
        QStringList found;
        for (const QString& place : own_) found += leftBehindIn(place);
        for (const std::string& file : made) {
            const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(file)));
            if (info.exists()) found << info.absoluteFilePath();
            if (info.dir().dirName().startsWith(QLatin1String(".tq-work-")) && info.dir().exists())
                found << info.dir().absolutePath();
        }
        found.removeDuplicates();
        for (const QString& path : found) removeEntry(path);
        return found;
    }

private:
    static std::optional<QByteArray> variable(const char* name) {
        if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
        return qgetenv(name);
    }
    static void restore(const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    std::optional<QByteArray> runtimeBefore_;
    std::optional<QByteArray> tmpdirBefore_;
    QString currentBefore_;
    QTemporaryDir root_;
    std::optional<QTemporaryDir> runtime_;
    QStringList own_;
};

// The workbooks that an export reported as written, compared in one run of Python at the end of the row
// (one run per workbook would cost a second of start-up each): every part of the package byte for byte
// against the undisturbed workbook's (the creation time in the document properties aside), and what
// openpyxl reads from it against what it reads from that workbook.
constexpr const char* kCompareWorkbooks = R"(
import contextlib, io, json, re, sys, zipfile
sys.path.insert(0, sys.argv[1])
import read_xlsx
TIMES = re.compile(rb'(<dcterms:(?:created|modified) [^>]*>)[^<]*')
def parts(path):
    with zipfile.ZipFile(path) as archive:
        return {name: TIMES.sub(rb'\1', archive.read(name)) for name in archive.namelist()}
def read(path):
    text = io.StringIO()
    with contextlib.redirect_stdout(text):
        read_xlsx.main(path)
    return json.loads(text.getvalue())
reference = parts(sys.argv[2])
print(json.dumps({"read": read(sys.argv[2])}))
for path in sys.argv[3:]:
    result = {}
    try:
        written = parts(path)
        result["differing"] = sorted(n for n in set(reference) | set(written) if reference.get(n) != written.get(n))
        result["read"] = read(path)
    except Exception as error:
        result["error"] = type(error).__name__ + ": " + str(error)
    print(json.dumps(result))
)";

// JSON in one line, cut to a length a message can take.
std::string compact(const QJsonValue& value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return value.isArray() || value.isObject()
               ? document.toJson(QJsonDocument::Compact).left(300).toStdString()
               : "nothing";
}

// The first place where two readings of a workbook differ, for a message.
std::string firstDifference(const QJsonObject& expected, const QJsonObject& actual) {
    const QJsonObject expectedRows = expected.value("rows").toObject();
    const QJsonObject actualRows = actual.value("rows").toObject();
    std::set<int> rows;
    for (const QString& row : expectedRows.keys() + actualRows.keys()) rows.insert(row.toInt());
    for (const int row : rows) {
        const QString key = QString::number(row);
        if (expectedRows.value(key) != actualRows.value(key))
            return "row " + std::to_string(row) + " as " + compact(actualRows.value(key)) + " in place of " +
                   compact(expectedRows.value(key));
    }
    for (auto key = expected.begin(); key != expected.end(); ++key) {
        if (actual.value(key.key()) != key.value())
            return "its " + key.key().toStdString() + " as " + compact(actual.value(key.key())) +
                   " in place of " + compact(key.value());
    }
    return "no difference";
}

// One document, the kind of event that fails in it, and which share of those events this row fails:
// the events numbered `shard` and every `shards`-th after it, so that one long row runs as several
// CTest entries side by side.
struct FaultRow {
    int document;  // in largerWorkbooks()
    Event event;
    bool inMemory;  // the working files go to memory first; else beside the document only
    int shard = 0;
    int shards = 1;
};

void PrintTo(const FaultRow& row, std::ostream* os) {
    *os << largerWorkbooks()[row.document].name << ", " << faults::nameOf(row.event) << ", "
        << (row.inMemory ? "in memory" : "beside the document") << ", share " << row.shard + 1 << " of "
        << row.shards;
}

std::string rowName(const ::testing::TestParamInfo<FaultRow>& info) {
    static const char* const documents[] = {"Inventory", "LowStock", "Invoice", "Receipt"};
    static const std::map<Event, const char*> events = {
        {Event::BlockWrite, "LostBlockWrite"},
        {Event::FormattedWrite, "LostFormattedWrite"},
        {Event::StreamOpen, "FailedStreamOpen"},
        {Event::Read, "FailedRead"},
        {Event::Seek, "FailedSeek"},
        {Event::Delete, "RefusedDelete"},
    };
    const FaultRow& row = info.param;
    std::string name =
        std::string(row.inMemory ? "InMemory" : "Beside") + documents[row.document] + events.at(row.event);
    if (row.shards > 1) name += std::to_string(row.shard + 1) + "of" + std::to_string(row.shards);
    return name;
}

// Every document with every kind of event, in either first place. The formatted writes, over a thousand
// a document, are shared out over three rows; every other kind takes one row.
std::vector<FaultRow> everyRow() {
    std::vector<FaultRow> rows;
    for (const bool inMemory : {true, false}) {
        for (int document = 0; document < 4; ++document) {
            for (const Event event : {Event::BlockWrite, Event::FormattedWrite, Event::StreamOpen,
                                      Event::Read, Event::Seek, Event::Delete}) {
                const int shards = event == Event::FormattedWrite && !inMemory ? 3 : 1;
                for (int shard = 0; shard < shards; ++shard)
                    rows.push_back({document, event, inMemory, shard, shards});
            }
        }
    }
    return rows;
}

// Of the formatted writes into a worksheet's rows, how many are lost in turn: there are about a
// thousand, each case of which costs a whole export, and the rows are written cell after cell by the
// same few calls of the library's, so a sample spread from the first to the last shows what every one
// would. Every formatted write of every other working file is lost in turn.
constexpr std::size_t kRowWritesSampled = 150;

// With the working files in memory, a failure anywhere sends the whole workbook to the next place, so
// which event fails matters little: a sample spread over the first writing and the second shows it.
constexpr std::size_t kInMemorySampled = 40;

// `sampled` of the values, spread from the first to the last.
std::vector<int> spreadSample(const std::vector<int>& values, std::size_t sampled) {
    sampled = std::min(sampled, values.size());
    std::vector<int> chosen;
    for (std::size_t i = 0; i < sampled; ++i)
        chosen.push_back(values[sampled < 2 ? 0 : i * (values.size() - 1) / (sampled - 1)]);
    return chosen;
}

}  // namespace

class LibraryWriteFaultTest : public ExportTest, public ::testing::WithParamInterface<FaultRow> {
protected:
    void SetUp() override {
        logo = speckledLogo();
        ASSERT_GT(logo.size(), 5 * 1024);
        ASSERT_LT(logo.size(), 6 * 1024);
        SQLite::Transaction transaction(QuorrelDB::Connection());
        setBusinessProfile("Quorrel Joinery", "12 Elm St", "555-0100", logo);
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial(kLongName, "W-1", "board", 9.75, 1, 2);
        for (int i = 1; i <= 80; ++i) {
            // Every other one low on stock, for the low-stock report.
            QuorrelDB::AddMaterial(QStringLiteral("Material %1").arg(i), QStringLiteral("S-%1").arg(i), "kg",
                                   i * 1.37 + 0.01, i % 2 == 0 ? 1 : 9, 2);
            QuorrelDB::AddProjectMaterial(1, i + 1, i * 0.5);
        }
        QuorrelDB::AddTool("Saw", 120, 400);
        QuorrelDB::AddProjectTool(1, 1, 3);
        transaction.commit();
    }

    // The events of the row's kind to fail, one per case: with the working files in memory a spread
    // sample; beside the document all of them but for formatted writes into a worksheet's rows, of
    // which a spread sample.
    std::vector<int> eventsToFail(Event event, int count) const {
        std::vector<int> every;
        for (int n = 1; n <= count; ++n) every.push_back(n);
        if (GetParam().inMemory) return spreadSample(every, kInMemorySampled);
        if (event != Event::FormattedWrite) return every;
        std::vector<int> chosen;
        std::vector<int> inRows;
        for (const int n : every) {
            if (contentsOfEvent(n) == "rows of a worksheet") {
                inRows.push_back(n);
            } else {
                chosen.push_back(n);
            }
        }
        for (const int n : spreadSample(inRows, kRowWritesSampled)) chosen.push_back(n);
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        return chosen;
    }

    // The working file an event of the row's kind concerned in the undisturbed export, and what it held.
    std::string contentsOfEvent(int number) const {
        const std::size_t at = static_cast<std::size_t>(number - 1);
        if (at >= eventFiles.size() || eventFiles[at] < 0) return "a file made before watching";
        const auto file = static_cast<std::size_t>(eventFiles[at]);
        return file < fileContents.size() ? fileContents[file] : "a file";
    }

    std::string describe(Event event, int number, int count) const {
        std::ostringstream out;
        out << faults::nameOf(event) << ' ' << number << " of " << count;
        if (number == faults::kAll) out.str(std::string("every ") + faults::nameOf(event));
        if (number > 0 && static_cast<std::size_t>(number) <= eventFiles.size())
            out << " (working file " << eventFiles[static_cast<std::size_t>(number - 1)] << ", "
                << contentsOfEvent(number) << ")";
        return out.str();
    }

    // The undisturbed export, with every kind of event counted; its workbook is what each case must
    // write or keep from being written.
    void exportUndisturbed(const Operation& op, Event event) {
        faults::watchLibraryFiles();
        const bool reported = op.run(exporter, reference);
        faults::stopWatchingLibraryFiles();
        ASSERT_TRUE(reported);
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        count = faults::libraryEvents(event);
        eventFiles = faults::libraryEventFiles(event);
        fileContents = faults::libraryFileContents();
        ASSERT_GT(count, 0) << "the undisturbed export met no " << faults::nameOf(event);
        EXPECT_EQ(scratch->takeLeftBehind(faults::libraryFilePaths()).join(", ").toStdString(), "");
        // Of the working files, some held the picture and some the worksheet's rows in several blocks.
        ASSERT_NE(std::find(fileContents.begin(), fileContents.end(), "a PNG picture"), fileContents.end());
        int rowBlocks = 0;
        for (const int file : faults::libraryEventFiles(Event::BlockWrite)) {
            if (file >= 0 && fileContents.at(static_cast<std::size_t>(file)) == "rows of a worksheet")
                ++rowBlocks;
        }
        ASSERT_GE(rowBlocks, 3)
            << "the worksheet's rows went out in too few writes to lose one in the middle";

        const openpyxl::Sheet sheet = openpyxl::read(reference);
        ASSERT_EQ(sheet.pictures.size(), 1);
        EXPECT_EQ(sheet.pictures[0].sha256,
                  QCryptographicHash::hash(logo, QCryptographicHash::Sha256).toHex());
        ASSERT_NE(sheet.cell(1, 1), nullptr);
        EXPECT_TRUE(sheet.cell(1, 1)->bold);
    }

    // One case: the event numbered `number` fails (kAll: every one of the kind).
    void failOne(const Operation& op, Event event, int number) {
        const std::string which = describe(event, number, count);
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        const std::map<int, std::string> descriptors = openDescriptors();
        rec->messages.clear();

        faults::watchLibraryFiles(event, number);
        const bool reported = op.run(exporter, destination);
        faults::stopWatchingLibraryFiles();

        // What a message says after the chosen file: the working file of the event that failed, by its
        // path, and the cause.
        const QString failed = QStringLiteral("the working file %1: ").arg(failedFileOf(event, number));
        std::string cause;
        if (rec->messages.isEmpty()) {
            cause = "written";
            // Compared with the undisturbed workbook when the row ends.
            const QString kept = written.filePath(QStringLiteral("case-%1.xlsx").arg(number));
            EXPECT_TRUE(QFile::copy(destination, kept));
            toCompare.emplace_back(kept, which);
        } else {
            // The words after the chosen file's name; a message that does not name it is kept whole.
            const QString& first = rec->messages[0];
            if (first.startsWith(prefix + failed)) {
                cause =
                    "the working file that failed: " + first.mid(prefix.size() + failed.size()).toStdString();
            } else {
                cause = first.startsWith(prefix) ? first.mid(prefix.size()).toStdString()
                                                 : "(a message without the file) " + first.toStdString();
            }
            if (rec->messages.size() > 1) cause += " (and more messages)";
        }
        ++tally[cause];
        SCOPED_TRACE(which + ": " + cause);

        EXPECT_EQ(openDescriptors(), descriptors);
        closeLeftOpen(descriptors);
        EXPECT_EQ(folderEntries(docs.filePath("faulty")).join(", ").toStdString(),
                  QFileInfo(destination).fileName().toStdString());
        EXPECT_EQ(scratch->takeLeftBehind(faults::libraryFilePaths()).join(", ").toStdString(), "");
        if (rec->messages.isEmpty()) {
            EXPECT_TRUE(reported);
            return;
        }
        // A failure in memory never reaches the user: the next place takes the work.
        EXPECT_FALSE(GetParam().inMemory) << rec->messages.join('\n').toStdString();
        EXPECT_EQ(reported, std::string(op.name) != "receipt");
        ASSERT_EQ(rec->messages.size(), 1) << rec->messages.join('\n').toStdString();
        const QString message = rec->messages[0];
        ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
        EXPECT_EQ(message.mid(prefix.size()).toStdString(), (failed + systemCauseOf(event)).toStdString());
        EXPECT_EQ(FileState::of(destination), before);
    }

    // The path of the working file that the event numbered `number` of the case just run was on; empty
    // where it was on none made while watched, or where every event failed.
    static QString failedFileOf(Event event, int number) {
        const std::vector<int> files = faults::libraryEventFiles(event);
        const std::vector<std::string> paths = faults::libraryFilePaths();
        if (number <= 0 || static_cast<std::size_t>(number) > files.size()) return {};
        const int file = files[static_cast<std::size_t>(number - 1)];
        if (file < 0 || static_cast<std::size_t>(file) >= paths.size()) return {};
        return QFile::decodeName(QByteArray::fromStdString(paths[static_cast<std::size_t>(file)]));
    }

    // Closes what the case left open of the working files it made, once the check above has seen it,
    // so that each case starts with the descriptors the row started with and shows only its own.
    static void closeLeftOpen(const std::map<int, std::string>& before) {
        const std::vector<std::string> made = faults::libraryFilePaths();
        for (const auto& [fd, target] : openDescriptors()) {
            const std::string file =
                target.ends_with(" (deleted)") ? target.substr(0, target.size() - 10) : target;
            if (!before.contains(fd) && std::find(made.begin(), made.end(), file) != made.end()) ::close(fd);
        }
    }

    // Every workbook a case reported as written, against the undisturbed one: equal, or the case let a
    // damaged workbook through.
    void compareWritten() {
        if (toCompare.empty()) return;
        QStringList arguments{"-c", kCompareWorkbooks, QFileInfo(QStringLiteral(TQ_XLSX_READER)).path(),
                              reference};
        for (const auto& [path, which] : toCompare) arguments << path;
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), arguments);
        ASSERT_TRUE(python.waitForFinished(-1));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(toCompare.size()) + 1);
        const QJsonObject expected = QJsonDocument::fromJson(lines[0]).object().value("read").toObject();
        for (std::size_t i = 0; i < toCompare.size(); ++i) {
            const QJsonObject result = QJsonDocument::fromJson(lines[static_cast<qsizetype>(i) + 1]).object();
            const QJsonArray differing = result.value("differing").toArray();
            const QJsonObject read = result.value("read").toObject();
            if (result.contains("error") || !differing.isEmpty() || read != expected) {
                ++tally["NOT CAUGHT: reported as written, but damaged"];
                --tally["written"];
                std::string damage;
                if (result.contains("error"))
                    damage +=
                        "Python could not read it (" + result.value("error").toString().toStdString() + "); ";
                if (!differing.isEmpty())
                    damage += "these parts differ from the undisturbed workbook's: " +
                              QJsonDocument(differing).toJson(QJsonDocument::Compact).toStdString() + "; ";
                if (!result.contains("error")) {
                    damage += read == expected ? "openpyxl reads the same cells"
                                               : "openpyxl reads " + firstDifference(expected, read);
                }
                ADD_FAILURE()
                    << toCompare[i].second
                    << " was neither caught nor harmless: the export reported the workbook written, but "
                    << damage;
            }
            QFile::remove(toCompare[i].first);
        }
        toCompare.clear();
    }

    void reportTally(const std::string& row) {
        std::ostringstream summary;
        for (const auto& [cause, times] : tally) {
            if (times > 0) summary << "\n  " << times << " x " << cause;
        }
        RecordProperty("outcomes", summary.str());
        std::cout << row << ": " << cases << " cases" << summary.str() << std::endl;
    }

    QByteArray logo;
    QString reference;
    QString destination;
    QString prefix;
    int count = 0;
    int cases = 0;
    std::vector<int> eventFiles;
    std::vector<std::string> fileContents;
    std::map<std::string, int> tally;
    QTemporaryDir written;
    std::vector<std::pair<QString, std::string>> toCompare;
    std::optional<ScratchPlaces> scratch;
};

// Each event of the row's kind failed in turn; and every delete refused at once, as a share that
// refuses them refuses them all.
TEST_P(LibraryWriteFaultTest, WritesWholeOrReportsTheCauseAndLeavesNothing) {
    const Operation op = largerWorkbooks()[GetParam().document];
    const Event event = GetParam().event;
    const QString name = QStringLiteral("%1.xlsx").arg(op.name);
    ASSERT_TRUE(QDir(docs.path()).mkdir("faulty"));
    reference = docs.filePath(name);
    destination = docs.filePath("faulty/" + name);
    prefix = op.prefix + destination + ": ";
    scratch.emplace();
    // Beside the document only: the memory roots refuse to hold a working folder.
    const QStringList roots = WorkingFolder::memoryRoots();
    if (GetParam().inMemory && roots.isEmpty()) GTEST_SKIP() << "this system has no file system in memory";
    std::vector<std::string> refused;
    if (!GetParam().inMemory) {
        for (const QString& root : roots) refused.push_back(root.toStdString());
    }
    faults::refuseFolders(refused);

    exportUndisturbed(op, event);
    if (HasFatalFailure()) return;
    std::vector<int> failing;
    const std::vector<int> events = eventsToFail(event, count);
    for (std::size_t i = static_cast<std::size_t>(GetParam().shard); i < events.size();
         i += static_cast<std::size_t>(GetParam().shards))
        failing.push_back(events[i]);
    if (event == Event::Delete) failing.push_back(faults::kAll);
    for (const int number : failing) {
        failOne(op, event, number);
        ++cases;
        if (toCompare.size() >= 200) compareWritten();
    }
    compareWritten();
    reportTally(rowName({GetParam(), 0}));
    faults::refuseFolders({});
    scratch.reset();
}

INSTANTIATE_TEST_SUITE_P(EveryDocumentAndFault, LibraryWriteFaultTest, ::testing::ValuesIn(everyRow()),
                         rowName);
