#include "app/ThemeStore.h"
#include "core/AuthTestFixture.h"
#include "core/VeruRazaraz.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

using namespace qs;
using namespace qs::test;

namespace {

const QString kUpdatePath = QStringLiteral("/update_profile");

using Sent = QPair<QString, QString>; // accentID, startupTab

Sent sentValues(const RecordedRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    return {body.value(QStringLiteral("accentID")).toString(), body.value(QStringLiteral("startupTab")).toString()};
}

std::optional<QString> stored(const QString &key)
{
    return UserDefaults::standard().string(key);
}

void storeAppearance(const QString &uid, const QString &accent, const QString &tab, bool pending = false)
{
    auto &defaults = UserDefaults::standard();
    defaults.set(ThemeStore::accentKey(uid), accent);
    defaults.set(ThemeStore::startupTabKey(uid), tab);
    if (pending)
        defaults.set(ThemeStore::pendingSyncKey(uid), true);
}

bool isPending(const QString &uid)
{
    return UserDefaults::standard().boolValue(ThemeStore::pendingSyncKey(uid));
}

} // namespace

class ThemeStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(startHomeWithBackend(m_home, m_server, true));
        storeSessionToken(tokenFor(QStringLiteral("alice")));
        respondToUpdates(Reply{.status = 200, .body = "{}"});
        ThemeStore::resetSharedForTesting();
    }

    void cleanup()
    {
        ThemeStore::resetSharedForTesting();
        tearDownClient(m_server, m_home);
    }

    void unknownAccentFallsBackToIndigo_data()
    {
        QTest::addColumn<QString>("accentID");
        QTest::addColumn<QString>("expectedOption");
        QTest::newRow("known") << "plum" << "plum";
        QTest::newRow("last option") << "graphite" << "graphite";
        QTest::newRow("unknown") << "neon" << "indigo";
        QTest::newRow("case differs") << "Plum" << "indigo";
        QTest::newRow("empty") << "" << "indigo";
    }
    void unknownAccentFallsBackToIndigo()
    {
        QFETCH(QString, accentID);
        QFETCH(QString, expectedOption);
        ThemeStore &store = ThemeStore::shared();
        store.setAccentID(accentID);
        QCOMPARE(store.current().id, expectedOption);
        QCOMPARE(store.accent(), store.current().color());
        QCOMPARE(store.accentSoft(), store.current().soft());
    }

    void coloursFromHex()
    {
        const ThemeStore::AccentOption plum = ThemeStore::options().at(5);
        QCOMPARE(plum.id, QStringLiteral("plum"));
        QCOMPARE(plum.color(), QColor(0x8B, 0x4F, 0xC4));
        QCOMPARE(plum.soft(), QColor(0xF4, 0xEC, 0xFB));
        QCOMPARE(plum.color().alpha(), 255);
        QCOMPARE(ThemeStore::options().first().id, QStringLiteral("indigo"));
        QCOMPARE(ThemeStore::options().size(), 9);
    }

    void hsbConversion_data()
    {
        QTest::addColumn<quint32>("hex");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("brightness");
        QTest::newRow("black") << 0x000000u << 0.0 << 0.0 << 0.0;
        QTest::newRow("grey has no hue") << 0x808080u << 0.0 << 0.0 << 128.0 / 255;
        QTest::newRow("red") << 0xFF0000u << 0.0 << 1.0 << 1.0;
        QTest::newRow("green") << 0x00FF00u << 1.0 / 3 << 1.0 << 1.0;
        QTest::newRow("blue") << 0x0000FFu << 2.0 / 3 << 1.0 << 1.0;
        // Red is largest and green < blue: the negative sector wraps round.
        QTest::newRow("magenta") << 0xFF00FFu << 300.0 / 360 << 1.0 << 1.0;
        QTest::newRow("red wins a tie with green") << 0xFFFF00u << 60.0 / 360 << 1.0 << 1.0;
    }
    void hsbConversion()
    {
        QFETCH(quint32, hex);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, brightness);
        const ThemeStore::HSB value = ThemeStore::hsb(hex);
        QVERIFY2(qAbs(value.hue - hue) < 1e-9, qPrintable(QString::number(value.hue)));
        QVERIFY(qAbs(value.saturation - saturation) < 1e-9);
        QVERIFY(qAbs(value.brightness - brightness) < 1e-9);
    }

    void gradientDarkensAndBrightens()
    {
        ThemeStore &store = ThemeStore::shared();
        store.setAccentID(QStringLiteral("rose"));
        const ThemeStore::HSB base = ThemeStore::hsb(0xD6336C);
        const ThemeStore::Gradient gradient = store.gradient();
        const auto near = [](double a, double b) { return qAbs(a - b) < 1e-3; };
        QVERIFY(near(gradient.start.hsvHueF(), base.hue));
        QVERIFY(near(gradient.start.hsvSaturationF(), std::min(base.saturation * 1.05, 1.0)));
        QVERIFY(near(gradient.start.valueF(), base.brightness * 0.42));
        QVERIFY(near(gradient.mid.valueF(), base.brightness * 0.82));
        QVERIFY(near(gradient.end.hsvSaturationF(), base.saturation * 0.92));
        QVERIFY(near(gradient.end.valueF(), std::min(base.brightness * 1.12, 1.0)));
        QCOMPARE(gradient.end.alphaF(), 1.0f);
    }

    // Before any account: the older app-wide values show, changes are
    // neither stored nor sent.
    void withoutAccountNothingIsStoredOrSent()
    {
        UserDefaults::standard().set(ThemeStore::legacyAccentKey(), QStringLiteral("teal"));
        UserDefaults::standard().set(ThemeStore::legacyStartupTabKey(), QStringLiteral("Calendar"));
        ThemeStore::resetSharedForTesting();
        ThemeStore &store = ThemeStore::shared();
        QCOMPARE(store.accentID(), QStringLiteral("teal"));
        QCOMPARE(store.startupTab(), QStringLiteral("Calendar"));

        const QStringList before = UserDefaults::standard().keys();
        store.setAccentID(QStringLiteral("rose"));
        store.setStartupTab(QStringLiteral("YourFlows"));
        store.applyAccountPreferences(QStringLiteral("sky"), QStringLiteral("Home"));
        QCOMPARE(store.accentID(), QStringLiteral("rose"));
        QCOMPARE(store.accountPreferencesRevision(), 0);
        QCOMPARE(UserDefaults::standard().keys(), before);
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void legacyValuesMoveOnce_data()
    {
        QTest::addColumn<QString>("legacyAccent");
        QTest::addColumn<QString>("legacyTab");
        QTest::addColumn<bool>("ownerAlreadyHasAccent");
        QTest::addColumn<std::optional<QString>>("ownerAccent");
        QTest::addColumn<std::optional<QString>>("ownerTab");
        QTest::addColumn<bool>("ownerPending");

        const std::optional<QString> none;
        QTest::newRow("valid accent and tab")
            << "rose" << "Calendar" << false << std::optional<QString>("rose") << std::optional<QString>("Calendar")
            << true;
        QTest::newRow("unknown accent and tab") << "neon" << "Settings" << false << none << none << false;
        QTest::newRow("only the tab is valid")
            << "neon" << "YourFlows" << false << none << std::optional<QString>("YourFlows") << true;
        QTest::newRow("owner's own accent kept")
            << "rose" << "" << true << std::optional<QString>("sky") << none << false;
    }
    void legacyValuesMoveOnce()
    {
        QFETCH(QString, legacyAccent);
        QFETCH(QString, legacyTab);
        QFETCH(bool, ownerAlreadyHasAccent);
        QFETCH(std::optional<QString>, ownerAccent);
        QFETCH(std::optional<QString>, ownerTab);
        QFETCH(bool, ownerPending);

        auto &defaults = UserDefaults::standard();
        defaults.set(ThemeStore::legacyAccentKey(), legacyAccent);
        if (!legacyTab.isEmpty())
            defaults.set(ThemeStore::legacyStartupTabKey(), legacyTab);
        if (ownerAlreadyHasAccent)
            defaults.set(ThemeStore::accentKey("owner"), QStringLiteral("sky"));
        storeAppearance("alice", "emerald", "Home");

        // The values belong to whoever used the app before; alice loads her own.
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", QStringLiteral("owner"));

        QVERIFY(!defaults.contains(ThemeStore::legacyAccentKey()));
        QVERIFY(!defaults.contains(ThemeStore::legacyStartupTabKey()));
        QCOMPARE(stored(ThemeStore::accentKey("owner")), ownerAccent);
        QCOMPARE(stored(ThemeStore::startupTabKey("owner")), ownerTab);
        QCOMPARE(isPending("owner"), ownerPending);
        QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
        QCOMPARE(store.accentID(), QStringLiteral("emerald"));
        QCOMPARE(store.startupTab(), QStringLiteral("Home"));
        QVERIFY(!isPending("alice"));

        // Moved values wait for the owner's own reconciliation.
        store.activateUser("owner", std::nullopt);
        if (ownerAccent)
            QCOMPARE(store.accentID(), *ownerAccent);
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void activationWithoutLegacyOwnerMovesToTheAccount()
    {
        UserDefaults::standard().set(ThemeStore::legacyAccentKey(), QStringLiteral("rose"));
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);
        QCOMPARE(store.accentID(), QStringLiteral("rose"));
        QCOMPARE(store.startupTab(), QStringLiteral("Home"));
        QVERIFY(isPending("alice"));
        // Both values are written under the account's keys, defaults included.
        QCOMPARE(stored(ThemeStore::startupTabKey("alice")), std::optional<QString>("Home"));

        // At the first profile load the moved value wins and goes to the server.
        store.applyAccountPreferences(QStringLiteral("sky"), QStringLiteral("Calendar"));
        QVERIFY(m_server->waitForRequests(1));
        QCOMPARE(sentValues(m_server->requests().first()), Sent("rose", "Home"));
        QVERIFY(waitUntil([] { return !isPending("alice"); }));
    }

    void unscopedAppearanceKeysMoveToTheLegacyOwner_data()
    {
        QTest::addColumn<std::optional<QString>>("accent");
        QTest::addColumn<std::optional<QString>>("tab");
        QTest::addColumn<std::optional<bool>>("pending");
        QTest::addColumn<std::optional<QString>>("ownerAccent");
        QTest::addColumn<std::optional<QString>>("ownerTab");
        QTest::addColumn<bool>("ownerPending");
        const std::optional<QString> none;
        QTest::newRow("both values move")
            << std::optional<QString>("plum") << std::optional<QString>("Calendar") << std::optional<bool>()
            << std::optional<QString>("plum") << std::optional<QString>("Calendar") << true;
        QTest::newRow("unknown values are dropped")
            << std::optional<QString>("neon") << std::optional<QString>("Settings") << std::optional<bool>(false)
            << none << none << false;
        QTest::newRow("a pending flag alone stays pending")
            << none << none << std::optional<bool>(true) << none << none << true;
        QTest::newRow("a cleared pending flag is only removed")
            << none << none << std::optional<bool>(false) << none << none << false;
    }
    void unscopedAppearanceKeysMoveToTheLegacyOwner()
    {
        QFETCH(std::optional<QString>, accent);
        QFETCH(std::optional<QString>, tab);
        QFETCH(std::optional<bool>, pending);
        QFETCH(std::optional<QString>, ownerAccent);
        QFETCH(std::optional<QString>, ownerTab);
        QFETCH(bool, ownerPending);

        auto &defaults = UserDefaults::standard();
        if (accent)
            defaults.set(ThemeStore::unscopedAccentKey(), *accent);
        if (tab)
            defaults.set(ThemeStore::unscopedStartupTabKey(), *tab);
        if (pending)
            defaults.set(ThemeStore::unscopedPendingSyncKey(), *pending);
        storeAppearance("alice", "emerald", "Home");

        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", QStringLiteral("owner"));

        // Read once, whatever became of them.
        QVERIFY(!defaults.contains(ThemeStore::unscopedAccentKey()));
        QVERIFY(!defaults.contains(ThemeStore::unscopedStartupTabKey()));
        QVERIFY(!defaults.contains(ThemeStore::unscopedPendingSyncKey()));
        QCOMPARE(stored(ThemeStore::accentKey("owner")), ownerAccent);
        QCOMPARE(stored(ThemeStore::startupTabKey("owner")), ownerTab);
        QCOMPARE(isPending("owner"), ownerPending);
        // The account being activated keeps its own values.
        QCOMPARE(store.accentID(), QStringLiteral("emerald"));
        QVERIFY(!isPending("alice"));
    }

    void unscopedKeysNeverReplaceTheOwnersValues()
    {
        auto &defaults = UserDefaults::standard();
        defaults.set(ThemeStore::legacyAccentKey(), QStringLiteral("rose"));
        defaults.set(ThemeStore::unscopedAccentKey(), QStringLiteral("plum"));
        storeAppearance("owner", "sky", "YourFlows");
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("owner", std::nullopt);
        QCOMPARE(store.accentID(), QStringLiteral("sky"));
        QCOMPARE(store.startupTab(), QStringLiteral("YourFlows"));
        QVERIFY(!defaults.contains(ThemeStore::legacyAccentKey()));
        QVERIFY(!defaults.contains(ThemeStore::unscopedAccentKey()));
        QVERIFY(!isPending("owner"));
    }

    void unrecognisedStoredValuesAreReplacedOnActivation()
    {
        storeAppearance("alice", "neon", "Settings");
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);
        QCOMPARE(store.accentID(), QStringLiteral("indigo"));
        QCOMPARE(store.startupTab(), QStringLiteral("Home"));
        QCOMPARE(stored(ThemeStore::accentKey("alice")), std::optional<QString>("indigo"));
        QCOMPARE(stored(ThemeStore::startupTabKey("alice")), std::optional<QString>("Home"));
    }

    void pendingLocalChangeWinsOverProfile()
    {
        storeAppearance("alice", "rose", "Calendar", /*pending*/ true);
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);

        store.applyAccountPreferences(QStringLiteral("sky"), QStringLiteral("YourFlows"));

        QCOMPARE(store.accentID(), QStringLiteral("rose"));
        QCOMPARE(store.startupTab(), QStringLiteral("Calendar"));
        QVERIFY(m_server->waitForRequests(1));
        const RecordedRequest request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.header("Authorization").startsWith("Bearer "));
        QCOMPARE(sentValues(request), Sent("rose", "Calendar"));
        QVERIFY(waitUntil([] { return !isPending("alice"); }));
        QCOMPARE(stored(ThemeStore::accentKey("alice")), std::optional<QString>("rose"));
    }

    void profileValuesReconcile_data()
    {
        QTest::addColumn<std::optional<QString>>("profileAccent");
        QTest::addColumn<std::optional<QString>>("profileTab");
        QTest::addColumn<QString>("expectedAccent");
        QTest::addColumn<QString>("expectedTab");
        QTest::addColumn<bool>("sendsLocalValues");

        const std::optional<QString> none;
        QTest::newRow("both valid: applied, nothing sent")
            << std::optional<QString>("plum") << std::optional<QString>("YourFlows") << "plum" << "YourFlows" << false;
        QTest::newRow("plum without start tab")
            << std::optional<QString>("plum") << none << "plum" << "Calendar" << true;
        QTest::newRow("unknown accent ignored")
            << std::optional<QString>("neon") << std::optional<QString>("Home") << "teal" << "Home" << true;
        QTest::newRow("unknown tab ignored")
            << std::optional<QString>("plum") << std::optional<QString>("Settings") << "plum" << "Calendar" << true;
        QTest::newRow("empty profile") << none << none << "teal" << "Calendar" << true;
    }
    void profileValuesReconcile()
    {
        QFETCH(std::optional<QString>, profileAccent);
        QFETCH(std::optional<QString>, profileTab);
        QFETCH(QString, expectedAccent);
        QFETCH(QString, expectedTab);
        QFETCH(bool, sendsLocalValues);

        storeAppearance("alice", "teal", "Calendar");
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);

        store.applyAccountPreferences(profileAccent, profileTab);

        QCOMPARE(store.accentID(), expectedAccent);
        QCOMPARE(store.startupTab(), expectedTab);
        QCOMPARE(stored(ThemeStore::accentKey("alice")), std::optional<QString>(expectedAccent));
        QCOMPARE(stored(ThemeStore::startupTabKey("alice")), std::optional<QString>(expectedTab));
        if (sendsLocalValues) {
            QVERIFY(m_server->waitForRequests(1));
            QCOMPARE(sentValues(m_server->requests().first()), Sent(expectedAccent, expectedTab));
            QVERIFY(waitUntil([] { return !isPending("alice"); }));
        } else {
            QVERIFY(!isPending("alice"));
        }
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(kUpdatePath), sendsLocalValues ? 1 : 0);
    }

    void changesDuringRequestCauseOneFurtherRequest()
    {
        respondToUpdates(Reply{.status = 200, .body = "{}", .delayMs = 400});
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);

        store.setAccentID(QStringLiteral("rose"));
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(store.isPreferenceSyncInFlight());
        store.setAccentID(QStringLiteral("sky"));
        store.setStartupTab(QStringLiteral("YourFlows"));
        QVERIFY(isPending("alice"));

        QVERIFY(m_server->waitForRequests(2));
        QVERIFY(waitUntil([&] { return !store.isPreferenceSyncInFlight(); }));
        QTest::qWait(300);
        const QList<RecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(sentValues(requests.at(0)), Sent("rose", "Home"));
        QCOMPARE(sentValues(requests.at(1)), Sent("sky", "YourFlows"));
        QVERIFY(!isPending("alice"));
    }

    void failedUpdateKeepsFlagAndResendsAtNextProfile()
    {
        respondToUpdates(Reply{.status = 400, .body = "{}"});
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);
        store.setAccentID(QStringLiteral("bronze"));
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(waitUntil([&] { return !store.isPreferenceSyncInFlight(); }));
        QVERIFY(isPending("alice"));
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(kUpdatePath), 1);

        respondToUpdates(Reply{.status = 200, .body = "{}"});
        store.applyAccountPreferences(QStringLiteral("sky"), QStringLiteral("Calendar"));
        QCOMPARE(store.accentID(), QStringLiteral("bronze"));
        QVERIFY(m_server->waitForRequests(2));
        QCOMPARE(sentValues(m_server->requests().at(1)), Sent("bronze", "Home"));
        QVERIFY(waitUntil([] { return !isPending("alice"); }));
    }

    void revisionRisesOncePerActivation()
    {
        ThemeStore &store = ThemeStore::shared();
        QSignalSpy spy(&store, &ThemeStore::accountPreferencesRevisionChanged);
        store.activateUser("alice", std::nullopt);
        QCOMPARE(store.accountPreferencesRevision(), 0);
        for (int i = 0; i < 3; ++i)
            store.applyAccountPreferences(QStringLiteral("sky"), QStringLiteral("Calendar"));
        QCOMPARE(store.accountPreferencesRevision(), 1);

        // Also when local values win.
        UserDefaults::standard().set(ThemeStore::pendingSyncKey("alice"), true);
        store.activateUser("alice", std::nullopt);
        store.applyAccountPreferences(QStringLiteral("rose"), QStringLiteral("Home"));
        store.applyAccountPreferences(QStringLiteral("rose"), QStringLiteral("Home"));
        QCOMPARE(store.accountPreferencesRevision(), 2);
        QCOMPARE(spy.count(), 2);
        QVERIFY(waitUntil([] { return !isPending("alice"); }));
    }

    void wipingAnotherAccountLeavesActiveUntouched()
    {
        storeAppearance("bob", "plum", "YourFlows", /*pending*/ true);
        storeAppearance("alice", "rose", "Calendar");
        ThemeStore &store = ThemeStore::shared();
        store.activateUser("alice", std::nullopt);

        store.wipeLocalData("bob");

        QVERIFY(UserDefaults::standard().keys(QStringLiteral("quillstone.user.bob.")).isEmpty());
        QCOMPARE(store.activeUserID(), std::optional<QString>("alice"));
        QCOMPARE(store.accentID(), QStringLiteral("rose"));
        QCOMPARE(store.startupTab(), QStringLiteral("Calendar"));
        QCOMPARE(stored(ThemeStore::accentKey("alice")), std::optional<QString>("rose"));

        // Wiping the active account returns to the no-account state, silently.
        store.wipeLocalData("alice");
        QVERIFY(!store.activeUserID());
        QCOMPARE(store.accentID(), QStringLiteral("indigo"));
        QCOMPARE(store.startupTab(), QStringLiteral("Home"));
        store.setAccentID(QStringLiteral("sky"));
        QVERIFY(UserDefaults::standard().keys(QStringLiteral("quillstone.user.")).isEmpty());
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(), 0);
    }

private:
    void respondToUpdates(const Reply &reply) { m_server->route("POST", kUpdatePath, reply); }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(ThemeStoreTest)
#include "tst_themestore.moc"
