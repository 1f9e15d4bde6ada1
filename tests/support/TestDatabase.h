#pragma once

#include <QString>
#include <QTemporaryDir>

// A workshop database in a temporary folder of its own, created and loaded for one test and
// unloaded again afterwards so that the next test starts with no database.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();

    QString path() const { return path_; }
    QString dir() const { return dir_.path(); }
    // A path in the same temporary folder.
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Drops the loaded database, if any, so tests can start from the no-database state.
void unloadDatabaseForTests();
