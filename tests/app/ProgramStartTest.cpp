// CTest label: process
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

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

// Installed where its user cannot write (as /usr/bin is) and started by an
// ordinary user, the program writes its settings file into that user's
// configuration folder, whose missing folders it makes private.
TEST(ProgramStart, InstalledWhereItsUserCannotWriteCreatesItsSettingsInTheUsersConfigurationFolder)
{
    // Permission bits do not stop root: the program runs as "nobody".
    const passwd* user = getpwnam("nobody");
    if (geteuid() != 0 || !user || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root, the user nobody and setpriv";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("home"));
    const QString program = dir.filePath("bin/TorvexaTest");
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QFile::copy(TORVEXA_PROGRAM, program));
    ASSERT_EQ(chown(home.toLocal8Bit().constData(), user->pw_uid, user->pw_gid), 0);
    const QString folder = home + "/.config/TorvexaTest";
    const QString ini = folder + "/TorvexaTest.ini";

    QFileSystemWatcher watcher;
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    QProcess process;
    QProcessEnvironment environment;
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::rootPath());
    process.start("/usr/bin/setpriv", {"--reuid=" + QString::number(user->pw_uid),
                                       "--regid=" + QString::number(user->pw_gid), "--clear-groups", program});
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();

    // The folders appear one after the other; each is watched once it is there.
    const QDeadlineTimer deadline(60000);
    while (!QFile::exists(ini) && process.state() == QProcess::Running && !deadline.hasExpired()) {
        for (const QString& path : {home, home + "/.config", folder})
            if (QFile::exists(path) && !watcher.directories().contains(path))
                watcher.addPath(path);
        if (!QFile::exists(ini))
            changed.wait(500);
    }

    QFile file(ini);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << process.readAllStandardError().toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n"));
    EXPECT_EQ(QFileInfo(folder).ownerId(), user->pw_uid);
    EXPECT_EQ(QFile::permissions(folder) & 0x0777, QFile::ExeUser | QFile::ReadUser | QFile::WriteUser);
    EXPECT_FALSE(QFile::exists(dir.filePath("bin/TorvexaTest.ini")));
    EXPECT_EQ(process.state(), QProcess::Running) << "the window stays open";

    process.kill();
    process.waitForFinished();
}

} // namespace
