#include "Server.h"

#include <QFile>
#include <QJsonDocument>

#include "FlowRooms.h"
#include "Json.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QtDebug>

namespace qsdev {

Reply failure(int status, const QString &error, const QString &message, QJsonObject extra)
{
    extra.insert(QStringLiteral("error"), error);
    extra.insert(QStringLiteral("message"), message);
    return Reply{status, extra};
}

namespace {

const QString kSigningKeySetting = QStringLiteral("token_signing_key");

QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

bool isUpgrade(const QHttpServerRequest &request)
{
    return headerValue(request, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

} // namespace

DevServer::DevServer(QObject *parent) : QAbstractHttpServer(parent)
{
    installRoutes();
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &DevServer::onWebSocket);
}

DevServer::~DevServer()
{
    m_rooms.reset();
    m_store.close();
}

bool DevServer::start(const Options &options, QString *error)
{
    if (!passwords::initialize()) {
        *error = QStringLiteral("libsodium could not be initialised");
        return false;
    }
    m_dataFolder = options.dataFolder;
    if (!m_store.open(options.dataFolder, error))
        return false;
    // The signing key lives in the server's own settings: made once per data
    // folder, never built into the program.
    std::optional<QByteArray> key = m_store.setting(kSigningKeySetting);
    if (!key || key->size() < 32) {
        key = QByteArray::fromHex(randomHex(32).toLatin1());
        if (!m_store.setSetting(kSigningKeySetting, *key)) {
            *error = QStringLiteral("cannot store the token signing key");
            return false;
        }
    }
    m_signer = std::make_unique<TokenSigner>(*key);
    m_rooms = std::make_unique<FlowRooms>(*this);
    m_port = listen(options.address, options.port);
    if (m_port == 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(options.address.toString()).arg(options.port);
        return false;
    }
    return true;
}

void DevServer::installRoutes()
{
    const auto post = [this](const char *path, Handler handler, bool needsSession = true,
                             qint64 cap = limits::kDefaultBodyBytes) {
        m_routes.insert(QStringLiteral("POST ") + QLatin1String(path), Route{"POST", needsSession, cap, handler});
    };
    const auto get = [this](const char *path, Handler handler, bool needsSession = true) {
        m_routes.insert(QStringLiteral("GET ") + QLatin1String(path), Route{"GET", needsSession, 0, handler});
    };
    post("/register_request", &DevServer::registerRequest, false);
    post("/register_resend", &DevServer::registerResend, false);
    post("/register_verify", &DevServer::registerVerify, false);
    post("/login", &DevServer::login, false);
    post("/security/verify_request", &DevServer::securityVerifyRequest, false);
    post("/security/verify", &DevServer::securityVerify, false);
    post("/appeal", &DevServer::appeal, false);
    post("/request_password_reset", &DevServer::requestPasswordReset, false);
    post("/reset_password", &DevServer::resetPassword, false);
    m_routes.insert(QStringLiteral("POST /profile_photo"),
                    Route{"POST", true, limits::kPhotoBodyBytes, &DevServer::profilePhoto, true});
    post("/validate_token", &DevServer::validateToken, false);
    post("/logout", &DevServer::logout, false);
    post("/verify_email", &DevServer::verifyEmail);
    post("/resend_verification", &DevServer::resendVerification);
    get("/get_profile", &DevServer::getProfile);
    post("/update_profile", &DevServer::updateProfile);
    post("/delete_account", &DevServer::deleteAccount);
    get("/flows", &DevServer::listFlows);
    post("/fetch_flow", &DevServer::fetchFlow);
    post("/save_flow", &DevServer::saveFlow, true, limits::kFlowBodyBytes);
    post("/delete_flow", &DevServer::deleteFlow);
    post("/share_flow", &DevServer::shareFlow);
    post("/join_flow", &DevServer::joinFlow);
    get("/app_version", &DevServer::appVersion, false);
    get("/team/formats", &DevServer::teamUnavailable);
    post("/team/formats", &DevServer::teamUnavailable);
    get("/team/posts", &DevServer::teamUnavailable);
    post("/team/prep/flow_link", &DevServer::teamUnavailable);
    for (const char *path : {"/debate_chat", "/debate_search", "/get_round_analysis", "/cross_examination",
                             "/response_suggestion", "/ai_fact_check"})
        post(path, &DevServer::aiUnavailable);
}

bool DevServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Qt hands an upgrade to the WebSocket server when this accepts it; a
    // declined one reaches missingHandler, which answers with the status the
    // client's socket reads (401 session, 403 access, 404 flow).
    if (isUpgrade(request))
        return !checkUpgrade(request);
    const Reply reply = dispatch(request);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(compact(reply.body), {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
    return true;
}

void DevServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    if (isUpgrade(request)) {
        const Reply refusal = checkUpgrade(request).value_or(
            failure(400, QStringLiteral("bad_upgrade"), QStringLiteral("The upgrade could not be completed.")));
        qInfo().noquote() << "GET" << request.url().path() << "(upgrade)" << refusal.status;
        responder.write(compact(refusal.body), {{"Content-Type", "application/json"}},
                        static_cast<QHttpServerResponder::StatusCode>(refusal.status));
        return;
    }
    responder.write(compact(failure(404, QStringLiteral("not_found"), QStringLiteral("No such route.")).body),
                    {{"Content-Type", "application/json"}}, QHttpServerResponder::StatusCode::NotFound);
}

Reply DevServer::dispatch(const QHttpServerRequest &http)
{
    const QString path = http.url().path();
    const QByteArray method = methodName(http.method());
    const auto logged = [&](Reply reply) {
        qInfo().noquote() << method << path << reply.status;
        return reply;
    };
    // The root answers anyone: the client's reachability probe asks here.
    if (path == QLatin1String("/") && (method == "GET" || method == "HEAD"))
        return Reply{200, {{QStringLiteral("service"), QStringLiteral("Quillstone development backend")}}};
    // The reachability probe of the client asks with HEAD; it only needs an answer.
    const QByteArray routeMethod = method == "HEAD" ? QByteArray("GET") : method;
    const auto route = m_routes.constFind(QString::fromLatin1(routeMethod) + u' ' + path);
    if (route == m_routes.constEnd()) {
        for (const char *other : {"GET ", "POST "}) {
            if (m_routes.contains(QLatin1String(other) + path))
                return logged(failure(405, QStringLiteral("method_not_allowed"),
                                      QStringLiteral("Use %1for this route.").arg(QLatin1String(other))));
        }
        return logged(failure(404, QStringLiteral("not_found"), QStringLiteral("No such route: ") + path));
    }
    if (method == "HEAD")
        return logged(Reply{200, {}});
    if (http.body().size() > route->bodyCap && route->method == "POST")
        return logged(failure(413, QStringLiteral("payload_too_large"), QStringLiteral("The request body is too large.")));

    Request request{http, {}, std::nullopt};
    if (route->method == "POST" && !route->rawBody && !http.body().isEmpty()) {
        std::optional<QJsonObject> body = parseObject(http.body());
        if (!body)
            return logged(failure(400, QStringLiteral("invalid_json"),
                                  QStringLiteral("The request body is not a JSON object this server can read.")));
        request.body = std::move(*body);
    }

    const QByteArray authorization = headerValue(http, "Authorization");
    if (authorization.startsWith("Bearer ")) {
        QString slug;
        request.caller = authenticate(QString::fromLatin1(authorization.mid(7)), &slug);
        if (!request.caller && route->needsSession)
            return logged(failure(401, slug, QStringLiteral("Your session has ended. Sign in again.")));
    } else if (route->needsSession) {
        return logged(failure(401, QStringLiteral("missing_token"), QStringLiteral("Sign in first.")));
    }
    return logged((this->*(route->handler))(request));
}

std::optional<Reply> DevServer::checkUpgrade(const QHttpServerRequest &request)
{
    if (request.url().path() != QLatin1String("/ws"))
        return failure(404, QStringLiteral("not_found"), QStringLiteral("No such socket route."));
    const QByteArray authorization = headerValue(request, "Authorization");
    QString slug = QStringLiteral("missing_token");
    std::optional<Caller> caller;
    if (authorization.startsWith("Bearer "))
        caller = authenticate(QString::fromLatin1(authorization.mid(7)), &slug);
    if (!caller)
        return failure(401, slug, QStringLiteral("Your session has ended. Sign in again."));
    const QUrlQuery query(request.url());
    if (!query.hasQueryItem(QStringLiteral("flow_id")))
        return std::nullopt; // the room is named by "join_flow" then
    const std::optional<QString> flowId =
        normalizedFlowId(query.queryItemValue(QStringLiteral("flow_id"), QUrl::FullyDecoded));
    std::optional<QString> ownerId;
    if (query.hasQueryItem(QStringLiteral("owner_id")))
        ownerId = query.queryItemValue(QStringLiteral("owner_id"), QUrl::FullyDecoded);
    if (flowId && resolveFlow(caller->userId, *flowId, ownerId))
        return std::nullopt;
    if (flowId && ownerId && loadFlow(*ownerId, *flowId))
        return failure(403, QStringLiteral("access_revoked"), QStringLiteral("Your access to this shared flow was revoked."));
    return failure(404, QStringLiteral("flow_not_found"), QStringLiteral("This shared flow no longer exists."));
}

std::optional<Caller> DevServer::authenticate(const QString &token, QString *slug)
{
    *slug = QStringLiteral("invalid_token");
    const std::optional<QJsonObject> claims = m_signer->verify(token);
    if (!claims)
        return std::nullopt;
    const QString userId = stringAt(*claims, QStringLiteral("user_id")).value_or(QString());
    const QString sessionId = stringAt(*claims, QStringLiteral("sid")).value_or(QString());
    QSqlQuery query(m_store.db());
    if (!m_store.run(query, QStringLiteral("SELECT s.user_id, u.email FROM sessions s JOIN users u ON u.id = s.user_id "
                                           "WHERE s.id = ? AND s.expires_at > ?"),
                     {sessionId, QDateTime::currentSecsSinceEpoch()})
        || !query.next() || query.value(0).toString() != userId) {
        *slug = QStringLiteral("session_expired");
        return std::nullopt;
    }
    return Caller{userId, sessionId, query.value(1).toString()};
}

// ---- flows shared by the HTTP routes and the rooms ----

QString DevServer::flowPath(const QString &ownerId, const QString &flowId)
{
    return QStringLiteral("flow_users/") + ownerId + QStringLiteral("/flows/") + flowId;
}

std::optional<QString> DevServer::normalizedFlowId(const QString &text)
{
    if (text.size() > 64)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<FlowRecord> DevServer::loadFlow(const QString &ownerId, const QString &flowId)
{
    QSqlQuery query(m_store.db());
    if (!m_store.run(query, QStringLiteral("SELECT body, format, last_modified_ms, rev, generation_id, cell_versions "
                                           "FROM flows WHERE owner_id = ? AND id = ?"),
                     {ownerId, flowId})
        || !query.next())
        return std::nullopt;
    FlowRecord record;
    record.ownerId = ownerId;
    record.id = flowId;
    record.body = parseObject(query.value(0).toByteArray()).value_or(QJsonObject());
    record.format = query.value(1).toString();
    record.lastModifiedMs = query.value(2).toLongLong();
    record.rev = query.value(3).toLongLong();
    record.generationId = query.value(4).toString();
    record.cellVersions = parseObject(query.value(5).toByteArray()).value_or(QJsonObject());
    return record;
}

bool DevServer::storeFlow(const FlowRecord &record)
{
    return m_store.exec(
        QStringLiteral("INSERT INTO flows(owner_id, id, body, format, last_modified_ms, rev, generation_id, cell_versions) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(owner_id, id) DO UPDATE SET body = excluded.body, "
                       "format = excluded.format, last_modified_ms = excluded.last_modified_ms, rev = excluded.rev, "
                       "generation_id = excluded.generation_id, cell_versions = excluded.cell_versions"),
        {record.ownerId, record.id, QString::fromUtf8(compact(record.body)), record.format, record.lastModifiedMs,
         record.rev, record.generationId, QString::fromUtf8(compact(record.cellVersions))});
}

std::optional<QString> DevServer::roleFor(const QString &userId, const FlowRecord &record)
{
    if (userId == record.ownerId)
        return QStringLiteral("owner");
    const std::optional<QVariant> role =
        m_store.scalar(QStringLiteral("SELECT role FROM flow_members WHERE owner_id = ? AND flow_id = ? AND user_id = ?"),
                       {record.ownerId, record.id, userId});
    if (!role)
        return std::nullopt;
    return role->toString();
}

QString DevServer::displayNameOf(const QString &userId)
{
    QSqlQuery query(m_store.db());
    if (!m_store.run(query, QStringLiteral("SELECT display_name, email FROM users WHERE id = ?"), {userId}) || !query.next())
        return QStringLiteral("Anonymous");
    const QString name = query.value(0).toString().trimmed();
    if (!name.isEmpty())
        return name;
    return query.value(1).toString().section(u'@', 0, 0);
}

std::optional<FlowRecord> DevServer::resolveFlow(const QString &userId, const QString &flowId,
                                                 const std::optional<QString> &ownerId)
{
    if (ownerId && !ownerId->isEmpty()) {
        std::optional<FlowRecord> record = loadFlow(*ownerId, flowId);
        if (record && roleFor(userId, *record))
            return record;
        return std::nullopt;
    }
    if (std::optional<FlowRecord> own = loadFlow(userId, flowId))
        return own;
    const std::optional<QVariant> owner =
        m_store.scalar(QStringLiteral("SELECT owner_id FROM flow_members WHERE flow_id = ? AND user_id = ? "
                                      "ORDER BY joined_at, owner_id LIMIT 1"),
                       {flowId, userId});
    if (!owner)
        return std::nullopt;
    return loadFlow(owner->toString(), flowId);
}

QJsonObject DevServer::flowForClient(const FlowRecord &record, const QString &viewerId, bool summary)
{
    QJsonObject flow = record.body;
    flow.insert(QStringLiteral("id"), record.id);
    flow.insert(QStringLiteral("owner_id"), record.ownerId);
    flow.insert(QStringLiteral("flow_path"), flowPath(record.ownerId, record.id));
    flow.insert(QStringLiteral("rev"), record.rev);
    flow.insert(QStringLiteral("generation_id"), record.generationId);
    flow.insert(QStringLiteral("ownerDisplayName"), displayNameOf(record.ownerId));

    QSqlQuery query(m_store.db());
    QJsonArray sharedWith;
    QJsonArray collaborators;
    QJsonObject roles;
    if (m_store.run(query, QStringLiteral("SELECT user_id, role FROM flow_members WHERE owner_id = ? AND flow_id = ? "
                                          "ORDER BY joined_at, user_id"),
                    {record.ownerId, record.id})) {
        while (query.next()) {
            const QString member = query.value(0).toString();
            sharedWith.append(member);
            roles.insert(member, query.value(1).toString());
            collaborators.append(QJsonObject{{QStringLiteral("user_id"), member},
                                             {QStringLiteral("display_name"), displayNameOf(member)}});
        }
    }
    if (!sharedWith.isEmpty()) {
        roles.insert(record.ownerId, QStringLiteral("owner"));
        flow.insert(QStringLiteral("isShared"), true);
        flow.insert(QStringLiteral("sharedWith"), sharedWith);
        flow.insert(QStringLiteral("collaborators"), collaborators);
        flow.insert(QStringLiteral("collabRoles"), roles);
    }
    if (viewerId != record.ownerId)
        flow.insert(QStringLiteral("access_type"), QStringLiteral("shared"));
    else
        flow.remove(QStringLiteral("access_type"));
    if (summary) {
        flow.insert(QStringLiteral("flowData"), QJsonArray());
        flow.remove(QStringLiteral("speechDocContent"));
        flow.insert(QStringLiteral("content_omitted"), true);
    }
    return flow;
}

// ---- the flow rooms ----

void DevServer::onWebSocket()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (socket && m_rooms)
            m_rooms->accept(std::move(socket));
    }
}

// ---- calls with no local meaning ----

Reply DevServer::teamUnavailable(const Request &)
{
    return failure(404, QStringLiteral("no_team"),
                   QStringLiteral("Teams are not available on the development backend."));
}

// The release record is <data>/release.json when that file holds a JSON
// object, read on every request so it can be changed while the server runs;
// otherwise a record that neither blocks nor announces anything.
Reply DevServer::appVersion(const Request &)
{
    QFile file(m_dataFolder + QStringLiteral("/release.json"));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.read(65536));
        if (document.isObject())
            return Reply{200, document.object()};
    }
    return Reply{200, QJsonObject{{QStringLiteral("latestVersion"), QString()},
                                  {QStringLiteral("latestBuild"), 0},
                                  {QStringLiteral("minSupportedBuild"), 0},
                                  {QStringLiteral("downloadUrl"), QString()},
                                  {QStringLiteral("releaseNotesUrl"), QString()}}};
}

Reply DevServer::aiUnavailable(const Request &)
{
    return failure(503, QStringLiteral("unavailable"),
                   QStringLiteral("AI features are not available on the development backend."));
}

} // namespace qsdev
