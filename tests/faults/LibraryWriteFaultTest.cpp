// One write of the spreadsheet library's working files fails, as on a disk that is full for a moment,
// while the writes before and after it succeed: each part of the workbook passes through such a file,
// so the lost bytes are a block missing from the middle of a part, which the library packs and calls
// written. Every such export must fail with the chosen file and a cause, keep the old file byte for
// byte, leave nothing behind and hold nothing open, and a receipt must not be reported written.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

namespace {

// Long enough that a write of the library's falls inside it, so that bytes are lost from within one
// text and nothing else.
const QString kLongName = QStringLiteral("Walnut ") + QString(9000, QLatin1Char('w'));

// The twelve operations' spreadsheet four, with documents of some size: rows enough that each sheet
// goes out in several writes.
QList<Operation> largerWorkbooks() {
    const auto receipt = [](ExportManager& e, const QString& f) {
        VectorList items;
        for (int i = 1; i <= 80; ++i) {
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

}  // namespace

class LibraryWriteFaultTest : public ExportTest {
protected:
    void SetUp() override {
        SQLite::Transaction transaction(QuorrelDB::Connection());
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

    // Every write of one export made to fail in turn.
    void failEachWriteOf(const Operation& op) {
        const QString name = QStringLiteral("%1.xlsx").arg(op.name);
        ASSERT_TRUE(QDir(docs.path()).mkdir("faulty"));
        const QString destination = docs.filePath("faulty/" + name);

        // Once as it should go, counting its writes; the export also opens what it opens only once.
        faults::watchLibraryWrites();
        ASSERT_TRUE(op.run(exporter, docs.filePath(name)));
        const int writes = faults::libraryWrites();
        faults::stopWatchingLibraryWrites();
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        ASSERT_GT(writes, 10) << "too few writes to lose one from the middle of a part";

        const std::string prefix = (op.prefix + destination + ": ").toStdString();
        for (int failing = 1; failing <= writes; ++failing) {
            SCOPED_TRACE(name.toStdString() + ", write " + std::to_string(failing) + " of " +
                         std::to_string(writes) + " lost");
            writeOldFile(destination);
            const FileState before = FileState::of(destination);
            const std::map<int, std::string> descriptors = openDescriptors();
            rec->messages.clear();

            faults::watchLibraryWrites(failing);
            const bool reported = op.run(exporter, destination);
            faults::stopWatchingLibraryWrites();

            EXPECT_EQ(reported, std::string(op.name) != "receipt");
            ASSERT_EQ(rec->messages.size(), 1);
            const std::string message = rec->messages[0].toStdString();
            ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
            const std::string cause = message.substr(prefix.size());
            EXPECT_TRUE(cause == "No space left on device" ||
                        cause.rfind("the workbook was not written whole: ", 0) == 0)
                << message;
            EXPECT_EQ(FileState::of(destination), before);
            EXPECT_EQ(folderEntries(docs.filePath("faulty")), QStringList{name});
            EXPECT_EQ(openDescriptors(), descriptors);
        }
    }
};

TEST_F(LibraryWriteFaultTest, Inventory) {
    failEachWriteOf(largerWorkbooks()[0]);
}

TEST_F(LibraryWriteFaultTest, LowStock) {
    failEachWriteOf(largerWorkbooks()[1]);
}

TEST_F(LibraryWriteFaultTest, Invoice) {
    failEachWriteOf(largerWorkbooks()[2]);
}

TEST_F(LibraryWriteFaultTest, Receipt) {
    failEachWriteOf(largerWorkbooks()[3]);
}
