#include "platform/DeviceIdentity.h"
#include "platform/Files.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qs;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<test::TestHome>(); }
    void cleanup()
    {
        files::testing::setBeforeRenameHook({});
        testing::setMachineIdPathsForTesting({QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")});
        m_home.reset();
    }

    void rootsFollowXdgAndArePrivate()
    {
        QCOMPARE(files::supportRoot(), m_home->dataHome() + "/Quillstone");
        QCOMPARE(files::cachesRoot(), m_home->cacheHome() + "/Quillstone");
        QCOMPARE(modeOf(files::supportRoot()), 0700u);
        QCOMPARE(modeOf(files::cachesRoot()), 0700u);

        // Without XDG_DATA_HOME the XDG default below HOME applies.
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(files::supportRoot(), m_home->home() + "/.local/share/Quillstone");
        // A relative value is not a valid XDG folder.
        qputenv("XDG_CACHE_HOME", "relative/cache");
        QCOMPARE(files::cachesRoot(), m_home->home() + "/.cache/Quillstone");
    }

    // A link or another user's folder in place of one of our roots is never
    // followed or chmod'ed; there is no root then.
    void rootsRefusePlantedFolders_data()
    {
        QTest::addColumn<bool>("caches");
        QTest::addColumn<QString>("plant");
        QTest::newRow("support root is a symlink") << false << "symlink";
        QTest::newRow("caches root is a symlink") << true << "symlink";
        if (::geteuid() == 0) {
            QTest::newRow("support root of another user") << false << "otherOwner";
            QTest::newRow("caches root of another user") << true << "otherOwner";
        }
    }
    void rootsRefusePlantedFolders()
    {
        QFETCH(bool, caches);
        QFETCH(QString, plant);
        const QString target = (caches ? m_home->cacheHome() : m_home->dataHome()) + "/Quillstone";
        const QString elsewhere = m_home->path() + "/attacker";
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        if (plant == "symlink") {
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QVERIFY(QFile::link(elsewhere, target));
        } else {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
            QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refusing folder"));
        QCOMPARE(caches ? files::cachesRoot() : files::supportRoot(), QString());

        struct stat st {};
        if (plant == "symlink") {
            QVERIFY(QFileInfo(target).isSymLink());
            QCOMPARE(modeOf(elsewhere), 0755u);
        } else {
            QVERIFY(::lstat(QFile::encodeName(target).constData(), &st) == 0);
            QCOMPARE(st.st_uid, uid_t(65534));
            QCOMPARE(modeOf(target), 0755u);
        }
    }

    void privateTempDirIsCreatedPrivate()
    {
        auto dir = files::privateTempDir();
        QVERIFY2(dir.ok(), qPrintable(dir.ok() ? QString() : dir.error().description));
        QCOMPARE(*dir, m_home->runtimeDir() + "/quillstone-" + QString::number(::geteuid()));
        QCOMPARE(modeOf(*dir), 0700u);
        // A second call accepts the folder it made.
        QVERIFY(files::privateTempDir().ok());

        // Without a runtime folder, TMPDIR is the base.
        qunsetenv("XDG_RUNTIME_DIR");
        auto fromTmp = files::privateTempDir();
        QVERIFY(fromTmp.ok());
        QCOMPARE(*fromTmp, m_home->tmpDir() + "/quillstone-" + QString::number(::geteuid()));
    }

    void privateTempDirRefusesPlantedFolders_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("symlink to a private folder") << "symlink";
        QTest::newRow("world-readable folder") << "mode0755";
        QTest::newRow("group-writable folder") << "mode0770";
        QTest::newRow("regular file") << "file";
        if (::geteuid() == 0)
            QTest::newRow("folder of another user") << "otherOwner";
    }

    void privateTempDirRefusesPlantedFolders()
    {
        QFETCH(QString, plant);
        const QString target = m_home->runtimeDir() + "/quillstone-" + QString::number(::geteuid());
        const QByteArray native = QFile::encodeName(target);
        if (plant == "symlink") {
            const QString elsewhere = m_home->path() + "/attacker";
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
            QVERIFY(QFile::link(elsewhere, target));
        } else if (plant == "file") {
            QVERIFY(writeFile(target, "x"));
        } else {
            QVERIFY(::mkdir(native.constData(), 0700) == 0);
            const unsigned mode = plant == "mode0755" ? 0755 : plant == "mode0770" ? 0770 : 0700;
            QVERIFY(::chmod(native.constData(), mode) == 0);
            if (plant == "otherOwner")
                QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
        }

        auto dir = files::privateTempDir();
        QVERIFY(!dir.ok());
        QCOMPARE(dir.error().domain, FileError::Domain);
        QCOMPARE(dir.error().code, int(FileError::WriteNoPermission));
        // The planted entry is left alone, not "repaired" or followed.
        if (plant == "symlink")
            QVERIFY(QFileInfo(target).isSymLink());
    }

    void atomicWriteCreatesAndReplaces()
    {
        const QString dir = files::supportRoot();
        const QString path = dir + "/state.json";
        QVERIFY(files::writeAtomically(path, "first").ok());
        QCOMPARE(contents(path), QByteArray("first"));
        QCOMPARE(modeOf(path), 0600u);

        QVERIFY(files::writeAtomically(path, "second, longer", 0644).ok());
        QCOMPARE(contents(path), QByteArray("second, longer"));
        QCOMPARE(modeOf(path), 0644u);
        QVERIFY(files::writeAtomically(path, QByteArray()).ok());
        QCOMPARE(contents(path), QByteArray());
        QCOMPARE(namesIn(dir), QStringList{"state.json"});

        auto missingFolder = files::writeAtomically(dir + "/no/such/folder/x.json", "x");
        QVERIFY(!missingFolder.ok());
        QCOMPARE(missingFolder.error().domain, FileError::Domain);
    }

    void atomicWriteFailureKeepsOldFile()
    {
        const QString dir = files::supportRoot();
        const QString path = dir + "/index.json";
        QVERIFY(writeFile(path, "old contents"));

        bool hookRan = false;
        files::testing::setBeforeRenameHook([&] {
            hookRan = true;
            // The new bytes are complete in a temporary file beside the target.
            const QStringList names = namesIn(dir);
            return names.size() == 2 && names.first().startsWith(".qs-tmp-");
        });
        QVERIFY(files::writeAtomically(path, "new contents").ok());
        QVERIFY(hookRan);
        QCOMPARE(contents(path), QByteArray("new contents"));

        files::testing::setBeforeRenameHook([] { return false; });
        auto failed = files::writeAtomically(path, "never visible");
        QVERIFY(!failed.ok());
        QCOMPARE(contents(path), QByteArray("new contents"));
        QCOMPARE(namesIn(dir), QStringList{"index.json"});
    }

    void atomicWriteSurvivesCrashBeforeRename()
    {
        const QString dir = files::supportRoot();
        const QString path = dir + "/flow.json";
        const QByteArray old(4096, 'o');
        QVERIFY(writeFile(path, old));
        const QByteArray replacement(1 << 20, 'n');

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The process dies at the worst moment: data written, not renamed.
            files::testing::setBeforeRenameHook([] {
                ::raise(SIGKILL);
                return true;
            });
            (void)files::writeAtomically(path, replacement);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);

        QCOMPARE(contents(path), old);
        // The only other entry is the recognisable temporary file.
        const QStringList names = namesIn(dir);
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains("flow.json"));
        const QString leftover = names.at(names.at(0) == "flow.json" ? 1 : 0);
        QVERIFY2(files::isAtomicWriteLeftover(leftover), qPrintable(leftover));
        // It names its writer, which is gone: the clean-up removes it at once.
        QVERIFY2(leftover.startsWith(QStringLiteral(".qs-tmp-%1-").arg(child)), qPrintable(leftover));
        const Result<int> removed = files::removeStaleAtomicWriteLeftovers(dir);
        QVERIFY(removed.ok());
        QCOMPARE(removed.value(), 1);
        QCOMPARE(namesIn(dir), QStringList{"flow.json"});
        QCOMPARE(contents(path), old);
    }

    // Which leftovers count as stale: never one a live process may still be
    // writing, never anything that is not a regular file of our naming.
    void staleLeftoversAreTheDeadWritersOnly()
    {
        const QString dir = files::supportRoot() + "/store";
        QVERIFY(QDir().mkpath(dir));
        // A pid no process has: a child that has been waited for.
        const pid_t dead = ::fork();
        QVERIFY(dead >= 0);
        if (dead == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(dead, nullptr, 0), dead);
        const QString own = QString::number(::getpid());
        const QString gone = QString::number(dead);

        const auto age = [&](const QString &name, qint64 seconds) {
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
        };
        struct Case {
            QString name;
            qint64 ageSeconds;
            bool removed;
        };
        const QList<Case> cases{
            {".qs-tmp-" + own + "-live", 0, false},           // a write of a live process
            {".qs-tmp-" + own + "-reused", 2 * 86400, true},  // a pid reused long after its writer died
            {".qs-tmp-" + gone + "-crashed", 0, true},        // its writer is gone
            {".qs-tmp-k3j9x2", 60, false},                     // older naming, possibly in progress
            {".qs-tmp-q8w7e6", 2 * 3600, true},                // older naming, long abandoned
            {"flow.json", 10 * 86400, false},                  // not ours to judge
            {".qs-tmp-", 10 * 86400, false},                   // the bare prefix is no temporary name
        };
        for (const Case &c : cases) {
            QVERIFY(writeFile(dir + "/" + c.name, "x"));
            age(c.name, c.ageSeconds);
        }
        // Links and folders are never removed, whatever their names say.
        QVERIFY(QFile::link(dir + "/flow.json", dir + "/.qs-tmp-" + gone + "-link"));
        QVERIFY(QDir().mkdir(dir + "/.qs-tmp-" + gone + "-folder"));

        const Result<int> removed = files::removeStaleAtomicWriteLeftovers(dir);
        QVERIFY(removed.ok());
        QCOMPARE(removed.value(), 3);
        for (const Case &c : cases)
            QVERIFY2(QFileInfo::exists(dir + "/" + c.name) != c.removed, qPrintable(c.name));
        QVERIFY(QFileInfo(dir + "/.qs-tmp-" + gone + "-link").isSymLink());
        QVERIFY(QFileInfo(dir + "/.qs-tmp-" + gone + "-folder").isDir());

        // A folder that is not there holds no leftovers.
        QCOMPARE(files::removeStaleAtomicWriteLeftovers(dir + "/missing").value(), 0);
    }

    void boundedRead_data()
    {
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("expectedCode"); // 0 = read

        QTest::newRow("empty file, zero limit") << QByteArray() << qint64(0) << 0;
        QTest::newRow("at the limit") << QByteArray(1000, 'a') << qint64(1000) << 0;
        QTest::newRow("one byte over") << QByteArray(1001, 'a') << qint64(1000) << int(FileError::ReadTooLarge);
        QTest::newRow("far over") << QByteArray(200000, 'a') << qint64(10) << int(FileError::ReadTooLarge);
        QTest::newRow("larger than one chunk") << QByteArray(300000, 'b') << qint64(300000) << 0;
    }

    void boundedRead()
    {
        QFETCH(QByteArray, fileBytes);
        QFETCH(qint64, limit);
        QFETCH(int, expectedCode);
        const QString path = m_home->path() + "/input.bin";
        QVERIFY(writeFile(path, fileBytes));
        auto read = files::readBounded(path, limit);
        if (expectedCode == 0) {
            QVERIFY(read.ok());
            QCOMPARE(*read, fileBytes);
        } else {
            QVERIFY(!read.ok());
            QCOMPARE(read.error().domain, FileError::Domain);
            QCOMPARE(read.error().code, expectedCode);
        }
    }

    void boundedReadKindsOfFailure()
    {
        auto missing = files::readBounded(m_home->path() + "/nope", 100);
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().code, int(FileError::ReadNoSuchFile));

        auto folder = files::readBounded(m_home->path(), 100);
        QVERIFY(!folder.ok());
        QCOMPARE(folder.error().code, int(FileError::ReadUnknown));

        // A FIFO must neither hang the read nor pass for an empty file.
        const QString fifo = m_home->path() + "/pipe";
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        auto pipe = files::readBounded(fifo, 100);
        QVERIFY(!pipe.ok());
        QCOMPARE(pipe.error().code, int(FileError::ReadUnknown));
    }

    void listingReportsLinksWithoutFollowing()
    {
        const QString root = m_home->path() + "/listing";
        QVERIFY(QDir().mkpath(root + "/sub"));
        QVERIFY(writeFile(root + "/b.txt", "12345"));
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        {
            QFile f(root + "/b.txt");
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::link(root + "/sub", root + "/a-link-to-sub"));
        QVERIFY(QFile::link(root + "/missing", root + "/c-dangling"));

        auto listed = files::listDirectory(root);
        QVERIFY(listed.ok());
        QCOMPARE(listed->size(), 4);
        const auto &entries = *listed;
        QCOMPARE(entries.at(0).name, QString("a-link-to-sub"));
        QVERIFY(entries.at(0).isSymlink);
        QVERIFY(!entries.at(0).isDir);
        QCOMPARE(entries.at(1).name, QString("b.txt"));
        QCOMPARE(entries.at(1).size, qint64(5));
        QCOMPARE(entries.at(1).modified, stamp);
        QVERIFY(!entries.at(1).isSymlink);
        QCOMPARE(entries.at(2).name, QString("c-dangling"));
        QVERIFY(entries.at(2).isSymlink);
        QCOMPARE(entries.at(3).name, QString("sub"));
        QVERIFY(entries.at(3).isDir);

        auto missing = files::listDirectory(root + "/none");
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().code, int(FileError::ReadNoSuchFile));
    }

    void removeTreeNeverFollowsLinks()
    {
        const QString outside = m_home->path() + "/outside";
        QVERIFY(QDir().mkpath(outside + "/deep"));
        QVERIFY(writeFile(outside + "/keep.txt", "keep"));
        QVERIFY(writeFile(outside + "/deep/keep2.txt", "keep"));

        const QString tree = m_home->path() + "/tree";
        QVERIFY(QDir().mkpath(tree + "/a/b/c"));
        QVERIFY(writeFile(tree + "/a/file", "x"));
        QVERIFY(writeFile(tree + "/a/b/c/file", "x"));
        QVERIFY(QFile::link(outside, tree + "/a/link-to-outside"));
        QVERIFY(QFile::link(outside + "/keep.txt", tree + "/a/b/link-to-file"));

        QVERIFY(files::removeTree(tree).ok());
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(contents(outside + "/keep.txt"), QByteArray("keep"));
        QCOMPARE(contents(outside + "/deep/keep2.txt"), QByteArray("keep"));

        // A link given as the root is removed as a link.
        QVERIFY(QFile::link(outside, m_home->path() + "/rootlink"));
        QVERIFY(files::removeTree(m_home->path() + "/rootlink").ok());
        QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
        QVERIFY(!QFileInfo(m_home->path() + "/rootlink").isSymLink());

        QVERIFY(files::removeTree(m_home->path() + "/never-existed").ok());
    }

    void setPermissionsRefusesLinks()
    {
        const QString file = m_home->path() + "/perm.txt";
        QVERIFY(writeFile(file, "x"));
        QVERIFY(files::setPermissions(file, 0640).ok());
        QCOMPARE(modeOf(file), 0640u);

        const QString link = m_home->path() + "/perm-link";
        QVERIFY(QFile::link(file, link));
        QVERIFY(!files::setPermissions(link, 0777).ok());
        QCOMPARE(modeOf(file), 0640u);
    }

    void deviceIdentifierSources()
    {
        const QString first = m_home->path() + "/machine-id";
        const QString second = m_home->path() + "/dbus-machine-id";
        testing::setMachineIdPathsForTesting({first, second});

        QVERIFY(writeFile(second, "0123456789abcdef0123456789abcdef\n"));
        QCOMPARE(deviceIdentifier(), QString("0123456789abcdef0123456789abcdef"));

        // systemd's placeholder before first boot is no id.
        QVERIFY(writeFile(first, "uninitialized\n"));
        QCOMPARE(deviceIdentifier(), QString("0123456789abcdef0123456789abcdef"));
        QVERIFY(writeFile(first, "fedcba9876543210fedcba9876543210"));
        QCOMPARE(deviceIdentifier(), QString("fedcba9876543210fedcba9876543210"));
    }

    void deviceIdentifierFallbackIsStable()
    {
        testing::setMachineIdPathsForTesting({m_home->path() + "/absent", m_home->path() + "/also-absent"});
        const QString id = deviceIdentifier();
        QVERIFY(!QUuid::fromString(id).isNull());
        QCOMPARE(deviceIdentifier(), id);
        QCOMPARE(contents(files::supportRoot() + "/device-identifier"), id.toLatin1());

        // A damaged file is replaced rather than sent as an id.
        QVERIFY(writeFile(files::supportRoot() + "/device-identifier", "garbage"));
        const QString replaced = deviceIdentifier();
        QVERIFY(!QUuid::fromString(replaced).isNull());
        QCOMPARE(deviceIdentifier(), replaced);
    }

    void testHomeIsolatesAndRestores()
    {
        m_home.reset();
        const QByteArray outerData = qgetenv("XDG_DATA_HOME");
        const bool outerDataSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QByteArray outerHome = qgetenv("HOME");
        QString folder;
        {
            test::TestHome home;
            folder = home.path();
            QCOMPARE(qEnvironmentVariable("HOME"), home.home());
            QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"), home.configHome());
            QCOMPARE(qEnvironmentVariable("TMPDIR"), home.tmpDir());
            QCOMPARE(modeOf(home.runtimeDir()), 0700u);
            QVERIFY(UserDefaults::standard().filePath().startsWith(home.configHome() + '/'));
            QVERIFY(UserDefaults::standard().set("quillstone.lastActiveUID", "u1").ok());
            QVERIFY(Keychain::write(Keychain::Service, "authToken", "t").ok());
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(qEnvironmentVariableIsSet("XDG_DATA_HOME"), outerDataSet);
        QCOMPARE(qgetenv("XDG_DATA_HOME"), outerData);
        QCOMPARE(qgetenv("HOME"), outerHome);

        m_home = std::make_unique<test::TestHome>();
        QVERIFY(!UserDefaults::standard().contains("quillstone.lastActiveUID"));
        QVERIFY(!Keychain::read(Keychain::Service, "authToken")->has_value());
    }

private:
    std::unique_ptr<test::TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
