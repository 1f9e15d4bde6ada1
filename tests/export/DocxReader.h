#pragma once

// Reads the program's Word documents back with python-docx (Debian's python3-docx under the system's
// Python), an independent reader, so a test never trusts the writer's own idea of what it wrote.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The document's blocks as the reader gives them ("body": paragraphs and tables in order, "pictures").
// Fails the calling test when the reader cannot read the file.
inline QJsonObject readDocx(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TQ_DOCX_READER), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    const QByteArray output = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(output).object();
}

// The cell texts of the table at `index` of a document's body, the heading row left out.
inline QList<QStringList> tableRows(const QJsonArray& body, qsizetype index) {
    QList<QStringList> rows;
    const QJsonArray table = body.at(index).toObject().value("table").toArray();
    for (qsizetype r = 1; r < table.size(); ++r) {
        QStringList cells;
        for (const QJsonValue& cell : table.at(r).toObject().value("cells").toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}
