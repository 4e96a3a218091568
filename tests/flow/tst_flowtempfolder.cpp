#include "flow/FlowTempFile.h"
#include "flow/FlowTempFolderStore.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace qs;
using namespace qs::FlowTempFolderFiles;

namespace {

const QString kAccount = QStringLiteral("alice");

FlowTempFile record(qint64 size, const QString &name = QStringLiteral("a.txt"))
{
    FlowTempFile f;
    f.id = QUuid::createUuid();
    f.filename = name;
    f.storedName = storedName(name);
    f.byteSize = size;
    f.addedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    return f;
}

const FlowTempFile *asFile(const FlowTempFolderAddResult &result)
{
    return std::get_if<FlowTempFile>(&result);
}

std::optional<FlowTempFolderAddError> asError(const FlowTempFolderAddResult &result)
{
    if (const auto *e = std::get_if<FlowTempFolderAddError>(&result))
        return *e;
    return std::nullopt;
}

QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class FlowTempFolderTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
        store().activateUser(kAccount);
    }
    void cleanup()
    {
        store().waitForPendingWork();
        store().deactivate();
        m_home.reset();
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::newRow("separators") << "a/b:c.txt" << "a-b-c.txt";
        QTest::newRow("trimmed") << "  notes.txt\n" << "notes.txt";
        QTest::newRow("empty") << "" << "Untitled file";
        QTest::newRow("white space") << " \t " << "Untitled file";
        QTest::newRow("lone slash") << "/" << "-";
        QTest::newRow("double dot") << "x..docx" << "x.docx";
        QTest::newRow("four dots") << "...." << ".";
        QTest::newRow("dot-dot") << ".." << "Untitled file";
    }
    void displayNames()
    {
        QFETCH(QString, name);
        QTEST(displayFilename(name), "display");
    }

    void longDisplayNameKeepsWholeCharacters()
    {
        const QString name = QString(99, QChar(0x00E9)) + QStringLiteral("\U0001F600"); // 198 + 4 bytes
        const QString display = displayFilename(name);
        QVERIFY(display.toUtf8().size() <= 180);
        QCOMPARE(display, QString(90, QChar(0x00E9)));
    }

    void storedNames_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper case") << "Brief.DOCX" << "docx";
        QTest::newRow("last extension") << "archive.tar.gz" << "gz";
        QTest::newRow("hyphen") << "notes.md-old" << "";
        QTest::newRow("13 characters") << "x.abcdefghijklm" << "";
        QTest::newRow("no dot") << "README" << "";
    }
    void storedNames()
    {
        QFETCH(QString, display);
        QFETCH(QString, extension);
        const QString name = storedName(display);
        QVERIFY(isSafeStoredName(name));
        QCOMPARE(name.size(), extension.isEmpty() ? 36 : 37 + extension.size());
        if (!extension.isEmpty())
            QVERIFY(name.endsWith(QLatin1Char('.') + extension));
        QVERIFY(name != storedName(display));
    }

    void safeStoredNames_data()
    {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("uuid") << uuid.toUpper() << true;
        QTest::newRow("lower-case uuid with extension") << uuid.toLower() + ".PdF" << true;
        QTest::newRow("slash") << uuid + "/x" << false;
        QTest::newRow("backslash") << uuid + "\\x" << false;
        QTest::newRow("lone dot") << uuid + "." << false;
        QTest::newRow("two-part extension") << uuid + ".tar.gz" << false;
        QTest::newRow("not a uuid") << "report.pdf" << false;
        QTest::newRow("over 64 bytes") << uuid + "." + QString(12, QChar(0x4E00)) << false;
        QTest::newRow("64 bytes") << uuid + "." + QString(9, QChar(0x4E00)) << true;
        QTest::newRow("dot-dot") << ".." << false;
    }
    void safeStoredNames()
    {
        QFETCH(QString, name);
        QTEST(isSafeStoredName(name), "safe");
    }

    void readingTheIndex()
    {
        const QString path = m_home->path() + QStringLiteral("/index.json");
        auto seed = [&](const QByteArray &bytes) {
            QFile::remove(path);
            return test::writeTestFile(path, bytes);
        };
        QList<FlowTempFile> items{record(10), record(20)};
        QVERIFY(writeIndex(items, path));
        QCOMPARE(readIndex(path), items);
        QCOMPARE(folderEntries(m_home->path()).filter(QStringLiteral("qs-tmp")), QStringList());

        // The same id twice keeps the first; a negative size is dropped.
        FlowTempFile twin = record(30);
        twin.id = items.at(0).id;
        FlowTempFile negative = record(40);
        QByteArray encoded = encodeIndex({items.at(0), twin, negative});
        encoded.replace("\"byte_size\":40", "\"byte_size\":-1");
        QVERIFY(seed(encoded));
        QCOMPARE(readIndex(path), QList<FlowTempFile>{items.at(0)});

        QByteArray noVersion = encodeIndex(items);
        noVersion.replace(",\"version\":1", "");
        QVERIFY(seed(noVersion));
        QCOMPARE(readIndex(path).size(), 2);

        QByteArray version2 = encodeIndex(items);
        version2.replace("\"version\":1", "\"version\":2");
        QVERIFY(seed(version2));
        QVERIFY(readIndex(path).isEmpty());

        QVERIFY(seed(encodeIndex(QList<FlowTempFile>(51, record(1)))));
        QVERIFY(readIndex(path).isEmpty());

        QVERIFY(seed("{\"items\":[{\"id\":1}],\"version\":1}"));
        QVERIFY(readIndex(path).isEmpty());

        // A link in place of the index is never read.
        const QString target = m_home->path() + QStringLiteral("/elsewhere.json");
        QVERIFY(test::writeTestFile(target, encodeIndex(items)));
        QFile::remove(path);
        QVERIFY(QFile::link(target, path));
        QVERIFY(readIndex(path).isEmpty());
    }

    // A link planted anywhere in a flow's folder stops the removal; what it
    // points at is never touched.
    void managedTreeRemoval()
    {
        const QString root = m_home->path() + QStringLiteral("/tree");
        QVERIFY(removeManagedTree(root));
        QVERIFY(test::writeTestFile(root + QStringLiteral("/files/a"), "a"));
        QVERIFY(test::writeTestFile(root + QStringLiteral("/index.json"), "{}"));
        QVERIFY(removeManagedTree(root));
        QVERIFY(!QFileInfo::exists(root));

        const QString outside = m_home->path() + QStringLiteral("/outside/keep.txt");
        QVERIFY(test::writeTestFile(outside, "keep"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/files")));
        QVERIFY(QFile::link(m_home->path() + QStringLiteral("/outside"), root + QStringLiteral("/files/link")));
        QVERIFY(!removeManagedTree(root));
        QVERIFY(QFileInfo::exists(outside));

        QString deep = m_home->path() + QStringLiteral("/deep");
        for (int i = 0; i < 9; ++i)
            deep += QStringLiteral("/d");
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(!removeManagedTree(m_home->path() + QStringLiteral("/deep")));

        QVERIFY(!removeManagedTree(outside));
        QVERIFY(QFileInfo::exists(outside));
    }

    void fileLimitsAreExact()
    {
        const QUuid flow = QUuid::createUuid();
        const QByteArray max(FlowTempFolderFiles::kMaxFileBytes, 'm');
        const FlowTempFolderAddResult accepted = store().add(max, QStringLiteral("big.bin"), flow, FlowTempFileOrigin::Imported);
        QVERIFY(asFile(accepted));
        QCOMPARE(QFileInfo(*store().fileURL(*asFile(accepted), flow)).size(), FlowTempFolderFiles::kMaxFileBytes);

        const std::optional<FlowTempFolderAddError> tooLarge =
            asError(store().add(max + 'x', QStringLiteral("bigger.bin"), flow, FlowTempFileOrigin::Imported));
        QVERIFY(tooLarge);
        QCOMPARE(tooLarge->kind, FlowTempFolderAddError::FileTooLarge);
        QCOMPARE(tooLarge->maximum, FlowTempFolderFiles::kMaxFileBytes);
        QCOMPARE(tooLarge->message(), QStringLiteral("That file is larger than 67.1 MB. The Temp Folder keeps files "
                                                     "small enough to move around during a round."));
    }

    void flowLimitsAreExact()
    {
        // Seeded indexes: the limits are checked against the listed sizes.
        const QUuid full = QUuid::createUuid();
        QVERIFY(writeIndex(QList<FlowTempFile>{record(1), record(1)} + [] {
            QList<FlowTempFile> many;
            for (int i = 0; i < 48; ++i)
                many.append(record(1));
            return many;
        }(), *store().indexURL(full)));
        const std::optional<FlowTempFolderAddError> count = asError(store().add("x", "x", full, FlowTempFileOrigin::Imported));
        QVERIFY(count);
        QCOMPARE(count->message(), QStringLiteral("This flow's Temp Folder already holds 50 files. Remove one before adding another."));
        // The size check comes first.
        QCOMPARE(asError(store().add(QByteArray(FlowTempFolderFiles::kMaxFileBytes + 1, 'x'), "x", full,
                                     FlowTempFileOrigin::Imported))->kind,
                 FlowTempFolderAddError::FileTooLarge);
        QTRY_COMPARE(store().items(full).size(), 50);
        store().remove(store().items(full).first().id, full);
        QVERIFY(asFile(store().add("x", "x", full, FlowTempFileOrigin::Imported)));

        const QUuid heavy = QUuid::createUuid();
        const qint64 mib64 = FlowTempFolderFiles::kMaxFileBytes;
        QVERIFY(writeIndex({record(mib64), record(mib64), record(mib64), record(mib64 - 10)}, *store().indexURL(heavy)));
        QVERIFY(asFile(store().add(QByteArray(10, 'x'), "ten", heavy, FlowTempFileOrigin::OnlineChat)));
        QCOMPARE(store().totalBytes(heavy), FlowTempFolderFiles::kMaxBytesPerFlow);
        const std::optional<FlowTempFolderAddError> bytes = asError(store().add("x", "x", heavy, FlowTempFileOrigin::Imported));
        QVERIFY(bytes);
        QCOMPARE(bytes->kind, FlowTempFolderAddError::FlowByteLimit);
        QCOMPARE(bytes->message(), QStringLiteral("This flow's Temp Folder is full (268.4 MB). Remove a file before adding another."));
    }

    void addToUnloadedFlowAndIndexOnDisk()
    {
        const QUuid flow = QUuid::createUuid();
        const QList<FlowTempFile> seeded{record(1), record(2), record(3)};
        QVERIFY(writeIndex(seeded, *store().indexURL(flow)));
        const FlowTempFolderAddResult added = store().add("new", QStringLiteral("a/b.txt"), flow, FlowTempFileOrigin::OfflineChat);
        QVERIFY(asFile(added));
        QCOMPARE(asFile(added)->filename, QStringLiteral("a-b.txt"));
        QCOMPARE(store().items(flow), QList<FlowTempFile>{*asFile(added)} + seeded);
        store().waitForPendingWork();
        QCOMPARE(readIndex(*store().indexURL(flow)).size(), 4);
        QCOMPARE(folderEntries(*store().flowDirectory(flow)), (QStringList{"files", "index.json"}));
    }

    // A clear queued before an add never deletes the added file, and its
    // follow-up never empties the list the add published.
    void clearThenAddKeepsTheAdd()
    {
        const QUuid flow = QUuid::createUuid();
        QVERIFY(asFile(store().add("old", "old.txt", flow, FlowTempFileOrigin::Imported)));
        store().clear(flow);
        QVERIFY(store().items(flow).isEmpty());
        const FlowTempFolderAddResult added = store().add("new", "new.txt", flow, FlowTempFileOrigin::Imported);
        QVERIFY(asFile(added));
        store().waitForPendingWork();
        QCoreApplication::processEvents();
        QCOMPARE(store().items(flow), QList<FlowTempFile>{*asFile(added)});
        QVERIFY(QFileInfo::exists(*store().fileURL(*asFile(added), flow)));
        QCOMPARE(readIndex(*store().indexURL(flow)), QList<FlowTempFile>{*asFile(added)});
    }

    // A load that read the older index never replaces a list published
    // after it started.
    void staleLoadIsDropped()
    {
        const QUuid flow = QUuid::createUuid();
        QVERIFY(writeIndex({record(1)}, *store().indexURL(flow)));
        QVERIFY(store().items(flow).isEmpty()); // starts the load
        const FlowTempFolderAddResult added = store().add("new", "new.txt", flow, FlowTempFileOrigin::Imported);
        QVERIFY(asFile(added));
        store().waitForPendingWork();
        QCoreApplication::processEvents();
        QCOMPARE(store().items(flow).size(), 2);
        QCOMPARE(store().items(flow).first(), *asFile(added));
    }

    void loadsAcrossAccountChanges()
    {
        const QUuid flow = QUuid::createUuid();
        QVERIFY(writeIndex({record(1)}, *store().indexURL(flow)));
        QSignalSpy changed(&store(), &FlowTempFolderStore::itemsChanged);
        store().loadIfNeeded(flow);
        store().deactivate();
        store().activateUser(kAccount);
        store().waitForPendingWork();
        QCoreApplication::processEvents();
        QVERIFY(!store().isLoaded(flow));

        store().loadIfNeeded(flow);
        QTRY_VERIFY(store().isLoaded(flow));
        QCOMPARE(store().items(flow).size(), 1);
    }

    void leastRecentlyUsedFlowIsUnloaded()
    {
        QList<QUuid> flows;
        for (int i = 0; i < 65; ++i) {
            flows.append(QUuid::createUuid());
            QVERIFY(asFile(store().add("x", "x", flows.last(), FlowTempFileOrigin::Imported)));
        }
        QVERIFY(!store().isLoaded(flows.first()));
        QVERIFY(store().isLoaded(flows.at(1)));
        QVERIFY(store().items(flows.first()).isEmpty());
        QTRY_COMPARE(store().items(flows.first()).size(), 1);
    }

    void clearLeavesPlantedLinkTargets()
    {
        const QUuid flow = QUuid::createUuid();
        QVERIFY(asFile(store().add("x", "x.txt", flow, FlowTempFileOrigin::Imported)));
        store().waitForPendingWork();
        const QString outside = m_home->path() + QStringLiteral("/precious.txt");
        QVERIFY(test::writeTestFile(outside, "precious"));
        QVERIFY(QFile::link(outside, *store().filesDirectory(flow) + QStringLiteral("/planted")));
        store().clear(flow);
        store().purge(flow);
        store().waitForPendingWork();
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(QFileInfo(*store().filesDirectory(flow) + QStringLiteral("/planted")).isSymLink(), true);
    }

    void importRefusesWhatIsNotAPlainFile()
    {
        const QUuid flow = QUuid::createUuid();
        const QString file = m_home->path() + QStringLiteral("/brief.docx");
        QVERIFY(test::writeTestFile(file, "brief"));
        const FlowTempFolderAddResult imported = store().importFile(file, flow, FlowTempFileOrigin::Imported);
        QVERIFY(asFile(imported));
        QCOMPARE(asFile(imported)->filename, QStringLiteral("brief.docx"));
        QCOMPARE(asFile(imported)->fileExtension(), QStringLiteral("docx"));

        const QString link = m_home->path() + QStringLiteral("/link.docx");
        QVERIFY(QFile::link(file, link));
        QCOMPARE(asError(store().importFile(link, flow, FlowTempFileOrigin::Imported))->kind, FlowTempFolderAddError::Unreadable);
        QCOMPARE(asError(store().importFile(m_home->path(), flow, FlowTempFileOrigin::Imported))->kind,
                 FlowTempFolderAddError::Unreadable);
        QCOMPARE(asError(store().importFile(m_home->path() + "/missing", flow, FlowTempFileOrigin::Imported))->kind,
                 FlowTempFolderAddError::Unreadable);

        // A sparse 70 MB file is refused by its size, without reading it.
        const QString huge = m_home->path() + QStringLiteral("/huge.bin");
        QVERIFY(test::writeTestFile(huge, "x"));
        QVERIFY(::truncate(QFile::encodeName(huge).constData(), 70'000'000) == 0);
        QCOMPARE(asError(store().importFile(huge, flow, FlowTempFileOrigin::Imported))->kind, FlowTempFolderAddError::FileTooLarge);
    }

    // Ids that a character-replacing rule would fold together keep apart.
    void accountFoldersNeverCollide()
    {
        const Result<QString> slash = FlowTempFolderStore::userBaseDirectory(QStringLiteral("team lead/1"));
        const Result<QString> underscore = FlowTempFolderStore::userBaseDirectory(QStringLiteral("team_lead_1"));
        QVERIFY(slash.ok() && underscore.ok());
        QVERIFY(*slash != *underscore);
        QVERIFY(slash->endsWith(QLatin1String("/flow_temp")));
        QVERIFY(!FlowTempFolderStore::userBaseDirectory(QString(300, u'x')).ok());
    }

    void noAccountAndWipes()
    {
        const QUuid flow = QUuid::createUuid();
        QVERIFY(asFile(store().add("x", "x", flow, FlowTempFileOrigin::Imported)));
        store().waitForPendingWork();

        // Wiping another account leaves this one's lists alone.
        const QString bobRoot = *FlowTempFolderStore::userBaseDirectory(QStringLiteral("bob"));
        QVERIFY(test::writeTestFile(bobRoot + QStringLiteral("/F/index.json")));
        std::optional<bool> wiped = test::runTask(store().wipeLocalData(QStringLiteral("bob")));
        QCOMPARE(wiped, std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(bobRoot));
        QVERIFY(store().isLoaded(flow));
        QCOMPARE(test::runTask(store().wipeLocalData(QStringLiteral("carol"))), std::optional<bool>(true));

        const QString root = *store().baseDirectory();
        wiped = test::runTask(store().wipeLocalData(kAccount));
        QCOMPARE(wiped, std::optional<bool>(true));
        QVERIFY(!store().isLoaded(flow));
        QVERIFY(!QFileInfo::exists(root));

        store().deactivate();
        QCOMPARE(asError(store().add("x", "x", flow, FlowTempFileOrigin::Imported))->kind, FlowTempFolderAddError::NoAccount);
        QVERIFY(!store().fileURL(record(1), flow));
        QVERIFY(store().items(flow).isEmpty());
    }

private:
    static FlowTempFolderStore &store() { return FlowTempFolderStore::shared(); }
    std::unique_ptr<test::TestHome> m_home;
};

QTEST_GUILESS_MAIN(FlowTempFolderTest)
#include "tst_flowtempfolder.moc"
