#pragma once

// A file's owner, group and permission bits, as the tests of documents that replace other users' files
// compare them.

#include "tests/export/ExportTestSupport.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

struct Owned {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const Owned&) const = default;
};

inline void PrintTo(const Owned& o, std::ostream* os) {
    *os << o.owner << ":" << o.group << " " << std::oct << o.mode << std::dec;
}

inline Owned ownedOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

// An old document with the given owner, group and mode.
inline void writeOwnedFile(const QString& path, const Owned& owned) {
    writeOldFile(path);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owned.owner, owned.group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), owned.mode), 0);
}
