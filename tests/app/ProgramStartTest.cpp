#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Copied alone into an empty directory and started there, the program writes
// its settings file beside itself, whatever the copy is called.
TEST(ProgramStart, CopiedAloneIntoAnEmptyDirectoryCreatesItsSettingsFile)
{
    for (const char* copyName : {"TorvexaTest", "MY.TEST.EXE"}) {
        SCOPED_TRACE(copyName);
        QTemporaryDir dir;
        const QString program = dir.filePath(copyName);
        ASSERT_TRUE(QFile::copy(TORVEXA_PROGRAM, program));
        const QString ini = dir.filePath("TorvexaTest.ini");

        QFileSystemWatcher watcher({dir.path()});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::rootPath());
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();

        // The file is renamed into place whole, so once it is there it is complete.
        const QDeadlineTimer deadline(60000);
        while (!QFile::exists(ini) && process.state() == QProcess::Running && !deadline.hasExpired())
            changed.wait(500);

        QFile file(ini);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << process.readAllStandardError().toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        EXPECT_EQ(process.state(), QProcess::Running) << "the window stays open";

        process.kill();
        process.waitForFinished();
    }
}

} // namespace
