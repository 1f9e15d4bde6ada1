// Every document of a large workshop written by a process whose address space is limited, as
// `ulimit -v` limits it; under-memory-limits.sh runs it with a series of rooms.
//
//   memory-limit-exports prepare FOLDER [MATERIALS]
//                                                  FOLDER/workshop.sqlite with 20,000 materials (or
//                                                  MATERIALS)
//   memory-limit-exports export FOLDER DATABASE ROOM [NAME ...]
//                                                  the twelve documents (or those named) into FOLDER,
//                                                  one line each: "NAME written" or "NAME failed: MESSAGE",
//                                                  with the address space limited, right before the
//                                                  first document, to what the process takes then and
//                                                  ROOM KB more ("unlimited": no limit)
//   memory-limit-exports check FOLDER REFERENCE OUTCOMES [NAME ...]
//                                                  what `export` said (the file OUTCOMES) of the twelve
//                                                  documents (or those named) against what FOLDER
//                                                  holds, each document read back and compared with
//                                                  the one of the same name in REFERENCE, each failure
//                                                  told as memory running out
//   memory-limit-exports open FOLDER ROOM [wal|loads]
//                                                  a copy of FOLDER/workshop.sqlite opened under a limit
//                                                  (openUnderLimit below); with `loads`, in its rollback
//                                                  journal mode, it must load
//
// It is built without the sanitizers: AddressSanitizer reserves terabytes of address space at start,
// which no limit of a few hundred MB lets a process do.
#include "app/ProcessSetup.h"
#include "bench/WorkshopGenerator.h"
#include "data/QuorrelDB.h"
#include "export/ExportManager.h"
#include "platform/lists/RecordList.h"
#include "platform/prompts/core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <SQLiteCpp/Database.h>

#include <zip.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kMaterials = 20000;
constexpr int kProjects = 100;
constexpr int kReceiptLines = 2000;

// Messages kept for the export that is running, instead of message boxes.
class KeptMessages : public Prompts {
public:
    void showMessage(const QString& text) override { messages << text; }
    QString chooseOpenFile(const QList<FileType>&) override { return {}; }
    QString chooseSaveFile(const QList<FileType>&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
    QStringList messages;
};

class ReceiptLines : public RecordList {
public:
    void removeAllRows() override { rows_.clear(); }
    void addRow(QStringList cells) override { rows_.push_back(std::move(cells)); }
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    int selectedRowIndex() const override { return -1; }
    QString cellText(int row, int column) const override {
        return rows_.at(static_cast<std::size_t>(row)).value(column);
    }

private:
    std::vector<QStringList> rows_;
};

struct Document {
    QString name;  // "inventory-pdf"
    std::function<void(ExportManager&, const QString&)> write;
    QString failurePrefix;

    QString fileName() const { return name.section(QLatin1Char('-'), 0, -2) + QLatin1Char('.') + format(); }
    QString format() const { return name.section(QLatin1Char('-'), -1); }
};

std::vector<Document> documents(const RecordList& receipt) {
    using M = ExportManager;
    return {
        {"inventory-pdf", [](M& m, const QString& p) { m.ExportInventoryStatusPDF(p); },
         "PDF material export failed: "},
        {"low-stock-pdf", [](M& m, const QString& p) { m.ExportLowStockPDF(p); },
         "PDF material export failed: "},
        {"invoice-pdf", [](M& m, const QString& p) { m.ExportInvoicePDF(1, p); },
         "PDF invoice export failed: "},
        {"receipt-pdf", [&](M& m, const QString& p) { m.ExportReceiptPDF(receipt, 8.25, p); },
         "PDF receipt export failed: "},
        {"inventory-xlsx", [](M& m, const QString& p) { m.ExportInventoryStatusXLSX(p); },
         "XLSX inventory export failed: "},
        {"low-stock-xlsx", [](M& m, const QString& p) { m.ExportLowStockXLSX(p); },
         "XLSX low-stock export failed: "},
        {"invoice-xlsx", [](M& m, const QString& p) { m.ExportInvoiceXLSX(1, p); },
         "XLSX invoice export failed: "},
        {"receipt-xlsx", [&](M& m, const QString& p) { m.ExportReceiptXLSX(receipt, 8.25, p); },
         "XLSX receipt export failed: "},
        {"inventory-docx", [](M& m, const QString& p) { m.ExportInventoryStatusDOCX(p); },
         "DOCX material export failed: "},
        {"low-stock-docx", [](M& m, const QString& p) { m.ExportLowStockDOCX(p); },
         "DOCX material export failed: "},
        {"invoice-docx", [](M& m, const QString& p) { m.ExportInvoiceDOCX(1, p); },
         "DOCX invoice export failed: "},
        {"receipt-docx", [&](M& m, const QString& p) { m.ExportReceiptDOCX(receipt, 8.25, p); },
         "DOCX receipt export failed: "},
    };
}

void fillReceipt(RecordList& receipt) {
    for (int i = 1; i <= kReceiptLines; ++i) {
        receipt.addRow({QString::number((i - 1) % kProjects + 1), QStringLiteral("Project %1").arg(i),
                        QStringLiteral("12.50"), QStringLiteral("3"), QStringLiteral("37.50")});
    }
}

int prepare(const QString& folder, int materials) {
    const WorkshopSize size{materials, 200, kProjects, 5, 2};
    return generateWorkshop(QDir(folder).filePath(QStringLiteral("workshop.sqlite")), size) ? 0 : 1;
}

// The address space the process takes now (VmSize), which the limit bounds; read into a buffer on the
// stack, so that reading it maps nothing.
long addressSpaceKilobytes() {
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status < 0) return -1;
    char text[8192];
    std::size_t length = 0;
    ssize_t got = 0;
    while (length < sizeof text - 1 && (got = ::read(status, text + length, sizeof text - 1 - length)) > 0)
        length += static_cast<std::size_t>(got);
    ::close(status);
    text[length] = '\0';
    const char* line = std::strstr(text, "\nVmSize:");
    return line != nullptr ? std::strtol(line + 8, nullptr, 10) : -1;
}

// Limits the address space to what the process takes now and `roomKilobytes` more. Set here rather
// than by `ulimit -v` from outside: what a process takes before its first document differs from run to
// run (the arguments, the environment, where the libraries land), and from machine to machine (the
// fonts and libraries installed), so a limit worked out from another run cannot give every run the
// same room to the byte.
bool limitAddressSpace(long roomKilobytes) {
    const long taken = addressSpaceKilobytes();
    if (taken < 0) return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = static_cast<rlim_t>(taken + roomKilobytes) * 1024;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Each document in turn; the process goes on whatever an export does, and says what each did.
int exportAll(const QString& folder, const QString& database, const QString& room, const QStringList& only) {
    auto* kept = new KeptMessages;
    prompts::install(std::unique_ptr<Prompts>(kept));
    QuorrelDB::OpenDatabase(database);
    if (!QuorrelDB::DatabaseLoaded()) {
        std::fprintf(stderr, "the workshop could not be opened: %s\n",
                     qUtf8Printable(kept->messages.join(u'\n')));
        return 1;
    }
    ReceiptLines receipt;
    fillReceipt(receipt);
    std::printf("address-space-before-the-documents %ld KB\n", addressSpaceKilobytes());
    std::fflush(stdout);
    if (room != QLatin1String("unlimited")) {
        bool isNumber = false;
        const long roomKilobytes = room.toLong(&isNumber);
        if (!isNumber || roomKilobytes < 0 || !limitAddressSpace(roomKilobytes)) {
            std::fprintf(stderr, "the address space could not be limited to %s KB more\n",
                         qUtf8Printable(room));
            return 1;
        }
    }
    for (const Document& document : documents(receipt)) {
        if (!only.isEmpty() && !only.contains(document.name)) continue;
        kept->messages.clear();
        {
            ExportManager manager;
            document.write(manager, QDir(folder).filePath(document.fileName()));
        }
        if (kept->messages.isEmpty())
            std::printf("%s written\n", qUtf8Printable(document.name));
        else
            std::printf("%s failed: %s\n", qUtf8Printable(document.name),
                        qUtf8Printable(kept->messages.join(u'|')));
        std::fflush(stdout);
    }
    std::printf("done\n");
    return 0;
}

// Opens a fresh copy of the workshop in a folder of its own, in WAL mode where asked, with the address
// space limited to what the process takes and ROOM KB more: the copy loads, or the open says that memory
// ran out and leaves the folder as it was, its names and every file's bytes.
int openUnderLimit(const QString& folder, const QString& room, bool wal, bool mustLoad) {
    auto* kept = new KeptMessages;
    prompts::install(std::unique_ptr<Prompts>(kept));
    const QString name = QStringLiteral("open-%1%2").arg(room, wal ? "-wal" : "");
    if (!QDir(folder).mkdir(name)) return 1;
    const QDir dir(QDir(folder).filePath(name));
    const QString copy = dir.filePath(QStringLiteral("workshop.sqlite"));
    if (!QFile::copy(QDir(folder).filePath(QStringLiteral("workshop.sqlite")), copy)) return 1;
    if (wal) SQLite::Database(copy.toStdString(), SQLite::OPEN_READWRITE).exec("PRAGMA journal_mode = WAL");
    const auto folderAsItIs = [&] {
        QStringList state = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) state << QString::fromLatin1(file.readAll().toBase64());
        }
        return state;
    };
    const QStringList before = folderAsItIs();
    rlimit unlimited{};
    getrlimit(RLIMIT_AS, &unlimited);
    if (!limitAddressSpace(room.toLong())) return 1;
    QuorrelDB::OpenDatabase(copy);
    const bool loaded = QuorrelDB::DatabaseLoaded();
    setrlimit(RLIMIT_AS, &unlimited);
    const QString said = kept->messages.join(u'|');
    if (loaded && said.isEmpty()) {
        std::printf("open with %s KB more: loaded\n", qUtf8Printable(room));
        return 0;
    }
    const QString expected = QStringLiteral("Database load failed: ") +
                             QDir::toNativeSeparators(QFileInfo(copy).absoluteFilePath()) +
                             QStringLiteral(": not enough memory");
    const bool asItWas = folderAsItIs() == before;
    std::printf("open with %s KB more: %s%s\n", qUtf8Printable(room), qUtf8Printable(said),
                asItWas ? "" : " FAULT: the folder changed");
    return !mustLoad && !loaded && said == expected && asItWas ? 0 : 1;
}

// ---- reading back ----

int pdfPages(const QString& path) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(60000) || pdfinfo.exitStatus() != QProcess::NormalExit ||
        pdfinfo.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// The names of a package's parts, each read to its end (which checks its CRC); empty when the package
// or a part cannot be read.
QStringList packageParts(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) return {};
    QStringList parts;
    std::vector<char> buffer(1 << 16);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_file_t* part = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_int64_t read = part != nullptr ? 1 : -1;
        while (read > 0) read = zip_fread(part, buffer.data(), buffer.size());
        if (part != nullptr) zip_fclose(part);
        if (read < 0) {
            zip_discard(archive);
            return {};
        }
        parts << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    }
    zip_discard(archive);
    parts.sort();
    return parts;
}

// A written document reads back as the one written without a limit: the same number of pages, or the
// same parts.
QString readBackFault(const Document& document, const QString& path, const QString& reference) {
    if (document.format() == QLatin1String("pdf")) {
        const int pages = pdfPages(path);
        const int expected = pdfPages(reference);
        if (pages < 1 || pages != expected)
            return QStringLiteral("%1 pages read back, %2 expected").arg(pages).arg(expected);
        return {};
    }
    const QStringList parts = packageParts(path);
    if (parts.isEmpty() || parts != packageParts(reference))
        return QStringLiteral("the package reads back with the parts ") + parts.join(u' ');
    return {};
}

// What a failure must say: the export's own prefix, the chosen file, and that memory ran out, in the
// words of every message about it.
QString messageFault(const Document& document, const QString& message, const QString& path) {
    const QString expected = document.failurePrefix +
                             QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) +
                             QStringLiteral(": not enough memory");
    return message == expected ? QString() : QStringLiteral("the message should be: ") + expected;
}

QString outcomeFault(const Document& document, const QString& outcome, const QString& folder,
                     const QString& reference) {
    const QString path = QDir(folder).filePath(document.fileName());
    const bool exists = QFileInfo::exists(path);
    if (outcome == QLatin1String("written"))
        return exists ? readBackFault(document, path, QDir(reference).filePath(document.fileName()))
                      : QStringLiteral("reported written, but no file is there");
    if (!outcome.startsWith(QLatin1String("failed: "))) return QStringLiteral("no outcome was reported");
    if (exists) return QStringLiteral("failed, yet a file is there");
    return messageFault(document, outcome.mid(8), path);
}

int check(const QString& folder, const QString& reference, const QString& outcomesPath,
          const QStringList& only) {
    QFile outcomesFile(outcomesPath);
    if (!outcomesFile.open(QIODevice::ReadOnly)) return 1;
    QHash<QString, QString> outcomes;
    bool done = false;
    for (const QString& line : QString::fromUtf8(outcomesFile.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line == QLatin1String("done")) done = true;
        outcomes.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
    }
    ReceiptLines receipt;
    int faults = 0;
    QSet<QString> expectedFiles;
    for (const Document& document : documents(receipt)) {
        if (!only.isEmpty() && !only.contains(document.name)) continue;
        expectedFiles << document.fileName();
        const QString outcome = outcomes.value(document.name);
        const QString fault = outcomeFault(document, outcome, folder, reference);
        std::printf("  %-15s %s%s%s\n", qUtf8Printable(document.name), qUtf8Printable(outcome),
                    fault.isEmpty() ? "" : "\n      FAULT: ", qUtf8Printable(fault));
        faults += fault.isEmpty() ? 0 : 1;
    }
    // Nothing else beside the documents: no staged document, no working folder.
    for (const QString& left :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!expectedFiles.contains(left)) {
            std::printf("  FAULT: %s was left in the folder\n", qUtf8Printable(left));
            ++faults;
        }
    }
    if (!done) {
        std::printf("  FAULT: the process did not run to its end\n");
        ++faults;
    }
    return faults == 0 ? 0 : 1;
}

// Exports need a GUI application (the busy cursor, the fonts); the offscreen platform serves without
// a display.
int runInApplication(int argc, char** argv, const std::function<int()>& work) {
    std::vector<char*> arguments(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    arguments.insert(arguments.begin() + 1, {platform, offscreen});
    int count = static_cast<int>(arguments.size());
    const QGuiApplication application(count, arguments.data());
    return work();
}

}  // namespace

int main(int argc, char** argv) {
    setUpProcess();
    const auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "prepare") == 0)
        return runInApplication(argc, argv,
                                [&] { return prepare(arg(2), argc == 4 ? arg(3).toInt() : kMaterials); });
    if (argc >= 5 && std::strcmp(argv[1], "export") == 0) {
        QStringList only;
        for (int i = 5; i < argc; ++i) only << arg(i);
        return runInApplication(argc, argv, [&] { return exportAll(arg(2), arg(3), arg(4), only); });
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "open") == 0)
        return runInApplication(argc, argv, [&] {
            const bool mustLoad = argc == 5 && arg(4) == QLatin1String("loads");
            return openUnderLimit(arg(2), arg(3), argc == 5 && !mustLoad, mustLoad);
        });
    if (argc >= 5 && std::strcmp(argv[1], "check") == 0) {
        QStringList only;
        for (int i = 5; i < argc; ++i) only << arg(i);
        return runInApplication(argc, argv, [&] { return check(arg(2), arg(3), arg(4), only); });
    }
    std::fputs(
        "usage: memory-limit-exports prepare FOLDER | export FOLDER DATABASE ROOM [NAME ...] | "
        "check FOLDER REFERENCE OUTCOMES [NAME ...] | open FOLDER ROOM [wal]\n",
        stderr);
    return 2;
}
