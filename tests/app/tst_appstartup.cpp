#include "app/AppStartup.h"
#include "core/AccountDataHooks.h"
#include "core/AuthTestFixture.h"
#include "core/Constants.h"
#include "core/FlowServiceHooks.h"
#include "core/VeruRazaraz.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <typeinfo>

using namespace qs;

// The application's start-up sequence against a loopback backend: it
// installs the application's hooks into core, and with no stored session it
// ends signed out, having probed the backend it was configured with rather
// than any other host; a stored session is restored before the window
// paints and confirmed with the backend only after it has.
class TestAppStartup : public QObject {
    Q_OBJECT
private slots:
    // These two run first: nothing has started reachability monitoring yet,
    // so any request a server sees came from start-up itself.
    void withoutASessionTheFirstProbeWaitsForFirstPaint()
    {
        test::TestHome home;
        test::LoopbackHttpServer backend;
        QVERIFY(backend.start());
        backend.route("*", "/", test::Reply{});
        test::useBackend(test::originOf(backend));

        AppStartup startup;
        startup.runUntilFirstPaint();
        QTest::qWait(300);
        QCOMPARE(backend.requestCount(), 0);
        QCOMPARE(startup.authManager().authState(), AuthState::checking());

        // Released without starting the reachability monitor: only the
        // start-up probe reaches the backend, and it settles the state.
        startup.authManager().releaseStartupConfirmation();
        QVERIFY(test::waitUntil([&] { return startup.authManager().authState() == AuthState::unauthenticated(); },
                                10000));
        QVERIFY(backend.requestCount() > 0);
        VeruRazaraz::resetSharedForTesting();
        qunsetenv("QUILLSTONE_BACKEND_URL");
    }

    void storedSessionIsConfirmedOnlyAfterFirstPaint()
    {
        test::TestHome home;
        test::LoopbackHttpServer backend;
        QVERIFY(backend.start());
        backend.route("*", "/", test::Reply{});
        backend.route("POST", "/validate_token", test::jsonReply(R"({"valid":true,"user_id":"u1"})"));
        test::useBackend(test::originOf(backend));
        test::storeSessionToken(test::tokenFor(QStringLiteral("u1")));

        AppStartup startup;
        startup.runUntilFirstPaint();
        QVERIFY(test::waitUntil([&] { return startup.authManager().authState().isAuthenticated(); }, 10000));
        QCOMPARE(startup.authManager().authState(), AuthState::authenticated(QStringLiteral("u1")));
        QTest::qWait(300);
        QCOMPARE(backend.requestCount(), 0);

        startup.startReachability();
        QVERIFY(test::waitUntil([&] { return backend.requestCount(QStringLiteral("/validate_token")) == 1; }, 10000));
        QCOMPARE(startup.authManager().authState(), AuthState::authenticated(QStringLiteral("u1")));
        VeruRazaraz::resetSharedForTesting();
        qunsetenv("QUILLSTONE_BACKEND_URL");
    }

    void startsSignedOutWithoutAStoredSession()
    {
        test::TestHome home;
        test::LoopbackHttpServer backend;
        QVERIFY(backend.start());
        backend.route("*", "/", test::Reply{});
        const QString origin = backend.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash);
        qputenv("QUILLSTONE_BACKEND_URL", origin.toUtf8());
        APIConfig::resetForTesting();
        VeruRazaraz::resetSharedForTesting();

        setAccountDataHooks(nullptr);
        setFlowServiceHooks(nullptr);
        AppStartup startup;
        QVERIFY(typeid(*accountDataHooks()) != typeid(AccountDataHooks));
        QVERIFY(typeid(*flowServiceHooks()) != typeid(FlowServiceHooks));
        QCOMPARE(startup.authManager().authState().kind, AuthState::Kind::Checking);
        startup.run();
        QVERIFY(test::waitUntil([&] { return !startup.authManager().authState().isChecking(); }, 10000));
        QCOMPARE(startup.authManager().authState().kind, AuthState::Kind::Unauthenticated);
        qunsetenv("QUILLSTONE_BACKEND_URL");
    }
};

QTEST_MAIN(TestAppStartup)
#include "tst_appstartup.moc"
