// The account folder rule every per-account store shares, and the parts of
// the flow cache the account session relies on.

#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qs;

class TestLocalCacheMinimal : public QObject {
    Q_OBJECT

private slots:
    void normalizedAccountID_data();
    void normalizedAccountID();
    void normalizationIsIdempotentAndHashesAfterTrimming();
    void literalMappedNamesHaveFoldersOfTheirOwn_data();
    void literalMappedNamesHaveFoldersOfTheirOwn();
    void literalMappedNamesAreAccountsOfTheirOwn();
    void accountDirectoryComponent_data();
    void accountDirectoryComponent();
    void folderNamesTooLongAreRefusedNotCut();
    void storageOwnerID_data();
    void storageOwnerID();
    void activationCreatesTheAccountFolderAndRefusesUnusableIds();
    void unusableDataFolderFailsWithoutASharedFallback();
    void newerActivationSupersedesAnOlderOne();
    void profileIsCachedOnlyForItsOwnAccount();
    void saveNeedsAReadyAccountAndWipeRemovesTheCache();
};

namespace {
QString repeated(const QString &unit, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

QString oversize(const QString &trimmed)
{
    return QStringLiteral("oversize-")
        + QString::fromLatin1(QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha256).toHex());
}
} // namespace

void TestLocalCacheMinimal::normalizedAccountID_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QString threeByte = QStringLiteral("\u20AC"); // 3 UTF-8 bytes
    const QString at512 = repeated(threeByte, 170) + QStringLiteral("ab");
    const QString at513 = repeated(threeByte, 171);

    QTest::newRow("absent") << false << QString() << QStringLiteral("__unassigned__");
    QTest::newRow("empty") << true << QString() << QStringLiteral("__unassigned__");
    QTest::newRow("spaces") << true << QStringLiteral("   ") << QStringLiteral("__unassigned__");
    QTest::newRow("lone newline") << true << QStringLiteral("\n") << QStringLiteral("__unassigned__");
    QTest::newRow("unicode spaces only") << true << QStringLiteral("\u3000\u00A0\u2028") << QStringLiteral("__unassigned__");
    QTest::newRow("trimmed") << true << QStringLiteral(" user7 ") << QStringLiteral("user7");
    QTest::newRow("unicode spaces trimmed") << true << QStringLiteral("\u3000user7\u00A0\n") << QStringLiteral("user7");
    QTest::newRow("case kept") << true << QStringLiteral("USER7") << QStringLiteral("USER7");
    QTest::newRow("inner space kept") << true << QStringLiteral("a b") << QStringLiteral("a b");
    QTest::newRow("512 bytes of multi-byte text kept") << true << at512 << at512;
    QTest::newRow("513 bytes hashed") << true << at513 << oversize(at513);
    QTest::newRow("510 bytes (170 chars) kept") << true << repeated(threeByte, 170) << repeated(threeByte, 170);
}

void TestLocalCacheMinimal::normalizedAccountID()
{
    QFETCH(bool, present);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const std::optional<QString> id = present ? std::optional(input) : std::nullopt;
    QCOMPARE(LocalCacheManager::normalizedAccountID(id), expected);
}

void TestLocalCacheMinimal::normalizationIsIdempotentAndHashesAfterTrimming()
{
    const QString longID = repeated(QStringLiteral("x"), 600);
    const QString normalized = LocalCacheManager::normalizedAccountID(longID);
    QCOMPARE(normalized, oversize(longID));
    QCOMPARE(normalized.size(), 73);
    // White space differences vanish before hashing.
    QCOMPARE(LocalCacheManager::normalizedAccountID(QStringLiteral("  ") + longID + QStringLiteral("\t")), normalized);
    // Normalizing again changes no ordinary id, nor the name of an id that
    // is literally a mapped name.
    for (const QString &id : {QStringLiteral(" user7 "), QStringLiteral("__unassigned__"), oversize(QStringLiteral("y"))}) {
        const QString once = LocalCacheManager::normalizedAccountID(id);
        QCOMPARE(LocalCacheManager::normalizedAccountID(once), once);
        QCOMPARE(LocalCacheManager::accountDirectoryComponent(once), LocalCacheManager::accountDirectoryComponent(id));
    }
    // The mapped names themselves, given as ids, are those literal ids.
    QVERIFY(LocalCacheManager::normalizedAccountID(normalized) != normalized);
    QVERIFY(LocalCacheManager::normalizedAccountID(LocalCacheManager::kUnassignedAccountID)
            != LocalCacheManager::kUnassignedAccountID);
}

void TestLocalCacheMinimal::literalMappedNamesHaveFoldersOfTheirOwn_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("component");
    const QString longID = repeated(QStringLiteral("x"), 600);
    const auto plain = [](const QString &id) {
        return QString::fromLatin1(id.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // Existing folders do not move: every ordinary id, the blank id and an
    // over-long id keep the name they always had.
    QTest::newRow("ordinary") << QStringLiteral("alice") << QStringLiteral("YWxpY2U");
    QTest::newRow("spaces around") << QStringLiteral(" alice") << QStringLiteral("YWxpY2U");
    QTest::newRow("no-break space after") << QStringLiteral("alice\u00a0") << QStringLiteral("YWxpY2U");
    QTest::newRow("ideographic space before") << QStringLiteral("\u3000alice") << QStringLiteral("YWxpY2U");
    QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("X191bmFzc2lnbmVkX18");
    QTest::newRow("600 bytes") << longID << plain(oversize(longID));
    QTest::newRow("near miss: case") << QStringLiteral("__UNASSIGNED__") << plain(QStringLiteral("__UNASSIGNED__"));
    QTest::newRow("near miss: one underscore") << QStringLiteral("__unassigned_") << plain(QStringLiteral("__unassigned_"));
    QTest::newRow("near miss: short digest") << QStringLiteral("oversize-abc") << plain(QStringLiteral("oversize-abc"));
    const QString upperDigest = QStringLiteral("oversize-") + oversize(longID).mid(9).toUpper();
    QTest::newRow("near miss: upper-case digest") << upperDigest << plain(upperDigest);
    // Ids that are literally a mapped name are escaped away from it.
    QTest::newRow("literal unassigned") << QStringLiteral("__unassigned__") << plain(QStringLiteral(" __unassigned__"));
    QTest::newRow("literal unassigned, padded") << QStringLiteral("\t__unassigned__\n") << plain(QStringLiteral(" __unassigned__"));
    QTest::newRow("literal digest name") << oversize(longID) << plain(QStringLiteral(" ") + oversize(longID));
}

void TestLocalCacheMinimal::literalMappedNamesHaveFoldersOfTheirOwn()
{
    QFETCH(QString, id);
    QFETCH(QString, component);
    QCOMPARE(LocalCacheManager::accountDirectoryComponent(id), component);
    QCOMPARE(*LocalCacheManager::accountFolderName(id), component);
}

void TestLocalCacheMinimal::literalMappedNamesAreAccountsOfTheirOwn()
{
    test::TestHome home;
    const QString longID = repeated(QStringLiteral("x"), 600);
    const QString digestName = oversize(longID);
    const QString accounts = files::supportRoot() + QStringLiteral("/accounts/");
    const auto folderOf = [&](const QString &id) {
        return accounts + LocalCacheManager::accountDirectoryComponent(id) + QStringLiteral("/flow_cache/flows/");
    };
    SavedFlow flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Round 1");
    const QString fileName = flow.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");

    LocalCacheManager cache;
    // The account whose id is literally "__unassigned__" is an account like
    // any other, in a folder that is not the blank id's.
    QVERIFY(QCoro::waitFor(cache.activateUser(QStringLiteral("__unassigned__"), std::nullopt)));
    QVERIFY(cache.isActiveUser(QStringLiteral("__unassigned__")));
    QVERIFY(cache.isActiveUser(*cache.activeUserID()));
    QVERIFY(QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, QStringLiteral("__unassigned__"), false)));
    QVERIFY(QFileInfo::exists(folderOf(QStringLiteral("__unassigned__")) + fileName));
    QVERIFY(!QFileInfo::exists(accounts + QStringLiteral("X191bmFzc2lnbmVkX18")));

    // The over-long id and the literal name of its digest are two accounts.
    QVERIFY(QCoro::waitFor(cache.activateUser(longID, std::nullopt)));
    QCOMPARE(cache.activeUserID(), std::optional<QString>(digestName));
    QVERIFY(cache.isActiveUser(longID));
    QVERIFY(cache.isActiveUser(*cache.activeUserID())); // the id handed out is taken back
    auto ticket = QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, cache.activeUserID(), false));
    QVERIFY(ticket);
    QVERIFY(cache.isActiveUser(ticket->accountID));
    QVERIFY(QFileInfo::exists(folderOf(longID) + fileName));

    QVERIFY(QCoro::waitFor(cache.activateUser(digestName, std::nullopt)));
    QVERIFY(cache.activeUserID() != std::optional<QString>(digestName));
    QVERIFY(!cache.isActiveUser(longID));
    QVERIFY(folderOf(digestName) != folderOf(longID));
    QVERIFY(!QFileInfo::exists(folderOf(digestName) + fileName));
    QVERIFY(QCoro::waitFor(cache.wipeLocalData(digestName)));
    QVERIFY(QFileInfo::exists(folderOf(longID) + fileName));
    QVERIFY(QCoro::waitFor(cache.wipeLocalData(longID)));
    QVERIFY(!QFileInfo::exists(folderOf(longID) + fileName));
}

void TestLocalCacheMinimal::accountDirectoryComponent_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("YWJj");
    QTest::newRow("tildes use -") << QStringLiteral("~~~") << QStringLiteral("fn5-");
    QTest::newRow("question marks use _") << QStringLiteral("???") << QStringLiteral("Pz8_");
    QTest::newRow("unassigned") << QString() << QStringLiteral("X191bmFzc2lnbmVkX18");
    QTest::newRow("path characters stay one component") << QStringLiteral("../a/b")
                                                        << QStringLiteral("Li4vYS9i");
    QTest::newRow("dot is a name, not this folder") << QStringLiteral(".") << QStringLiteral("Lg");
    QTest::newRow("dot-dot is a name, not the parent") << QStringLiteral("..") << QStringLiteral("Li4");
    QTest::newRow("case is kept apart") << QStringLiteral("Abc") << QStringLiteral("QWJj");
}

void TestLocalCacheMinimal::accountDirectoryComponent()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(LocalCacheManager::accountDirectoryComponent(input), expected);
}

void TestLocalCacheMinimal::folderNamesTooLongAreRefusedNotCut()
{
    // 191 bytes give a 255-character name, 192 bytes a 256-character one.
    const auto fits = LocalCacheManager::accountFolderName(repeated(QStringLiteral("a"), 191));
    QVERIFY(fits.ok());
    QCOMPARE(fits->size(), 255);
    QVERIFY(!LocalCacheManager::accountFolderName(repeated(QStringLiteral("a"), 192)).ok());
    // Over 512 bytes the digest form is short again.
    QVERIFY(LocalCacheManager::accountFolderName(repeated(QStringLiteral("a"), 513)).ok());
}

void TestLocalCacheMinimal::storageOwnerID_data()
{
    QTest::addColumn<bool>("hasOwnerId");
    QTest::addColumn<QString>("ownerId");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("hasAccessType");
    QTest::addColumn<QString>("accessType");
    QTest::addColumn<bool>("proven");
    QTest::addColumn<QString>("expected");

    QTest::newRow("owner id trimmed") << true << QStringLiteral(" u1 ") << QStringLiteral("someone") << false
                                      << QString() << true << QStringLiteral("u1");
    QTest::newRow("empty owner id falls back to the owner")
        << true << QString() << QStringLiteral("o2") << true << QStringLiteral("shared") << true << QStringLiteral("o2");
    // Blank is not empty: no fall-back to the owner; the access type decides.
    QTest::newRow("blank owner id, owned") << true << QStringLiteral("   ") << QStringLiteral("someone") << false
                                           << QString() << true << QStringLiteral("acct");
    QTest::newRow("blank owner id, shared") << true << QStringLiteral("   ") << QStringLiteral("someone") << true
                                            << QStringLiteral("shared") << false << QString();
    QTest::newRow("no owner, Owned in any case") << false << QString() << QString() << true << QStringLiteral("Owned")
                                                 << true << QStringLiteral("acct");
    QTest::newRow("no owner, no access type") << false << QString() << QString() << false << QString() << true
                                              << QStringLiteral("acct");
    QTest::newRow("no owner, shared") << false << QString() << QString() << true << QStringLiteral("shared") << false
                                      << QString();
}

void TestLocalCacheMinimal::storageOwnerID()
{
    QFETCH(bool, hasOwnerId);
    QFETCH(QString, ownerId);
    QFETCH(QString, owner);
    QFETCH(bool, hasAccessType);
    QFETCH(QString, accessType);
    QFETCH(bool, proven);
    QFETCH(QString, expected);
    SavedFlow flow;
    flow.ownerId = hasOwnerId ? std::optional(ownerId) : std::nullopt;
    flow.owner = owner;
    flow.accessType = hasAccessType ? std::optional(accessType) : std::nullopt;
    const std::optional<QString> owned = LocalCacheManager::storageOwnerID(flow, QStringLiteral("acct"));
    QCOMPARE(owned.has_value(), proven);
    if (proven)
        QCOMPARE(*owned, expected);
}

void TestLocalCacheMinimal::activationCreatesTheAccountFolderAndRefusesUnusableIds()
{
    test::TestHome home;
    LocalCacheManager cache;
    QVERIFY(QCoro::waitFor(cache.activateUser(QStringLiteral("user-1"), std::nullopt)));
    const QString root = files::supportRoot() + QStringLiteral("/accounts/dXNlci0x/flow_cache");
    QVERIFY(QFileInfo(root + QStringLiteral("/flows")).isDir());
    QVERIFY(QFileInfo(root + QStringLiteral("/baselines")).isDir());
    QCOMPARE(cache.activeUserID(), std::optional<QString>(QStringLiteral("user-1")));

    QVERIFY(!QCoro::waitFor(cache.activateUser(QStringLiteral("  "), std::nullopt)));
    // A folder name the file system cannot hold fails without a cut-down
    // folder appearing and leaves no account ready.
    QVERIFY(!QCoro::waitFor(cache.activateUser(repeated(QStringLiteral("b"), 300), std::nullopt)));
    QCOMPARE(QDir(files::supportRoot() + QStringLiteral("/accounts")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("dXNlci0x")});
    QVERIFY(!cache.activeUserID());
}

void TestLocalCacheMinimal::unusableDataFolderFailsWithoutASharedFallback()
{
    test::TestHome home;
    // The per-user data folder cannot exist: a regular file holds its place.
    const QString blocked = home.path() + QStringLiteral("/blocked");
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", blocked.toUtf8());

    LocalCacheManager cache;
    QVERIFY(!QCoro::waitFor(cache.activateUser(QStringLiteral("alice"), std::nullopt)));
    QVERIFY(!cache.activeUserID());
    QVERIFY(!QCoro::waitFor(cache.saveFlowLocallyWithTicket(SavedFlow(), std::nullopt, false)));

    // Nothing went to a temporary folder instead.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QVERIFY(QDir(home.tmpDir()).isEmpty(all));
    QDirIterator runtime(home.runtimeDir(), all, QDirIterator::Subdirectories);
    while (runtime.hasNext())
        QVERIFY2(!runtime.next().contains(QStringLiteral("accounts")), qPrintable(runtime.filePath()));
}

void TestLocalCacheMinimal::newerActivationSupersedesAnOlderOne()
{
    test::TestHome home;
    LocalCacheManager cache;
    auto first = cache.activateUser(QStringLiteral("alice"), std::nullopt);
    auto second = cache.activateUser(QStringLiteral("bob"), std::nullopt);
    QVERIFY(!QCoro::waitFor(std::move(first)));
    QVERIFY(QCoro::waitFor(std::move(second)));
    QCOMPARE(cache.activeUserID(), std::optional<QString>(QStringLiteral("bob")));
}

void TestLocalCacheMinimal::profileIsCachedOnlyForItsOwnAccount()
{
    test::TestHome home;
    LocalCacheManager cache;
    QVERIFY(QCoro::waitFor(cache.activateUser(QStringLiteral("alice"), std::nullopt)));
    QVERIFY(!cache.getCachedUserProfile());

    // A late profile of another account must not land in this one.
    QVERIFY(!cache.cacheUserProfile(QStringLiteral("bob"), QStringLiteral("Bob"), std::nullopt, std::nullopt));
    QVERIFY(!cache.getCachedUserProfile());

    const QString longName = repeated(QStringLiteral("n"), 600);
    QVERIFY(cache.cacheUserProfile(QStringLiteral("alice"), longName, std::nullopt, QStringLiteral("a@x.org")));
    auto cached = cache.getCachedUserProfile();
    QVERIFY(cached);
    QCOMPARE(cached->displayName->size(), 512);
    QVERIFY(!cached->photoUrl);
    QCOMPARE(cached->email, std::optional<QString>(QStringLiteral("a@x.org")));

    // Survives a restart of the cache; another account sees nothing of it.
    LocalCacheManager again;
    QVERIFY(QCoro::waitFor(again.activateUser(QStringLiteral("alice"), std::nullopt)));
    QCOMPARE(again.getCachedUserProfile(), cached);
    QVERIFY(QCoro::waitFor(again.activateUser(QStringLiteral("bob"), std::nullopt)));
    QVERIFY(!again.getCachedUserProfile());

    // While a switch is under way the open ledger is the previous account's:
    // its profile is not handed out for the account being activated.
    QVERIFY(QCoro::waitFor(again.activateUser(QStringLiteral("alice"), std::nullopt)));
    QVERIFY(again.getCachedUserProfile());
    QVERIFY(!QCoro::waitFor(again.activateUser(repeated(QStringLiteral("b"), 300), std::nullopt)));
    QVERIFY(!again.getCachedUserProfile());
}

void TestLocalCacheMinimal::saveNeedsAReadyAccountAndWipeRemovesTheCache()
{
    test::TestHome home;
    LocalCacheManager cache;
    SavedFlow flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Round 1");
    QVERIFY(!QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, std::nullopt, false)));

    QVERIFY(QCoro::waitFor(cache.activateUser(QStringLiteral("alice"), std::nullopt)));
    auto ticket = QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, std::nullopt, false));
    QVERIFY(ticket);
    QCOMPARE(ticket->accountID, QStringLiteral("alice"));
    QCOMPARE(ticket->flowID, flow.id);
    QVERIFY(!QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, QStringLiteral("bob"), false)));

    const QString flowFile = files::supportRoot() + QStringLiteral("/accounts/YWxpY2U/flow_cache/flows/")
        + flow.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    QVERIFY(QFileInfo::exists(flowFile));
    QVERIFY(QCoro::waitFor(cache.wipeLocalData(QStringLiteral("alice"))));
    QVERIFY(!QFileInfo::exists(flowFile));
    // Wiping an account that never stored anything succeeds.
    QVERIFY(QCoro::waitFor(cache.wipeLocalData(QStringLiteral("nobody"))));
}

QTEST_GUILESS_MAIN(TestLocalCacheMinimal)
#include "tst_localcacheminimal.moc"
