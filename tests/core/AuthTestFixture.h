#pragma once

// Shared set-up of the account-session tests: a private home, a real
// backend on 127.0.0.1 and session tokens with chosen claims.

#include "BackendTestFixture.h"
#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace qs::test {

// A JSON Web Token with the given claims; the signature is not checked by
// the client, so any third segment will do.
inline QString makeToken(const QJsonObject &claims)
{
    const auto encode = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QByteArray header = encode(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = encode(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(header + '.' + payload + '.' + encode("signature"));
}

inline QString tokenFor(const QString &uid, qint64 expiresInSeconds = 3600)
{
    return makeToken({{QStringLiteral("user_id"), uid},
                      {QStringLiteral("exp"), double(QDateTime::currentSecsSinceEpoch() + expiresInSeconds)}});
}

// What a persisted sign-in leaves in the Keychain.
inline void storeSessionToken(const QString &token)
{
    Keychain::write(Keychain::Service, QStringLiteral("authToken"), token.toUtf8());
}

inline void storeDeviceSession(const QString &deviceSession)
{
    Keychain::write(Keychain::Service, QStringLiteral("deviceSession"), deviceSession.toUtf8());
}

inline bool keychainHas(const QString &account)
{
    const auto item = Keychain::read(Keychain::Service, account);
    return item.ok() && item.value().has_value();
}

// An origin on 127.0.0.1 where nothing listens: connections are refused at
// once, which is how an unusable network looks to the client.
inline QString refusedOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

inline QString originOf(const LoopbackHttpServer &server)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.port());
}

// Points a fresh backend client at `origin`.
inline void useBackend(const QString &origin)
{
    qputenv("QUILLSTONE_BACKEND_URL", origin.toUtf8());
    APIConfig::resetForTesting();
    VeruRazaraz::resetSharedForTesting();
    VeruRazaraz::shared().setBaseURLForTesting(origin);
}

// A fresh private home and a started loopback backend that the configuration
// and a fresh client point at; false when the backend could not listen.
// `tearDownClient` (BackendTestFixture.h) takes it down again.
// `ownThread` serves replies from the server's own thread, for tests that
// block the main thread while a request is in flight.
inline bool startHomeWithBackend(std::unique_ptr<TestHome> &home, std::unique_ptr<LoopbackHttpServer> &server,
                                 bool ownThread)
{
    home = std::make_unique<TestHome>();
    server = std::make_unique<LoopbackHttpServer>();
    if (!(ownThread ? server->startOnThread() : server->start()))
        return false;
    useBackend(originOf(*server));
    return true;
}

// For init(): freshClientHome, a started loopback backend, and the
// configuration and a fresh client pointed at it; a backend that cannot
// listen fails the test before it runs. `tearDownClient` takes it down.
inline void startClientOnLoopback(std::unique_ptr<TestHome> &home, std::unique_ptr<LoopbackHttpServer> &server)
{
    freshClientHome(home);
    QVERIFY(startLoopback(server));
    useBackend(originOf(*server));
}

inline Reply jsonReply(const QByteArray &body, int status = 200)
{
    return Reply{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body};
}

// Counts posts of one notification and the threads they arrived on.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QString &name)
    {
        m_id = NotificationCenter::defaultCenter().addObserver(
            name, nullptr,
            [this](const Notification &) {
                ++count;
                onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            NotificationCenter::Delivery::PostingThread);
    }
    ~NotificationRecorder() { NotificationCenter::defaultCenter().removeObserver(m_id); }
    NotificationRecorder(const NotificationRecorder &) = delete;
    NotificationRecorder &operator=(const NotificationRecorder &) = delete;

    std::atomic<int> count{0};
    std::atomic<bool> onMainThread{true};

private:
    NotificationCenter::ObserverId m_id = 0;
};

} // namespace qs::test
