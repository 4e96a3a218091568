// Durable deletion markers and their replay at start-up.

#include "AccountLifecycleFixture.h"

#include "app/ApplicationHooks.h"
#include "flow/CollaborationSessionAccess.h"

#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace qs;
using namespace qs::test;

class TestDeletionMarkers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordingTrimsAndNamesTheFileByDigest();
    void recordingRefusesUnusableIds_data();
    void recordingRefusesUnusableIds();
    void clearing();
    void interruptedWriteLeavesNoMarker_data();
    void interruptedWriteLeavesNoMarker();
    void listingLeavesBadFilesInPlace_data();
    void listingLeavesBadFilesInPlace();
    void listingIgnoresOtherEntriesQuietly();
    void listingMergesIdsAndOrdersOldestFirst();
    void markerUnderAForeignNameIsClearedAfterItsReplay();
    void refusedDeletionIsNotReplayed_data();
    void refusedDeletionIsNotReplayed();

    void replayOfAnotherAccountKeepsTheSession();
    void replayOfTheSignedInAccountEndsTheSessionFirst();
    void replayStopsAtTheFirstFailedWipe();
    void replayGivesWayToANewerTransition();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestDeletionMarkers::init()
{
    installApplicationHooks();
    m_home = std::make_unique<TestHome>();
    useFreshDefaults();
    useBackend(refusedOrigin());
}

void TestDeletionMarkers::cleanup()
{
    m_home.reset();
}

void TestDeletionMarkers::recordingTrimsAndNamesTheFileByDigest()
{
    QVERIFY(AuthManager::recordDeletedAccountCleanup(QStringLiteral("  user-1\n")));
    const QString path = markerPath(QStringLiteral("user-1"));
    QVERIFY(QFileInfo(path).isFile());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(R"({"recordedAt":)"));
    QVERIFY(bytes.endsWith(R"(,"uid":"user-1","version":1})"));

    const auto markers = AuthManager::pendingDeletedAccountCleanupMarkers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers[0].uid, QStringLiteral("user-1"));
    QVERIFY(qAbs(markers[0].recordedAt + json::kReferenceDateUnixOffset - nowUnix()) < 60);
}

void TestDeletionMarkers::recordingRefusesUnusableIds_data()
{
    QTest::addColumn<QString>("uid");
    QTest::newRow("empty") << QString();
    QTest::newRow("white space only") << QStringLiteral(" \t\n");
    QTest::newRow("513 bytes") << QString(171, QChar(0x20AC));
}

void TestDeletionMarkers::recordingRefusesUnusableIds()
{
    QFETCH(QString, uid);
    QVERIFY(!AuthManager::recordDeletedAccountCleanup(uid));
    QVERIFY(markerFolderIsEmpty());
}

void TestDeletionMarkers::clearing()
{
    QVERIFY(AuthManager::clearDeletedAccountCleanupMarker(QStringLiteral("never-recorded")));
    QVERIFY(AuthManager::recordDeletedAccountCleanup(QStringLiteral("u")));
    QVERIFY(AuthManager::clearDeletedAccountCleanupMarker(QStringLiteral("u")));
    QVERIFY(!QFileInfo::exists(markerPath(QStringLiteral("u"))));

    QTest::ignoreMessage(QtWarningMsg,
                         "❌ Deleted-account cleanup marker retained for retry: Account identifier exceeds its safe length");
    QVERIFY(!AuthManager::clearDeletedAccountCleanupMarker(QString()));
}

void TestDeletionMarkers::interruptedWriteLeavesNoMarker_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("marker folder cannot be made") << "folder";
    QTest::newRow("temporary file written, not yet renamed") << "before rename";
    QTest::newRow("rename refused") << "rename";
}

void TestDeletionMarkers::interruptedWriteLeavesNoMarker()
{
    // A marker that is not known to be durable must not exist: the next
    // launch would wipe an account that was never deleted.
    QFETCH(QString, step);
    const QString uid = QStringLiteral("alice");
    const QString dir = files::supportRoot() + "/pending_account_deletion_cleanup";
    if (step == "folder") {
        QDir(dir).removeRecursively();
        writeFile(dir, "not a folder");
    } else if (step == "before rename") {
        files::testing::setBeforeRenameHook([] { return false; });
    } else {
        QVERIFY(QDir().mkpath(markerPath(uid)));
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^❌ Could not persist deleted-account cleanup marker: "));
    const bool recorded = AuthManager::recordDeletedAccountCleanup(uid);
    files::testing::setBeforeRenameHook({});
    QVERIFY(!recorded);

    if (step == "folder") {
        QVERIFY(QFileInfo(dir).isFile());
        QVERIFY(QFile::remove(dir));
    } else if (step == "rename") {
        QVERIFY(QFileInfo(markerPath(uid)).isDir());
        QVERIFY(QDir(markerPath(uid)).removeRecursively());
    }
    QVERIFY(markerFolderIsEmpty());
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());

    // Nothing is left in the way of the next attempt.
    QVERIFY(AuthManager::recordDeletedAccountCleanup(uid));
    QCOMPARE(AuthManager::pendingDeletedAccountCleanupMarkers().size(), 1);
}

void TestDeletionMarkers::listingLeavesBadFilesInPlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const double now = nowUnix();
    QTest::newRow("version 2") << markerJSON("a", now, 2) << "Unsupported or empty marker";
    QTest::newRow("blank uid") << markerJSON(" ", now) << "Unsupported or empty marker";
    QTest::newRow("before 2000") << markerJSON("a", 946684799) << "Unsupported or empty marker";
    QTest::newRow("over a day ahead") << markerJSON("a", now + 90000) << "Unsupported or empty marker";
    QTest::newRow("date as text") << QByteArray(R"({"recordedAt":"2024-01-01","uid":"a","version":1})")
                                  << "The marker could not be decoded.";
    QTest::newRow("uid missing") << QByteArray(R"({"recordedAt":700000000,"version":1})")
                                 << "The marker could not be decoded.";
    QByteArray big = markerJSON("a", now);
    big.append(QByteArray(16385 - big.size(), ' '));
    QTest::newRow("16385 bytes") << big << "Marker has an unsafe file size";
}

void TestDeletionMarkers::listingLeavesBadFilesInPlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    writeMarker("bad.json", bytes);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("❌ Leaving unreadable deleted-account cleanup marker in place: " + reason));
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    QVERIFY(QFileInfo::exists(files::supportRoot() + "/pending_account_deletion_cleanup/bad.json"));
}

void TestDeletionMarkers::listingIgnoresOtherEntriesQuietly()
{
    const QString dir = files::supportRoot() + "/pending_account_deletion_cleanup/";
    QByteArray exact = markerJSON("exact", nowUnix() - 10);
    exact.append(QByteArray(16384 - exact.size(), ' '));
    writeMarker("exact.json", exact);
    writeMarker("upper.JSON", markerJSON("upper", nowUnix()));
    writeMarker(".hidden.json", markerJSON("hidden", nowUnix()));
    QDir().mkpath(dir + "folder");
    // A folder or a link named like a marker is not a regular file.
    QDir().mkpath(dir + "x.json");
    QVERIFY(QFile::link(dir + "exact.json", dir + "link.json"));
    QTest::ignoreMessage(QtWarningMsg,
                         "❌ Leaving unreadable deleted-account cleanup marker in place: Marker has an unsafe file size");
    QTest::ignoreMessage(QtWarningMsg,
                         "❌ Leaving unreadable deleted-account cleanup marker in place: Marker has an unsafe file size");
    const auto markers = AuthManager::pendingDeletedAccountCleanupMarkers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers[0].uid, QStringLiteral("exact"));
}

void TestDeletionMarkers::listingMergesIdsAndOrdersOldestFirst()
{
    const double t = nowUnix() - 1000;
    writeMarker("1.json", markerJSON(" same ", t + 5));
    writeMarker("2.json", markerJSON("same", t + 1));
    writeMarker("3.json", markerJSON("b", t));
    writeMarker("4.json", markerJSON("a", t));
    writeMarker("5.json", markerJSON("later", t + 3));
    const auto markers = AuthManager::pendingDeletedAccountCleanupMarkers();
    QStringList uids;
    for (const auto &m : markers)
        uids << m.uid;
    QCOMPARE(uids, (QStringList{"a", "b", "same", "later"}));
    QCOMPARE(markers[2].recordedAt + json::kReferenceDateUnixOffset, t + 1);
}

void TestDeletionMarkers::markerUnderAForeignNameIsClearedAfterItsReplay()
{
    // GIVEN two files that name "ghost", one of them not under the id's digest
    const QStringList files = seedAccountFiles(QStringLiteral("ghost"));
    writeMarker("not-a-digest.json", markerJSON("ghost", nowUnix() - 5));
    writeMarker(QFileInfo(markerPath("ghost")).fileName(), markerJSON(" ghost ", nowUnix() - 3));
    const auto markers = AuthManager::pendingDeletedAccountCleanupMarkers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers[0].files.size(), 2);

    // WHEN the replay has wiped the account
    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Activated);

    // THEN both files are gone, so the next launch does not wipe again
    for (const QString &path : files)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    QVERIFY(markerFolderIsEmpty());
}

void TestDeletionMarkers::refusedDeletionIsNotReplayed_data()
{
    QTest::addColumn<double>("recordedAfterRefusal");
    QTest::addColumn<bool>("wiped");
    QTest::newRow("marker of the refused request") << -5.0 << false;
    QTest::newRow("marker of a later request") << 30.0 << true;
}

void TestDeletionMarkers::refusedDeletionIsNotReplayed()
{
    QFETCH(double, recordedAfterRefusal);
    QFETCH(bool, wiped);
    // GIVEN the backend refused alice's deletion, but its marker stayed
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    AuthManager::noteRefusedAccountDeletion(QStringLiteral("alice"));
    writeMarker(QFileInfo(markerPath("alice")).fileName(), markerJSON("alice", nowUnix() + recordedAfterRefusal));

    // WHEN the next launch replays the markers
    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Activated);

    // THEN only a deletion asked for after the refusal wipes her data
    for (const QString &path : files)
        QCOMPARE(QFileInfo::exists(path), !wiped);
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    QVERIFY(!UserDefaults::standard().contains(AuthManager::kRefusedDeletionKeyPrefix + "alice"));
}

void TestDeletionMarkers::replayOfAnotherAccountKeepsTheSession()
{
    // GIVEN alice is signed in with biometric sign-in set up, and a deletion
    // of "gone" was interrupted in an earlier run
    signInAs(QStringLiteral("alice"));
    Keychain::write(Keychain::Service, QStringLiteral("biometricCredentials"), "secret");
    const QStringList goneFiles = seedAccountFiles(QStringLiteral("gone"));
    const QStringList aliceFiles = seedAccountFiles(QStringLiteral("alice"));
    UserDefaults::standard().set(AuthManager::kLastActiveUIDKey, QStringLiteral("gone"));
    QVERIFY(AuthManager::recordDeletedAccountCleanup(QStringLiteral("gone")));
    sharedCollaborationManager().beginSession(QUuid::createUuid());

    // WHEN the start-up replay runs
    const auto outcome = QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups());

    // THEN gone's data and marker are gone, alice's session and data stay
    QCOMPARE(outcome, AccountActivationOutcome::Activated);
    for (const QString &path : goneFiles)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : aliceFiles)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    QVERIFY(!UserDefaults::standard().contains(AuthManager::kLastActiveUIDKey));
    QCOMPARE(VeruRazaraz::shared().getUserIdFromKeychain(), std::optional<QString>(QStringLiteral("alice")));
    QVERIFY(keychainHas(QStringLiteral("biometricCredentials")));
    QVERIFY(!sharedCollaborationManager().sessionFlowID());
}

void TestDeletionMarkers::replayOfTheSignedInAccountEndsTheSessionFirst()
{
    signInAs(QStringLiteral("gone"));
    Keychain::write(Keychain::Service, QStringLiteral("biometricCredentials"), "secret");
    const QStringList files = seedAccountFiles(QStringLiteral("gone"));
    QVERIFY(AuthManager::recordDeletedAccountCleanup(QStringLiteral("gone")));

    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Activated);
    QVERIFY(!VeruRazaraz::shared().currentSessionToken());
    QVERIFY(!keychainHas(QStringLiteral("authToken")));
    QVERIFY(!keychainHas(QStringLiteral("biometricCredentials")));
    for (const QString &path : files)
        QVERIFY(!QFileInfo::exists(path));
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
}

void TestDeletionMarkers::replayStopsAtTheFirstFailedWipe()
{
    const double t = nowUnix() - 100;
    const QStringList uids = {"first", "second", "third"};
    for (int i = 0; i < uids.size(); ++i)
        writeMarker(QFileInfo(markerPath(uids[i])).fileName(), markerJSON(uids[i], t + i));
    // A link among the second account's files makes its wipe fail.
    seedAccountFiles(QStringLiteral("second"));
    plantLinkInMessageAttachments(QStringLiteral("second"), m_home->path());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Deleted-account file cleanup incomplete"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Deleted-account scoped cleanup verification failed"));
    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Failed);
    QStringList left;
    for (const auto &m : AuthManager::pendingDeletedAccountCleanupMarkers())
        left << m.uid;
    QCOMPARE(left, (QStringList{"second", "third"}));
}

void TestDeletionMarkers::replayGivesWayToANewerTransition()
{
    signInAs(QStringLiteral("alice"));
    QVERIFY(AuthManager::recordDeletedAccountCleanup(QStringLiteral("gone")));
    seedAccountFiles(QStringLiteral("gone"));
    // A sign-in that starts while the wipe waits for the disk.
    QTimer::singleShot(0, [] { AuthManager::beginAccountTransition(); });
    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Superseded);
    QCOMPARE(AuthManager::pendingDeletedAccountCleanupMarkers().size(), 1);
}

QTEST_GUILESS_MAIN(TestDeletionMarkers)
#include "tst_deletionmarkers.moc"
