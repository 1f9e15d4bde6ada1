#pragma once

// What the export tests share: a workshop database, a prompts recorder, a folder for the documents,
// an old file to overwrite, and the words of a PDF read back with poppler.

#include "data/QuorrelDB.h"
#include "export/ExportManager.h"
#include "tests/data/DataTestSupport.h"
#include "tests/export/PopplerReader.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <utility>

#include <unistd.h>

// A file as it stood before an export: its bytes and its modification time.
struct FileState {
    QByteArray bytes;
    QDateTime modified;

    static FileState of(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return {file.readAll(), QFileInfo(path).lastModified()};
    }
    bool operator==(const FileState&) const = default;
};

// Every name in a folder, hidden ones included, so a left-over temporary file shows.
inline QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What is in the folder behind a FUSE mount, but for what the FUSE library keeps of a file deleted while
// open (".fuse_hidden…"), which goes when the kernel's word of its last close arrives, after the export.
inline QStringList entriesBehind(const QString& folder) {
    QStringList entries = folderEntries(folder);
    entries.removeIf([](const QString& name) { return name.startsWith(QLatin1String(".fuse_hidden")); });
    return entries;
}

// Whether an independent reader takes the document as whole: poppler for a PDF without a word of
// complaint, Python's zip module for a workbook or a Word document, every member checked.
inline bool readsAsWhole(const QString& path) {
    QProcess reader;
    if (path.endsWith(".pdf")) {
        reader.start("pdfinfo", {path});
    } else {
        reader.start(
            "/usr/bin/python3",
            {"-c", "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
             path});
    }
    reader.waitForFinished(60000);
    return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0 &&
           reader.readAllStandardError().isEmpty();
}

// Whether `cp` over the file is refused when run as this process's effective user and group, which the
// program it runs keeps: what an export over a twin of the file, by the same user, must match.
inline bool cpIsRefused(const QString& path) {
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        return std::pair(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                         process.readAllStandardOutput().trimmed());
    };
    EXPECT_EQ(run("/usr/bin/id", {"-u"}).second, QByteArray::number(::geteuid()));
    EXPECT_EQ(run("/usr/bin/id", {"-g"}).second, QByteArray::number(::getegid()));
    return !run("/bin/cp", {"/dev/null", path}).first;
}

// An old document with a modification time well in the past, so that a rewrite would show.
inline void writeOldFile(const QString& path, const QByteArray& bytes = "an older document\n") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
}

// A picture of one colour, encoded in `format`.
inline QByteArray pictureBytes(int width, int height, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return encodedPicture(image, format);
}

inline void setBusinessProfile(const QString& name, const QString& address, const QString& phone,
                               const QByteArray& logo = {}) {
    QuorrelDB::OverwriteBusinessProfile(name, address, phone, QString(), QString(), logo,
                                        logo.isEmpty() ? QString() : QStringLiteral("logo.png"));
}

// Materials named "M001", "M002", ... (one word each, in name order) with SKUs "S001", ..., each
// with stock 5 and alert level 2.
inline void addMaterials(int count, const QString& prefix = QStringLiteral("M")) {
    // One transaction: a disk sync per material would make large fixtures slow.
    SQLite::Transaction transaction(QuorrelDB::Connection());
    for (int i = 1; i <= count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        QuorrelDB::AddMaterial(prefix + number, QStringLiteral("S") + number, QStringLiteral("kg"), 2.5, 5,
                               2);
    }
    transaction.commit();
}

// Projects 1 to `count`, named "P1", "P2", ..., without lines: what receipt lines for projects 1 to
// `count` need, since a receipt refuses a line whose project is gone.
inline void addProjects(int count) {
    for (int i = 1; i <= count; ++i) QuorrelDB::AddProject(QStringLiteral("P%1").arg(i), QString(), 1, 10, 0);
}

// A word as a test expects it: its page and the baseline it stands on.
struct Placed {
    int page = 0;
    double baseline = 0;
    QString text;

    bool operator==(const Placed& o) const {
        return page == o.page && text == o.text && std::abs(baseline - o.baseline) < 0.05;
    }
};

inline void PrintTo(const Placed& p, std::ostream* os) {
    *os << "{page " << p.page << ", baseline " << p.baseline << ", \"" << p.text.toStdString() << "\"}";
}

// Each case has a database, a recorder and a folder of its own for the documents.
class ExportTest : public ::testing::Test {
protected:
    QString doc(const QString& name) const { return docs.filePath(name); }

    // The words of a PDF, and where the texts of size 10 sit: the title of every page stands on the
    // baseline 92, which tells how far below its baseline poppler puts a word's lower edge.
    struct Read {
        QList<poppler::Word> words;
        double descent = 0;

        double baseline(const poppler::Word& w) const { return w.yMax - descent; }
        // The words that begin at x, page by page from the top: the texts of one table column.
        QList<Placed> at(double x) const {
            QList<Placed> found;
            for (const poppler::Word& w : words) {
                if (std::abs(w.xMin - x) < 0.05) found.append({w.page, baseline(w), w.text});
            }
            return found;
        }
        // Words on a page whose text equals the given one, in reading order.
        QList<poppler::Word> find(const QString& text, int page = 0) const {
            QList<poppler::Word> found;
            for (const poppler::Word& w : words) {
                if (w.text == text && (page == 0 || w.page == page)) found << w;
            }
            return found;
        }
    };
    static Read read(const QString& pdf, const QString& titleWord) {
        Read r{poppler::words(pdf), 0};
        for (const poppler::Word& w : r.words) {
            if (w.page == 1 && w.text == titleWord && w.xMin == 36) r.descent = w.yMax - 92;
        }
        EXPECT_GT(r.descent, 0) << "title word not found: " << titleWord.toStdString();
        return r;
    }

    std::optional<TestDatabase> db{std::in_place};
    PromptsRecorder::Installed rec;
    QTemporaryDir docs;
    ExportManager exporter;
};
