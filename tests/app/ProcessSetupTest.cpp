// The settings every process of the program starts with, and what of them reaches the programs it
// starts.
#include "app/ProcessSetup.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// With a file-size limit, a write beyond it fails like any other, and the process goes on to report it.
TEST(ProcessSetupTest, AWriteBeyondTheFileSizeLimitFailsWithoutEndingTheProcess) {
    setUpProcess();
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const int file = ::open(qPrintable(folder.filePath("cut")), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    const char bytes[16] = {};
    ssize_t written = 0;
    int error = 0;
    {
        const FileSizeLimit limit(8);
        EXPECT_EQ(::write(file, bytes, sizeof bytes), 8);
        written = ::write(file, bytes, sizeof bytes);
        error = errno;
    }
    ::close(file);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(error, EFBIG);
}

// The programs started from this one, such as the browser, keep their own allocator and the default
// action of the signal: nothing reaches them through the environment or the signal's disposition.
TEST(ProcessSetupTest, ProgramsItStartsKeepTheirDefaults) {
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    setUpProcess();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment(), before);

    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("kill -s XFSZ $$; echo went on")});
    ASSERT_TRUE(shell.waitForFinished(30000)) << shell.errorString().toStdString();
    EXPECT_EQ(shell.exitStatus(), QProcess::CrashExit) << "the started program outlived the signal";
    EXPECT_EQ(shell.readAllStandardOutput(), QByteArray());
}
