// Per-account custom templates: the account switch loads the account's own
// file, edits are saved there, the shared file of older versions moves into
// its owner's account, and the account wipe removes only that account's file.

#include "core/LocalCacheManager.h"
#include "formats/CustomTemplateStore.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qs;

Q_DECLARE_METATYPE(qs::CustomFlowTemplate)

namespace {

// Collects console lines for the duration of one test.
class MessageLog {
public:
    MessageLog() { s_lines.clear(); s_previous = qInstallMessageHandler(&MessageLog::handle); }
    ~MessageLog() { qInstallMessageHandler(s_previous); }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : s_lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

const QDateTime kBase = QDateTime(QDate(2025, 1, 31), QTime(18, 0, 0), Qt::UTC);

CustomFlowTemplate make(const QString &name, int minutesAfterBase, QUuid id = QUuid::createUuid())
{
    CustomFlowTemplate t;
    t.id = id;
    t.name = name;
    t.columns = {QStringLiteral("1AC"), QStringLiteral("1NC")};
    t.dateCreated = kBase;
    t.lastModified = kBase.addSecs(minutesAfterBase * 60);
    return t;
}

QStringList namesOf(const QList<CustomFlowTemplate> &templates)
{
    QStringList names;
    for (const CustomFlowTemplate &t : templates)
        names.append(t.name);
    return names;
}

QString fileOf(const QString &uid)
{
    return *CustomTemplateStore::templateURL(*LocalCacheManager::accountsDirectory(), uid);
}

QString legacyFile() { return files::supportRoot() + QStringLiteral("/custom_templates.json"); }

// Copies of an unreadable file kept beside the account file.
QStringList setAsideCopies(const QString &uid)
{
    const QFileInfo file(fileOf(uid));
    return QDir(file.absolutePath()).entryList({file.fileName() + QStringLiteral(".unreadable-*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray bytesOf(const QString &path)
{
    return files::readBounded(path, 4 << 20).valueOr(QByteArray());
}

// A template file this version cannot read: dates with fractional seconds.
const QByteArray kFractionalDatesFile =
    R"([{"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"From a newer version","columns":["1AC"],)"
    R"("dateCreated":"2025-01-31T18:05:09.250Z","lastModified":"2025-01-31T18:05:09.250Z"}])";

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void writeTemplates(const QString &path, const QList<CustomFlowTemplate> &templates)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(CustomFlowTemplateFile::write(path, templates));
}

QList<CustomFlowTemplate> readTemplates(const QString &path)
{
    auto read = CustomFlowTemplateFile::read(path);
    return read ? *read : QList<CustomFlowTemplate>();
}

} // namespace

class TestCustomTemplateStore : public QObject {
    Q_OBJECT

private slots:
    // Must stay first: it is the only test that sees the store being created.
    void creationServesTheLastActiveAccountAndAdoptsTheLegacyFile();
    void switchLoadsTheAccountsOwnFile();
    void blankAccountIdChangesNothing();
    void unreadableFileLeavesTheListEmpty_data();
    void unreadableFileLeavesTheListEmpty();
    void unreadableFileIsSetAsideBeforeASaveReplacesIt_data();
    void unreadableFileIsSetAsideBeforeASaveReplacesIt();
    void loadSanitizesAndKeepsTheFirst256();
    void upsertAndDeleteAreSaved();
    void upsertBeyond256DropsTheOldest();
    void oversizedSaveKeepsTheOldFile();
    void legacyMerge_data();
    void legacyMerge();
    void oversizedLegacyFileStaysForTheNextTry();
    void legacyMergeSetsAsideAnUnreadableAccountFile();
    void wipeRemovesOnlyThatAccountsFile();
    void wipeOfTheActiveAccountIsNotWrittenBack_data();
    void wipeOfTheActiveAccountIsNotWrittenBack();
    void wipeRefusesWhatIsNotARegularFile();
};

void TestCustomTemplateStore::creationServesTheLastActiveAccountAndAdoptsTheLegacyFile()
{
    // GIVEN a previous run that left carol active and the shared legacy file
    test::TestHome home;
    QVERIFY(UserDefaults::standard().set(QStringLiteral("quillstone.lastActiveUID"), QStringLiteral("carol")));
    writeTemplates(legacyFile(), {make("Old PF", 0)});
    MessageLog log;
    // WHEN the store is first used
    auto &store = CustomTemplateStore::shared();
    // THEN it serves carol, with the legacy template moved into her file
    QCOMPARE(store.activeUserID(), std::optional<QString>("carol"));
    QCOMPARE(namesOf(store.templates()), QStringList{"Old PF"});
    QVERIFY(!QFileInfo::exists(legacyFile()));
    QCOMPARE(namesOf(readTemplates(fileOf("carol"))), QStringList{"Old PF"});
    QCOMPARE(log.count("📦 Migrated legacy custom templates into their owning account"), 1);
}

void TestCustomTemplateStore::switchLoadsTheAccountsOwnFile()
{
    test::TestHome home;
    writeTemplates(fileOf("alice"), {make("Alice LD", 0)});
    writeTemplates(fileOf("Alice"), {make("Other Alice", 0)});
    QVERIFY(fileOf("alice") != fileOf("Alice"));
    auto &store = CustomTemplateStore::shared();
    QSignalSpy changed(&store, &CustomTemplateStore::templatesChanged);

    store.activateUser(QStringLiteral(" alice "), std::nullopt);
    QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
    QCOMPARE(namesOf(store.templates()), QStringList{"Alice LD"});
    QCOMPARE(changed.count(), 1);

    store.activateUser(QStringLiteral("Alice"), std::nullopt);
    QCOMPARE(namesOf(store.templates()), QStringList{"Other Alice"});

    store.activateUser(QStringLiteral("bob"), QStringLiteral("alice"));
    QVERIFY(store.templates().isEmpty());
    QVERIFY(QFileInfo(QFileInfo(fileOf("bob")).absolutePath()).isDir());
}

void TestCustomTemplateStore::blankAccountIdChangesNothing()
{
    test::TestHome home;
    writeTemplates(fileOf("alice"), {make("Alice LD", 0)});
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    QSignalSpy changed(&store, &CustomTemplateStore::templatesChanged);
    store.activateUser(QStringLiteral(" \n\t"), std::nullopt);
    QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
    QCOMPARE(namesOf(store.templates()), QStringList{"Alice LD"});
    QCOMPARE(changed.count(), 0);
}

void TestCustomTemplateStore::unreadableFileLeavesTheListEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("decodeMessages");
    const QByteArray entry = R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"PF","columns":["1AC"],)"
                             R"("dateCreated":"2025-01-31T18:05:09.250Z","lastModified":"2025-01-31T18:05:09.250Z"})";
    QTest::newRow("fractional-second dates") << "[" + entry + "]" << 1;
    QTest::newRow("not a list") << QByteArray(R"({"templates":[]})") << 1;
    QTest::newRow("entry without lastModified") << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"PF","columns":[],"dateCreated":"2025-01-31T18:05:09Z"}])") << 1;
    // Refused before decoding, silently.
    QTest::newRow("over 2 MiB") << QByteArray(2097153, ' ') << 0;
}

void TestCustomTemplateStore::unreadableFileLeavesTheListEmpty()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, decodeMessages);
    test::TestHome home;
    writeTemplates(fileOf("alice"), {make("Alice LD", 0)});
    writeBytes(fileOf("bob"), bytes);
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    MessageLog log;
    store.activateUser(QStringLiteral("bob"), std::nullopt);
    QVERIFY(store.templates().isEmpty());
    QCOMPARE(log.count("❌ Failed to decode custom templates: "), decodeMessages);
    QCOMPARE(QFileInfo(fileOf("bob")).size(), bytes.size()); // left untouched
}

void TestCustomTemplateStore::unreadableFileIsSetAsideBeforeASaveReplacesIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("byUpsert"); // else by a delete
    QTest::newRow("fractional-second dates, then an upsert") << kFractionalDatesFile << true;
    QTest::newRow("over 2 MiB, then a delete") << QByteArray(2097153, ' ') << false;
}

void TestCustomTemplateStore::unreadableFileIsSetAsideBeforeASaveReplacesIt()
{
    // GIVEN an account file that cannot be read, so the list is empty
    QFETCH(QByteArray, bytes);
    QFETCH(bool, byUpsert);
    test::TestHome home;
    writeBytes(fileOf("bob"), bytes);
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("bob"), std::nullopt);
    QVERIFY(store.templates().isEmpty());
    QVERIFY(setAsideCopies("bob").isEmpty());

    // WHEN the next edit saves the list in its place
    MessageLog log;
    if (byUpsert)
        store.upsert(make("New", 0));
    else
        store.deleteTemplate(QUuid::createUuid());

    // THEN the unreadable content survives beside the new file
    QCOMPARE(namesOf(readTemplates(fileOf("bob"))), byUpsert ? QStringList{"New"} : QStringList{});
    const QStringList copies = setAsideCopies("bob");
    QCOMPARE(copies.size(), 1);
    QCOMPARE(bytesOf(QFileInfo(fileOf("bob")).absolutePath() + "/" + copies.first()), bytes);
    QCOMPARE(log.count("⚠️ Set aside an unreadable custom template file: "), 1);
    QCOMPARE(log.count("❌ Failed to save custom templates: "), 0);

    // A readable file is simply replaced by later saves.
    store.upsert(make("Newer", 1));
    QCOMPARE(setAsideCopies("bob").size(), 1);

    // The account wipe takes the kept copy along.
    QVERIFY(QCoro::waitFor(store.wipeLocalData(QStringLiteral("bob"))));
    QVERIFY(!QFileInfo::exists(fileOf("bob")));
    QVERIFY(setAsideCopies("bob").isEmpty());
}

void TestCustomTemplateStore::loadSanitizesAndKeepsTheFirst256()
{
    test::TestHome home;
    QList<CustomFlowTemplate> many;
    for (int i = 0; i < 300; ++i)
        many.append(make(QString::number(i), i));
    many[0].name = QString(100, QLatin1Char('n'));
    many[0].durations = QList<qint64>{10, 5000, 60};
    // The file layer keeps 256 itself, so the oversized list is written raw.
    boost::json::array array;
    for (const CustomFlowTemplate &t : many)
        array.push_back(*t.toJson());
    writeBytes(fileOf("alice"), QByteArray::fromStdString(boost::json::serialize(array)));

    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    QCOMPARE(store.templates().size(), 256);
    QCOMPARE(store.templates().last().name, QStringLiteral("255"));
    QCOMPARE(store.templates().first().name.size(), 80);
    QCOMPARE(store.templates().first().durations, (QList<qint64>{15, 3600}));
}

void TestCustomTemplateStore::upsertAndDeleteAreSaved()
{
    test::TestHome home;
    const QUuid twice = QUuid::createUuid();
    writeTemplates(fileOf("alice"), {make("A", 3), make("Twice", 2, twice), make("B", 1), make("Twice again", 0, twice)});
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);

    // A new id goes first.
    const CustomFlowTemplate fresh = make("Fresh", -100);
    store.upsert(fresh);
    QCOMPARE(namesOf(store.templates()), (QStringList{"Fresh", "A", "Twice", "B", "Twice again"}));
    QVERIFY(store.templateWithId(fresh.id)->lastModified > kBase.addDays(1));

    // An existing id replaces its first entry in place, stamped now and sanitized.
    CustomFlowTemplate renamed = make(QString(90, QLatin1Char('r')), -100, twice);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    store.upsert(renamed);
    QCOMPARE(store.templates().at(2).name, QString(80, QLatin1Char('r')));
    QVERIFY(store.templates().at(2).lastModified >= before.addSecs(-1));
    QCOMPARE(store.templates().at(4).name, QStringLiteral("Twice again"));
    QCOMPARE(store.templateWithId(twice)->name, QString(80, QLatin1Char('r')));

    // Deleting removes every entry with the id.
    store.deleteTemplate(twice);
    QCOMPARE(namesOf(store.templates()), (QStringList{"Fresh", "A", "B"}));
    QVERIFY(!store.templateWithId(twice));

    // What the next activation finds is what was left in memory.
    store.activateUser(QStringLiteral("bob"), std::nullopt);
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    QCOMPARE(namesOf(store.templates()), (QStringList{"Fresh", "A", "B"}));
}

void TestCustomTemplateStore::upsertBeyond256DropsTheOldest()
{
    test::TestHome home;
    QList<CustomFlowTemplate> full;
    for (int i = 0; i < 256; ++i)
        full.append(make(QString::number(i), (i * 37) % 256)); // times scattered over the list
    writeTemplates(fileOf("alice"), full);
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);

    store.upsert(make("New", 0));
    QCOMPARE(store.templates().size(), 256);
    QCOMPARE(store.templates().first().name, QStringLiteral("New"));
    QVERIFY(!namesOf(store.templates()).contains("0")); // the one at the base time
    for (qsizetype i = 1; i < store.templates().size(); ++i)
        QVERIFY(store.templates().at(i - 1).lastModified >= store.templates().at(i).lastModified);
    QCOMPARE(readTemplates(fileOf("alice")).size(), 256);
}

void TestCustomTemplateStore::oversizedSaveKeepsTheOldFile()
{
    test::TestHome home;
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    // 48 family emoji per header: 16 headers make about 19 KB per template.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦").repeated(48);
    MessageLog log;
    int refused = 0;
    for (int i = 0; i < 120 && refused == 0; ++i) {
        const QByteArray before = files::readBounded(fileOf("alice"), 4 << 20).valueOr(QByteArray());
        CustomFlowTemplate big = make(QString::number(i), 0);
        big.columns = QStringList(16, family);
        store.upsert(big);
        refused = log.count("❌ Failed to save custom templates: ");
        if (refused) {
            QCOMPARE(store.templates().size(), i + 1); // the list keeps the change
            QCOMPARE(files::readBounded(fileOf("alice"), 4 << 20).valueOr(QByteArray()), before);
        }
    }
    QCOMPARE(refused, 1);
}

void TestCustomTemplateStore::legacyMerge_data()
{
    QTest::addColumn<QList<CustomFlowTemplate>>("legacy");
    QTest::addColumn<QList<CustomFlowTemplate>>("account");
    QTest::addColumn<QStringList>("expected");
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    QTest::newRow("later time wins within the legacy file")
        << QList{make("a new", 5, a), make("a old", 1, a)} << QList<CustomFlowTemplate>{} << QStringList{"a new"};
    QTest::newRow("equal times: the later entry in the file wins")
        << QList{make("a first", 1, a), make("a second", 1, a)} << QList<CustomFlowTemplate>{}
        << QStringList{"a second"};
    QTest::newRow("equal times: the account's copy wins")
        << QList{make("a legacy", 1, a)} << QList{make("a account", 1, a)} << QStringList{"a account"};
    QTest::newRow("newer legacy copy wins over the account's")
        << QList{make("a legacy", 2, a)} << QList{make("a account", 1, a)} << QStringList{"a legacy"};
    QTest::newRow("both kept, newest first")
        << QList{make("a", 1, a)} << QList{make("b", 3, b)} << QStringList{"b", "a"};
}

void TestCustomTemplateStore::legacyMerge()
{
    QFETCH(QList<CustomFlowTemplate>, legacy);
    QFETCH(QList<CustomFlowTemplate>, account);
    QFETCH(QStringList, expected);
    test::TestHome home;
    writeTemplates(legacyFile(), legacy);
    if (!account.isEmpty())
        writeTemplates(fileOf("alice"), account);
    auto &store = CustomTemplateStore::shared();
    MessageLog log;
    // The legacy file belongs to the account that was active before.
    store.activateUser(QStringLiteral("bob"), QStringLiteral("alice"));
    QVERIFY(store.templates().isEmpty());
    QVERIFY(!QFileInfo::exists(legacyFile()));
    QCOMPARE(log.count("📦 Migrated legacy custom templates into their owning account"), 1);
    QCOMPARE(namesOf(readTemplates(fileOf("alice"))), expected);
    QVERIFY(!QFileInfo::exists(fileOf("bob")));
}

void TestCustomTemplateStore::oversizedLegacyFileStaysForTheNextTry()
{
    test::TestHome home;
    writeBytes(legacyFile(), QByteArray(2097153, ' '));
    auto &store = CustomTemplateStore::shared();
    MessageLog log;
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    store.activateUser(QStringLiteral("bob"), std::nullopt);
    QCOMPARE(log.count("❌ Failed to migrate custom templates: "), 2);
    QVERIFY(QFileInfo::exists(legacyFile()));
    QVERIFY(!QFileInfo::exists(fileOf("alice")));
}

void TestCustomTemplateStore::legacyMergeSetsAsideAnUnreadableAccountFile()
{
    test::TestHome home;
    writeTemplates(legacyFile(), {make("Legacy", 0)});
    writeBytes(fileOf("alice"), kFractionalDatesFile);
    auto &store = CustomTemplateStore::shared();
    MessageLog log;
    store.activateUser(QStringLiteral("alice"), std::nullopt);

    // The legacy templates move in; the account's unreadable file is kept.
    QCOMPARE(log.count("📦 Migrated legacy custom templates into their owning account"), 1);
    QVERIFY(!QFileInfo::exists(legacyFile()));
    QCOMPARE(namesOf(store.templates()), QStringList{"Legacy"});
    const QStringList copies = setAsideCopies("alice");
    QCOMPARE(copies.size(), 1);
    QCOMPARE(bytesOf(QFileInfo(fileOf("alice")).absolutePath() + "/" + copies.first()), kFractionalDatesFile);
}

void TestCustomTemplateStore::wipeRemovesOnlyThatAccountsFile()
{
    test::TestHome home;
    writeBytes(fileOf("alice"), "[]");
    writeBytes(fileOf("bob"), "[]");
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    QVERIFY(QCoro::waitFor(store.wipeLocalData(QStringLiteral("alice"))));
    QVERIFY(!QFileInfo::exists(fileOf("alice")));
    QVERIFY(QFileInfo::exists(fileOf("bob")));
    // Nothing left to remove still counts as removed.
    QVERIFY(QCoro::waitFor(store.wipeLocalData(QStringLiteral("alice"))));
}

void TestCustomTemplateStore::wipeOfTheActiveAccountIsNotWrittenBack_data()
{
    QTest::addColumn<QString>("wiped");
    QTest::newRow("same id") << "alice";
    // Regression: a plain comparison kept the list, and the next edit wrote
    // the wiped account's templates back.
    QTest::newRow("same account, blanks around") << " alice\n";
}

void TestCustomTemplateStore::wipeOfTheActiveAccountIsNotWrittenBack()
{
    QFETCH(QString, wiped);
    test::TestHome home;
    writeTemplates(fileOf("alice"), {make("Private", 0)});
    auto &store = CustomTemplateStore::shared();
    store.activateUser(QStringLiteral("alice"), std::nullopt);
    QSignalSpy changed(&store, &CustomTemplateStore::templatesChanged);
    QVERIFY(QCoro::waitFor(store.wipeLocalData(wiped)));
    QVERIFY(store.templates().isEmpty());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!QFileInfo::exists(fileOf("alice")));

    store.upsert(make("After", 0));
    QCOMPARE(namesOf(readTemplates(fileOf("alice"))), QStringList{"After"});
}

void TestCustomTemplateStore::wipeRefusesWhatIsNotARegularFile()
{
    test::TestHome home;
    const QString target = home.path() + "/elsewhere.json";
    writeBytes(target, "[]");
    QDir().mkpath(QFileInfo(fileOf("alice")).absolutePath());
    QVERIFY(QFile::link(target, fileOf("alice")));
    QTest::ignoreMessage(QtWarningMsg, "❌ Custom-template account wipe failed: not a regular file");
    QVERIFY(!QCoro::waitFor(CustomTemplateStore::shared().wipeLocalData(QStringLiteral("alice"))));
    QVERIFY(QFileInfo::exists(target));

    QVERIFY(QDir().mkpath(fileOf("bob")));
    QTest::ignoreMessage(QtWarningMsg, "❌ Custom-template account wipe failed: not a regular file");
    QVERIFY(!QCoro::waitFor(CustomTemplateStore::shared().wipeLocalData(QStringLiteral("bob"))));
    QVERIFY(QFileInfo(fileOf("bob")).isDir());
}

QTEST_GUILESS_MAIN(TestCustomTemplateStore)
#include "tst_customtemplatestore.moc"
