#pragma once

// Reads the program's Word documents back with python-docx (Debian's python3-docx under the system's
// Python), an independent reader, so a test never trusts the writer's own idea of what it wrote.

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
