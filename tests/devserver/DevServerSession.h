#pragma once

// The set-up the account and flow journeys share: a fresh home with the
// development backend started in it and the application's shared client
// pointed there, and an account registered, signed in and saving flows
// through the client's own code.

#include "DevServerFixture.h"

#include "core/AuthManager.h"
#include "core/FlowServiceFixture.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "support/TestHome.h"

#include <QTest>

#include <memory>

namespace qs::test {

inline const QString kPassword = QStringLiteral("correct horse battery");

// For init(): a failed start fails the test before it runs.
inline void startDevServerSession(std::unique_ptr<TestHome> &home, DevServerProcess &server)
{
    home = std::make_unique<TestHome>();
    QVERIFY(home->isValid());
    QVERIFY2(server.start(home->path() + QStringLiteral("/devserver")), qPrintable(server.output()));
    useBackend(server.origin());
    // Reachability probes stay on this machine too.
    SyncManager::shared().setFallbackProbeURLs({QUrl(server.origin())});
    SyncManager::shared().setOnline(true);
}

// For cleanup().
inline void stopDevServerSession(std::unique_ptr<TestHome> &home, DevServerProcess &server)
{
    VeruRazaraz::resetSharedForTesting();
    server.stop();
    home.reset();
}

// Registers through the client: request, the code from the server's log,
// verification. The user id of the new session, or empty.
inline QString registerWithClient(DevServerProcess &server, const QString &email)
{
    VeruRazaraz &client = VeruRazaraz::shared();
    auto [challenge, message] = awaitTask(client.requestRegistration(email));
    if (!challenge) {
        qWarning() << "registration refused:" << message.value_or(QString());
        return {};
    }
    const QString code = server.code(email, QStringLiteral("registration"));
    Result<QString> token = awaitTask(client.verifyRegistration(email, kPassword, *challenge, code, true));
    if (!token) {
        qWarning() << "verification refused:" << token.error().description;
        return {};
    }
    return client.getUserIdFromKeychain().value_or(QString());
}

// Signs in through the client and enters the session as the app does.
inline bool signInWithClient(AuthManager &manager, const QString &email)
{
    Result<QString> token = awaitTask(VeruRazaraz::shared().login(email, kPassword, true));
    if (!token) {
        qWarning() << "sign-in refused:" << token.error().description;
        return false;
    }
    QCoro::waitFor(manager.establishSessionFromLogin(*token));
    return manager.authState().isAuthenticated();
}

// Saves `flow` for `uid` on the server; true once the server took it.
inline bool saveToServer(const SavedFlow &flow, const QString &uid)
{
    Collected<bool, std::optional<QString>> saved;
    VeruRazaraz::shared().saveFlow(flow, uid, false, saved.callback());
    return saved.wait(20000) && std::get<0>(saved.last());
}

} // namespace qs::test
