#include "core/StaleDownloadCleanup.h"
#include "platform/Files.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cleanup = qs::BoundedClientIO::staleCleanup;

namespace {

// Sets the modification time of `path` itself (a link's own time for a link).
void age(const QString &path, double hours)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(hours * 3600);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

void makeFile(const QString &path, double hours, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    age(path, hours);
}

// A file of `size` bytes that occupies no disk space.
void makeSparseFile(const QString &path, qint64 size, double hours)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(size));
    f.close();
    age(path, hours);
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString tempDir()
{
    const auto dir = qs::files::privateTempDir();
    return dir ? *dir : QString();
}

int countEntries(const QString &dir, const QString &prefix)
{
    return QDir(dir).entryList({prefix + "*"}, QDir::Files | QDir::Hidden | QDir::System).size();
}

} // namespace

class TestStaleDownloads : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing else in this program has touched the trigger yet.
    void scheduledOncePerProcess();
    void leftoverRules_data();
    void leftoverRules();
    void removalsPerPassAreBounded();
    void examinedEntriesAreBounded();
    void byteBudgetStopsBeforeCrossing();
    void ownedContainersPruneFilesThenEmptyFolders();
    void linksAreNeverFollowed();
};

void TestStaleDownloads::scheduledOncePerProcess()
{
    qs::test::TestHome home;
    const QString stale = tempDir() + "/CFNetworkDownload_first.tmp";
    makeFile(stale, 7);
    qs::BoundedClientIO::scheduleStaleDownloadCleanup();
    QVERIFY(qs::test::waitUntil([&] { return !exists(stale); }));

    const QString second = tempDir() + "/CFNetworkDownload_second.tmp";
    makeFile(second, 7);
    qs::BoundedClientIO::scheduleStaleDownloadCleanup();
    QThread::msleep(300);
    QVERIFY(exists(second));
}

// kind: "file", "dir" (with a file inside) or "link" (to a stale file elsewhere).
void TestStaleDownloads::leftoverRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("hours");
    QTest::addColumn<bool>("removed");

    QTest::newRow("system download, 7 h") << "CFNetworkDownload_a1.tmp" << "file" << 7.0 << true;
    QTest::newRow("system download, 5 h") << "CFNetworkDownload_a1.tmp" << "file" << 5.0 << false;
    QTest::newRow("system download as folder") << "CFNetworkDownload_a1.tmp" << "dir" << 7.0 << false;
    QTest::newRow("system download, other suffix") << "CFNetworkDownload_a1.dat" << "file" << 7.0 << false;
    QTest::newRow("leftover-named link") << "CFNetworkDownload_a1.tmp" << "link" << 7.0 << false;
    QTest::newRow("docx folder") << "qs-docx-1234" << "dir" << 7.0 << true;
    QTest::newRow("docx folder, new") << "qs-docx-1234" << "dir" << 1.0 << false;
    QTest::newRow("docx file") << "qs-docx-1234.docx" << "file" << 7.0 << true;
    QTest::newRow("docx prefix, text file") << "qs-docx-1234.txt" << "file" << 7.0 << false;
    QTest::newRow("pages source") << "qs-pages-src-9.pages" << "file" << 7.0 << true;
    QTest::newRow("pages output") << "qs-pages-9.docx" << "file" << 7.0 << true;
    QTest::newRow("pages, other suffix") << "qs-pages-9.txt" << "file" << 7.0 << false;
    QTest::newRow("AI upload body") << "quillstone-ai-upload-77.multipart" << "file" << 7.0 << true;
    QTest::newRow("bounded download") << "QuillstoneBoundedDownload_x.tmp" << "file" << 7.0 << true;
    QTest::newRow("bounded download, other suffix") << "QuillstoneBoundedDownload_x.part" << "file" << 7.0 << false;
    QTest::newRow("case matters") << "cfnetworkdownload_a1.tmp" << "file" << 7.0 << false;
    QTest::newRow("name over 160 characters")
        << "CFNetworkDownload_" + QString(160 - 22 + 1, 'n') + ".tmp" << "file" << 7.0 << false;
    QTest::newRow("name of 160 characters") << "CFNetworkDownload_" + QString(160 - 22, 'n') + ".tmp" << "file" << 7.0
                                            << true;
    QTest::newRow("unrelated") << "notes.tmp" << "file" << 7.0 << false;
}

void TestStaleDownloads::leftoverRules()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(double, hours);
    QFETCH(bool, removed);

    qs::test::TestHome home;
    const QString dir = tempDir();
    QVERIFY(!dir.isEmpty());
    const QString path = dir + "/" + name;
    QString outside;
    if (kind == "file") {
        makeFile(path, hours);
    } else if (kind == "dir") {
        makeFile(path + "/inner/word.xml", hours);
        age(path + "/inner", hours);
        age(path, hours);
    } else {
        outside = home.path() + "/elsewhere.tmp";
        makeFile(outside, hours);
        QVERIFY(QFile::link(outside, path));
        age(path, hours);
    }

    cleanup::pruneStaleCFNetworkDownloads();

    QCOMPARE(!exists(path), removed);
    if (!outside.isEmpty())
        QVERIFY(exists(outside));
}

void TestStaleDownloads::removalsPerPassAreBounded()
{
    qs::test::TestHome home;
    const QString dir = tempDir();
    for (int i = 0; i < 600; ++i)
        makeFile(dir + QString("/QuillstoneBoundedDownload_%1.tmp").arg(i), 7);
    cleanup::pruneStaleCFNetworkDownloads();
    QCOMPARE(countEntries(dir, "QuillstoneBoundedDownload_"), 600 - 512);
    // The rest wait for the next launch.
    cleanup::pruneStaleCFNetworkDownloads();
    QCOMPARE(countEntries(dir, "QuillstoneBoundedDownload_"), 0);
}

void TestStaleDownloads::examinedEntriesAreBounded()
{
    qs::test::TestHome home;
    const QString dir = tempDir();
    // Leftovers before and after a crowd of unrelated files: whatever order
    // the file system lists them in, the pass stops after 4,096 entries and
    // cannot reach them all.
    for (int i = 0; i < 50; ++i)
        makeFile(dir + QString("/CFNetworkDownload_early%1.tmp").arg(i), 7);
    for (int i = 0; i < 8000; ++i)
        makeFile(dir + QString("/unrelated-%1").arg(i), 7);
    for (int i = 0; i < 50; ++i)
        makeFile(dir + QString("/CFNetworkDownload_late%1.tmp").arg(i), 7);
    cleanup::pruneStaleCFNetworkDownloads();
    const int left = countEntries(dir, "CFNetworkDownload_");
    QVERIFY2(left > 0 && left < 100, qPrintable(QString::number(left)));
    QCOMPARE(countEntries(dir, "unrelated-"), 8000);
}

void TestStaleDownloads::byteBudgetStopsBeforeCrossing()
{
    qs::test::TestHome home;
    const QString dir = tempDir();
    makeSparseFile(dir + "/QuillstoneBoundedDownload_a.tmp", 300ll << 20, 7);
    makeSparseFile(dir + "/QuillstoneBoundedDownload_b.tmp", 300ll << 20, 7);
    const QString owned = dir + "/Quillstone-Messages-Uploads/old.bin";
    makeFile(owned, 7);

    cleanup::pruneStaleCFNetworkDownloads();

    QCOMPARE(countEntries(dir, "QuillstoneBoundedDownload_"), 1);
    QVERIFY(!exists(owned));
}

void TestStaleDownloads::ownedContainersPruneFilesThenEmptyFolders()
{
    qs::test::TestHome home;
    const QString container = tempDir() + "/Quillstone-TeamPrep-Preview";
    makeFile(container + "/a/b/c/deep-stale.pdf", 7);
    makeFile(container + "/keep/fresh.pdf", 1);
    makeFile(container + "/top-stale.png", 8);
    QVERIFY(QDir().mkpath(container + "/new-empty/inner"));

    cleanup::pruneStaleOwnedContainer(container, QDateTime::currentDateTimeUtc().addSecs(-cleanup::kMaxAgeSeconds));

    QVERIFY(!exists(container + "/a/b/c/deep-stale.pdf"));
    QVERIFY(!exists(container + "/top-stale.png"));
    QVERIFY(!exists(container + "/a"));
    QVERIFY(!exists(container + "/new-empty"));
    QVERIFY(exists(container + "/keep/fresh.pdf"));
    QVERIFY(exists(container));

    // A missing container is skipped without complaint.
    cleanup::pruneStaleOwnedContainer(tempDir() + "/Quillstone-Messages-Thumbs",
                                      QDateTime::currentDateTimeUtc());
    QVERIFY(!exists(tempDir() + "/Quillstone-Messages-Thumbs"));
}

void TestStaleDownloads::linksAreNeverFollowed()
{
    qs::test::TestHome home;
    const QString dir = tempDir();
    const QString outside = home.path() + "/outside";
    makeFile(outside + "/CFNetworkDownload_victim.tmp", 9);
    makeFile(outside + "/victim.bin", 9);

    // A link inside an owned container, and an owned container that is itself a link.
    const QString uploads = dir + "/Quillstone-Messages-Uploads";
    QVERIFY(QDir().mkpath(uploads));
    QVERIFY(QFile::link(outside, uploads + "/escape"));
    QVERIFY(QFile::link(outside, dir + "/Quillstone-Messages-Thumbs"));
    // A folder link named like a docx leftover.
    QVERIFY(QFile::link(outside, dir + "/qs-docx-link"));
    age(uploads + "/escape", 9);
    age(dir + "/qs-docx-link", 9);

    cleanup::pruneStaleCFNetworkDownloads();

    QVERIFY(exists(outside + "/CFNetworkDownload_victim.tmp"));
    QVERIFY(exists(outside + "/victim.bin"));
    QVERIFY(exists(uploads + "/escape"));
    QVERIFY(exists(dir + "/Quillstone-Messages-Thumbs"));
    QVERIFY(exists(dir + "/qs-docx-link"));
}

QTEST_GUILESS_MAIN(TestStaleDownloads)
#include "tst_staledownloads.moc"
