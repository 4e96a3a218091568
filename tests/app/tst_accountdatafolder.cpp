// Every per-account store follows one rule for its data folder: a missing
// support folder is created, and one that cannot be made fails the store
// clearly; no store keeps account data somewhere else instead.

#include "core/LocalCacheManager.h"
#include "formats/CustomTemplateStore.h"
#include "library/CaseLibraryStore.h"
#include "platform/Files.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

using namespace qs;

namespace {

CustomFlowTemplate sampleTemplate()
{
    CustomFlowTemplate t;
    t.id = QUuid::createUuid();
    t.name = QStringLiteral("Parli");
    t.columns = {QStringLiteral("PMC"), QStringLiteral("LOC")};
    t.dateCreated = QDateTime::currentDateTimeUtc();
    t.lastModified = t.dateCreated;
    return t;
}

// Activates the store for `uid` and stores something where it can; whether
// the activation (and the save, where the store has one) succeeded.
using StoreUse = std::function<bool(const QString &uid)>;

bool useFlowCache(const QString &uid)
{
    LocalCacheManager cache;
    if (!QCoro::waitFor(cache.activateUser(uid, std::nullopt)))
        return false;
    SavedFlow flow;
    flow.name = QStringLiteral("Round 1");
    flow.owner = uid;
    flow.ownerId = uid;
    flow.accessType = QStringLiteral("owned");
    flow.flowData = {{QStringLiteral("A")}};
    flow.dateCreated = QDateTime::currentDateTimeUtc();
    flow.lastModified = flow.dateCreated;
    return QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, uid, false)).has_value();
}

bool useCustomTemplates(const QString &uid)
{
    CustomTemplateStore &store = CustomTemplateStore::shared();
    store.activateUser(uid, std::nullopt);
    store.upsert(sampleTemplate());
    auto accounts = LocalCacheManager::accountsDirectory();
    if (!accounts)
        return false;
    auto file = CustomTemplateStore::templateURL(*accounts, uid);
    return file && QFile::exists(*file);
}

bool useCaseLibrary(const QString &uid)
{
    return QCoro::waitFor(CaseLibraryStore::shared().activateUser(uid, std::nullopt));
}

// Files anywhere below `root` (the test home, temporary folders included).
QStringList filesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

} // namespace

Q_DECLARE_METATYPE(StoreUse)

class TestAccountDataFolder : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<test::TestHome>(); }
    void cleanup() { m_home.reset(); }

    void storesShareOneFolderRule_data()
    {
        QTest::addColumn<StoreUse>("use");
        QTest::addColumn<QString>("storedName"); // a file the store leaves once it works
        QTest::newRow("flow cache") << StoreUse(useFlowCache) << QStringLiteral("cache_metadata.json");
        QTest::newRow("custom templates") << StoreUse(useCustomTemplates) << QStringLiteral("custom_templates.json");
        QTest::newRow("case library") << StoreUse(useCaseLibrary) << QString();
    }

    // The data home does not exist yet: the store creates it and works.
    void storesShareOneFolderRule()
    {
        QFETCH(StoreUse, use);
        QFETCH(QString, storedName);
        QVERIFY(QDir(m_home->dataHome()).removeRecursively());
        QVERIFY(use(QStringLiteral("alice")));
        QVERIFY(QFileInfo(m_home->dataHome() + QStringLiteral("/Quillstone")).isDir());
        if (!storedName.isEmpty()) {
            const QStringList stored = filesBelow(m_home->dataHome()).filter(storedName);
            QCOMPARE(stored.size(), 1);
        }
    }

    void unusableDataFolderFailsTheStore_data() { storesShareOneFolderRule_data(); }

    // A file stands where the data home should be, so no folder can be made
    // there: the store fails, and no account data lands anywhere else.
    void unusableDataFolderFailsTheStore()
    {
        QFETCH(StoreUse, use);
        QFETCH(QString, storedName);
        Q_UNUSED(storedName);
        QVERIFY(QDir(m_home->dataHome()).removeRecursively());
        QFile blocker(m_home->dataHome());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QStringList before = filesBelow(m_home->path());

        // The failure names its cause, not some later step it broke.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("The application support folder “.*” could not be created")));
        QVERIFY(!use(QStringLiteral("alice")));
        QCOMPARE(filesBelow(m_home->path()), before);
    }

private:
    std::unique_ptr<test::TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestAccountDataFolder)
#include "tst_accountdatafolder.moc"
