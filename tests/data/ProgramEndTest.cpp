// The program can end at any moment, a transaction of the connection's still open among them: the
// connection is then closed last of all that it uses, and what the transaction held is rolled back.
#include "tests/support/TestDatabase.h"

#include "data/QuorrelDB.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

namespace {

constexpr char kChildDatabase[] = "TQ_END_WITH_TRANSACTION_IN";

}  // namespace

// Run again as a program of its own, this test opens the file, saves a project inside a transaction it
// leaves open and ends: the program's own end closes the connection. Under the sanitizers any use of
// what was destroyed before it fails the run.
TEST(ProgramEnd, AConnectionLeftInATransactionClosesLastAndRollsBack) {
    if (const char* path = std::getenv(kChildDatabase)) {
        QuorrelDB::OpenDatabase(QString::fromLocal8Bit(path));
        ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
        QuorrelDB::Connection().exec("BEGIN");
        QuorrelDB::OverwriteProject(1, "Box 2", "", 2, 30, 25);
        QuorrelDB::AddProjectMaterial(1, 1, 4);
        return;  // the connection stays open, in its transaction, until the program ends
    }
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 3);
    unloadDatabaseForTests();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildDatabase, db.path());
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=ProgramEnd.AConnectionLeftInATransactionClosesLastAndRollsBack")});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();

    SQLite::Database file(db.path().toStdString());
    SQLite::Statement project(file,
                              "SELECT p.name, p.labor_hours, pm.quantity_used FROM projects p "
                              "JOIN project_materials pm ON pm.project_id = p.id");
    ASSERT_TRUE(project.executeStep());
    EXPECT_EQ(project.getColumn(0).getString(), "Box");
    EXPECT_EQ(project.getColumn(1).getDouble(), 1);
    EXPECT_EQ(project.getColumn(2).getDouble(), 3);
}
