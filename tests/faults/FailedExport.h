#pragma once

// How the fault tests check an export that a failing system call failed.

#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/OpenDescriptors.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

// One message, naming the document `destination` (alone in its folder, as `name`) and the system's
// words for `error`; the document as it was before (`before`); and the descriptors open before
// (`descriptors`) the only ones open now.
inline void expectFailedKeepingTheOldFile(const QStringList& messages, const Operation& op, const QString& destination,
                                          const QString& name, int error, const FileState& before,
                                          const std::map<int, std::string>& descriptors) {
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0].toStdString(),
              (op.prefix + destination + ": " + QString::fromLocal8Bit(std::strerror(error))).toStdString());
    EXPECT_EQ(FileState::of(destination), before);
    EXPECT_EQ(folderEntries(QFileInfo(destination).path()).join(", ").toStdString(), name.toStdString());
    EXPECT_EQ(openDescriptors(), descriptors);
}
