// Removal of a deleted account's files: bounded, never through a symbolic
// link, and verified afterwards.

#include "core/AuthManager.h"
#include "core/DeletedAccountFileRemoval.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

using namespace qs;

class TestDeletedFileRemoval : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pathsOfAnAccountAndNothingElse();
    void removesEveryPathFilesAndFoldersAlike();
    void nothingToRemoveIsSuccess();
    void invalidIdentifiersTouchNothing_data();
    void invalidIdentifiersTouchNothing();
    void symbolicLinksStopTheRemoval_data();
    void symbolicLinksStopTheRemoval();
    void danglingLinkAtAPathCountsAsAbsent();
    void specialFilesStopTheRemoval();
    void depthBoundStopsTheRemoval();
    void entryBudgetSpansAllPathsAndLaterCallsContinue();

private:
    std::unique_ptr<test::TestHome> m_home;
    QString m_key;
    QStringList m_paths;
};

namespace {
const QString kUID = QStringLiteral("user.a/b");

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

void TestDeletedFileRemoval::init()
{
    m_home = std::make_unique<test::TestHome>();
    m_key = LocalCacheManager::accountDirectoryComponent(kUID);
    m_paths = DeletedAccountFileRemoval::artifactPaths(kUID);
}

void TestDeletedFileRemoval::cleanup()
{
    m_home.reset();
}

void TestDeletedFileRemoval::pathsOfAnAccountAndNothingElse()
{
    const QString root = files::supportRoot();
    const QString temp = *files::privateTempDir();
    // "/" and "." in an id never reach a path: every store uses the same
    // collision-free folder name.
    QCOMPARE(m_key, QStringLiteral("dXNlci5hL2I"));
    const QStringList expected = {
        root + "/accounts/" + m_key,
        root + "/AIChats/" + m_key + ".json",
        root + "/CardCutterHistory/" + m_key,
        root + "/users/" + m_key + "/case_library",
        root + "/users/" + m_key + "/realtime_journals",
        root + "/PersonalCalendars/" + m_key + ".json",
        root + "/Messages/" + m_key + ".json",
        temp + "/Quillstone-Messages/" + m_key,
        temp + "/Quillstone-Messages-Thumbs/" + m_key,
    };
    QCOMPARE(m_paths, expected);
}

void TestDeletedFileRemoval::removesEveryPathFilesAndFoldersAlike()
{
    const QString root = files::supportRoot();
    const QString otherKey = LocalCacheManager::accountDirectoryComponent(QStringLiteral("other"));
    writeFile(m_paths[0] + "/flow_cache/flows/A.json");
    writeFile(m_paths[0] + "/custom_templates.json");
    writeFile(m_paths[1]);
    writeFile(m_paths[2] + "/deep/er/card.json");
    QDir().mkpath(m_paths[2] + "/empty/folders/only");
    writeFile(m_paths[3] + "/.hidden");
    writeFile(m_paths[4] + "/journal.bin");
    // A folder where a file is expected, and a file where a folder is.
    writeFile(m_paths[5] + "/inside");
    writeFile(m_paths[7]);
    writeFile(m_paths[8] + "/thumb.png");
    // Another account's data beside it stays.
    writeFile(root + "/accounts/" + otherKey + "/flow_cache/flows/B.json");
    writeFile(root + "/AIChats/" + otherKey + ".json");

    QVERIFY(QCoro::waitFor(AuthManager::removeDeletedAccountFileArtifacts(kUID)));
    for (const QString &path : m_paths)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo::exists(root + "/accounts/" + otherKey + "/flow_cache/flows/B.json"));
    QVERIFY(QFileInfo::exists(root + "/AIChats/" + otherKey + ".json"));
    QVERIFY(QFileInfo(root + "/users").isDir());
}

void TestDeletedFileRemoval::nothingToRemoveIsSuccess()
{
    QVERIFY(QCoro::waitFor(AuthManager::removeDeletedAccountFileArtifacts(kUID)));
    // An id whose folder name no file system holds cannot have any files.
    QVERIFY(QCoro::waitFor(AuthManager::removeDeletedAccountFileArtifacts(QString(300, QLatin1Char('z')))));
}

void TestDeletedFileRemoval::invalidIdentifiersTouchNothing_data()
{
    QTest::addColumn<QString>("uid");
    QTest::newRow("empty") << QString();
    QTest::newRow("513 bytes") << QString(171, QChar(0x20AC));
}

void TestDeletedFileRemoval::invalidIdentifiersTouchNothing()
{
    QFETCH(QString, uid);
    const QString key = LocalCacheManager::accountDirectoryComponent(uid);
    const QString file = files::supportRoot() + "/AIChats/" + key + ".json";
    writeFile(file);
    QVERIFY(!QCoro::waitFor(AuthManager::removeDeletedAccountFileArtifacts(uid)));
    QVERIFY(QFileInfo::exists(file));
}

void TestDeletedFileRemoval::symbolicLinksStopTheRemoval_data()
{
    QTest::addColumn<bool>("atThePath");
    QTest::newRow("link at a path") << true;
    QTest::newRow("link inside a folder") << false;
}

void TestDeletedFileRemoval::symbolicLinksStopTheRemoval()
{
    QFETCH(bool, atThePath);
    // The link points at data that is not the account's; it must survive.
    const QString outside = m_home->path() + "/outside";
    writeFile(outside + "/precious.txt");
    writeFile(m_paths[0] + "/flow_cache/a.json");
    if (atThePath) {
        QDir().mkpath(QFileInfo(m_paths[2]).absolutePath());
        QVERIFY(QFile::link(outside, m_paths[2]));
    } else {
        QDir().mkpath(m_paths[2]);
        QVERIFY(QFile::link(outside, m_paths[2] + "/link"));
    }
    writeFile(m_paths[6]);

    QTest::ignoreMessage(QtWarningMsg,
                         "❌ Deleted-account file cleanup incomplete; marker retained: NSCocoaErrorDomain error 257");
    QVERIFY(!QCoro::waitFor(AuthManager::removeDeletedAccountFileArtifacts(kUID)));
    QVERIFY(QFileInfo::exists(outside + "/precious.txt"));
    QVERIFY(QFileInfo(atThePath ? m_paths[2] : m_paths[2] + "/link").isSymLink());
    QVERIFY(!QFileInfo::exists(m_paths[0]));  // before the link: removed
    QVERIFY(QFileInfo::exists(m_paths[6]));   // after it: not touched
}

void TestDeletedFileRemoval::danglingLinkAtAPathCountsAsAbsent()
{
    QDir().mkpath(QFileInfo(m_paths[1]).absolutePath());
    QVERIFY(QFile::link(m_home->path() + "/nowhere", m_paths[1]));
    writeFile(m_paths[6]);
    QVERIFY(QCoro::waitFor(AuthManager::removeDeletedAccountFileArtifacts(kUID)));
    QVERIFY(QFileInfo(m_paths[1]).isSymLink());
    QVERIFY(!QFileInfo::exists(m_paths[6]));
}

void TestDeletedFileRemoval::specialFilesStopTheRemoval()
{
    QDir().mkpath(m_paths[0]);
    QVERIFY(::mkfifo(QFile::encodeName(m_paths[0] + "/pipe").constData(), 0600) == 0);
    const Status st = DeletedAccountFileRemoval::removeAll(m_paths);
    QVERIFY(!st);
    QCOMPARE(st.error().code, int(DeletedAccountFileRemoval::CorruptFile));
    QVERIFY(QFileInfo::exists(m_paths[0] + "/pipe"));
}

void TestDeletedFileRemoval::depthBoundStopsTheRemoval()
{
    QString deep = m_paths[3];
    for (int level = 1; level <= 32; ++level)
        deep += QStringLiteral("/d");
    writeFile(deep + "/at33.txt");
    Status st = DeletedAccountFileRemoval::removeAll(m_paths);
    QVERIFY(!st);
    QCOMPARE(st.error().code, int(DeletedAccountFileRemoval::TooLarge));
    QVERIFY(QFileInfo::exists(deep + "/at33.txt"));

    // 32 levels are within bounds.
    QVERIFY(QFile::remove(deep + "/at33.txt"));
    QVERIFY(DeletedAccountFileRemoval::removeAll(m_paths).ok());
    QVERIFY(!QFileInfo::exists(m_paths[3]));
}

void TestDeletedFileRemoval::entryBudgetSpansAllPathsAndLaterCallsContinue()
{
    // Six entries in the first path, six in the third; a budget of 10 runs
    // out in the third path.
    for (int i = 0; i < 6; ++i) {
        writeFile(m_paths[0] + QStringLiteral("/f%1").arg(i));
        writeFile(m_paths[2] + QStringLiteral("/g%1").arg(i));
    }
    const DeletedAccountFileRemoval::Limits limits{10, 32};
    Status st = DeletedAccountFileRemoval::removeAll(m_paths, limits);
    QVERIFY(!st);
    QCOMPARE(st.error().code, int(DeletedAccountFileRemoval::TooLarge));
    QVERIFY(!QFileInfo::exists(m_paths[0]));
    QCOMPARE(QDir(m_paths[2]).entryList(QDir::Files).size(), 2);
    // The next call finishes what is left.
    QVERIFY(DeletedAccountFileRemoval::removeAll(m_paths, limits).ok());
    QVERIFY(!QFileInfo::exists(m_paths[2]));
}

QTEST_GUILESS_MAIN(TestDeletedFileRemoval)
#include "tst_deletedfileremoval.moc"
