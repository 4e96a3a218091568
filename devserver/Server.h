#pragma once

#include "Credentials.h"
#include "Store.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QHttpServerRequest;

namespace qsdev {

class FlowRooms;

// What a route answers: a status and a JSON object body.
struct Reply {
    int status = 200;
    QJsonObject body;
};

// Error bodies carry a slug under "error" and a sentence under "message";
// the client reads one or the other depending on the call.
Reply failure(int status, const QString &error, const QString &message, QJsonObject extra = {});

// The signed-in user behind a request's bearer token.
struct Caller {
    QString userId;
    QString sessionId;
    QString email;
};

// One stored flow. `body` holds the flow record's keys as the client sent
// them; the server's own fields (revision, generation, routing, sharing) are
// added when the flow is sent out.
struct FlowRecord {
    QString ownerId;
    QString id; // upper-case UUID text
    QJsonObject body;
    QString format;
    qint64 lastModifiedMs = 0;
    qint64 rev = 0;
    QString generationId;
    QJsonObject cellVersions; // "row:col" -> version
};

namespace limits {
inline constexpr qint64 kDefaultBodyBytes = 65536;
// A prepared profile photo is at most 5 MiB; the multipart framing adds a little.
inline constexpr qint64 kPhotoBytes = 5242880;
inline constexpr qint64 kPhotoBodyBytes = kPhotoBytes + 4096;
inline constexpr qint64 kFlowBodyBytes = 24 * 1024 * 1024;
inline constexpr int kMaxRows = 5000;
inline constexpr int kMaxCellsPerRow = 16;
inline constexpr qint64 kMaxCellBytes = 1048576;
inline constexpr qint64 kMaxGridBytes = 5242880;
inline constexpr qint64 kMaxSpeechDocBytes = 5242880;
inline constexpr int kMaxFlowsPerAccount = 5000;
inline constexpr qint64 kMaxStoredBytesPerAccount = 512LL * 1024 * 1024;
inline constexpr int kMaxRegistrationsPerHour = 5;
inline constexpr int kMaxSignInFailures = 10;
inline constexpr qint64 kSignInFailureWindowSeconds = 15 * 60;
inline constexpr qint64 kResendCooldownSeconds = 30;
inline constexpr qint64 kCodeLifetimeSeconds = 15 * 60;
inline constexpr int kMaxCodeAttempts = 5;
inline constexpr qint64 kSessionLifetimeSeconds = 30LL * 24 * 3600;
inline constexpr int kMaxPageSize = 100;
inline constexpr int kMaxMembersPerFlow = 200;
} // namespace limits

class DevServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    struct Options {
        QString dataFolder;
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;
    };

    explicit DevServer(QObject *parent = nullptr);
    ~DevServer() override;

    // Opens the store, loads (or first makes) the signing key and listens.
    bool start(const Options &options, QString *error);
    quint16 port() const { return m_port; }

    // ---- shared with the flow rooms ----
    Store &store() { return m_store; }
    // The caller behind a bearer token, or none with the slug to answer.
    std::optional<Caller> authenticate(const QString &token, QString *slug);
    std::optional<FlowRecord> loadFlow(const QString &ownerId, const QString &flowId);
    bool storeFlow(const FlowRecord &record);
    // "owner", the member's role, or none without access.
    std::optional<QString> roleFor(const QString &userId, const FlowRecord &record);
    // The flow as clients receive it; a summary leaves out the grid and the
    // speech document and says so with "content_omitted".
    QJsonObject flowForClient(const FlowRecord &record, const QString &viewerId, bool summary);
    QString displayNameOf(const QString &userId);
    // The flow a user means by an id: the owner's when named, else the
    // user's own, else one shared with the user.
    std::optional<FlowRecord> resolveFlow(const QString &userId, const QString &flowId,
                                          const std::optional<QString> &ownerId);
    static QString flowPath(const QString &ownerId, const QString &flowId);
    static std::optional<QString> normalizedFlowId(const QString &text);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Request {
        const QHttpServerRequest &http;
        QJsonObject body;
        std::optional<Caller> caller;
    };
    using Handler = Reply (DevServer::*)(const Request &);
    struct Route {
        QByteArray method;
        bool needsSession = true;
        qint64 bodyCap = limits::kDefaultBodyBytes;
        Handler handler = nullptr;
        // The handler reads the body itself (a multipart upload).
        bool rawBody = false;
    };

    void installRoutes();
    Reply dispatch(const QHttpServerRequest &request);
    void onWebSocket();
    // None when a WebSocket upgrade may go ahead, else the HTTP refusal.
    std::optional<Reply> checkUpgrade(const QHttpServerRequest &request);

    // accounts (AccountRoutes.cpp)
    Reply registerRequest(const Request &);
    Reply registerResend(const Request &);
    Reply registerVerify(const Request &);
    Reply login(const Request &);
    Reply securityVerifyRequest(const Request &);
    Reply securityVerify(const Request &);
    Reply appeal(const Request &);
    Reply requestPasswordReset(const Request &);
    Reply profilePhoto(const Request &);
    Reply resetPassword(const Request &);
    Reply validateToken(const Request &);
    Reply verifyEmail(const Request &);
    Reply resendVerification(const Request &);
    Reply logout(const Request &);
    Reply getProfile(const Request &);
    Reply updateProfile(const Request &);
    Reply deleteAccount(const Request &);
    Reply openSession(const QString &userId, const QString &email, const QJsonObject &body);
    std::optional<QString> checkedUserForPassword(const QJsonObject &body, Reply *refusal);

    // flows (FlowRoutes.cpp)
    Reply listFlows(const Request &);
    Reply fetchFlow(const Request &);
    Reply saveFlow(const Request &);
    Reply deleteFlow(const Request &);
    Reply shareFlow(const Request &);
    Reply joinFlow(const Request &);

    // calls with no meaning on one machine
    Reply teamUnavailable(const Request &);
    Reply aiUnavailable(const Request &);
    Reply appVersion(const Request &);

    Store m_store;
    std::unique_ptr<TokenSigner> m_signer;
    std::unique_ptr<FlowRooms> m_rooms;
    QHash<QString, Route> m_routes;
    quint16 m_port = 0;
    QString m_dataFolder;
};

// Checks a flow body against the budgets the client applies to flows it
// reads and copies the record's own keys into `out`; the refusal otherwise.
std::optional<QString> cleanFlowBody(const QJsonObject &in, QJsonObject *out);
// Raises the version of every cell whose text differs between two grids.
void bumpChangedCells(const QJsonArray &before, const QJsonArray &after, QJsonObject *versions);

} // namespace qsdev
