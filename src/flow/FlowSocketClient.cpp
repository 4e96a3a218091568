#include "flow/FlowSocketClient.h"

#include "core/Constants.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Safety.h"
#include "platform/UrlRequest.h"
#include "platform/WebSocketTask.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <cmath>
#include <vector>

namespace qs {

namespace {

constexpr int kMaxStructuralTokens = 500'000;
constexpr int kMaxStrings = 120'000;
constexpr int kMaxBareValueBytes = 256;
constexpr int kReconnectAttemptCap = 60;

std::optional<QString> stringValue(const boost::json::object &data, std::string_view key)
{
    return json::stringAt(data, key);
}

// "code" as an integer, a number's integer value, or signed decimal digits.
std::optional<qint64> codeValue(const boost::json::object &data)
{
    const auto *value = data.if_contains("code");
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->as_int64();
    if (value->is_uint64())
        return value->as_uint64() <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(value->as_uint64())) : std::nullopt;
    if (value->is_double()) {
        const double d = value->as_double();
        if (!std::isfinite(d) || std::abs(d) > 9.0e18)
            return std::nullopt;
        return qint64(d);
    }
    if (value->is_string()) {
        const QString text = json::toQString(value->as_string());
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 code = text.toLongLong(&ok);
        return ok ? std::optional<qint64>(code) : std::nullopt;
    }
    return std::nullopt;
}

bool isOkTrue(const boost::json::object &data)
{
    const auto *ok = data.if_contains("ok");
    return ok && ok->is_bool() && ok->as_bool();
}

void defaultSchedule(int delayMs, QObject *context, std::function<void()> work)
{
    QTimer::singleShot(delayMs, context, std::move(work));
}

} // namespace

FlowSocketClient::FlowSocketClient() : m_scheduler(defaultSchedule) {}

FlowSocketClient::~FlowSocketClient()
{
    m_shouldReconnect = false;
    teardownTask();
}

QString FlowSocketClient::clientId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}

QString FlowSocketClient::userMessage(TerminalFlowAccessFailure failure)
{
    return failure == TerminalFlowAccessFailure::Deleted ? QStringLiteral("This shared flow no longer exists.")
                                                         : QStringLiteral("Your access to this shared flow was revoked.");
}

void FlowSocketClient::configure(Configuration configuration) { m_configuration = std::move(configuration); }

void FlowSocketClient::setSchedulerForTesting(Scheduler scheduler)
{
    m_scheduler = scheduler ? std::move(scheduler) : Scheduler(defaultSchedule);
}

void FlowSocketClient::reportError(const QString &message)
{
    if (onError)
        onError(message);
}

// ---- URL ----

std::optional<QUrl> FlowSocketClient::socketURL(const QUrl &baseURL, const RoomIdentity &room)
{
    if (!baseURL.isValid())
        return std::nullopt;
    QUrl url(baseURL);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (scheme == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
        url.setScheme(QStringLiteral("wss"));
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/ws"), QUrl::StrictMode);

    QStringList items;
    items << QStringLiteral("flow_id=") + safety::encodeQueryValue(room.flowId);
    if (room.ownerId)
        items << QStringLiteral("owner_id=") + safety::encodeQueryValue(*room.ownerId);
    if (room.flowPath)
        items << QStringLiteral("flow_path=") + safety::encodeQueryValue(*room.flowPath);
    items << QStringLiteral("user_name=") + safety::encodeQueryValue(room.userName);
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// ---- connection ----

void FlowSocketClient::connect()
{
    if (!m_configuration) {
        reportError(QStringLiteral("Socket client is not configured"));
        return;
    }
    m_shouldReconnect = true;
    if (!m_task && m_room)
        openConnection();
}

void FlowSocketClient::disconnect()
{
    m_shouldReconnect = false;
    cancelScheduledReconnect();
    teardownTask();
    m_room.reset();
    m_hasConnectedBefore = false;
}

void FlowSocketClient::reconnectWithFreshToken()
{
    if (!m_configuration)
        return;
    m_shouldReconnect = true;
    cancelScheduledReconnect();
    teardownTask();
    if (m_room)
        openConnection();
}

void FlowSocketClient::joinFlow(const QString &flowId, const std::optional<QString> &ownerId,
                                const std::optional<QString> &flowPath, const QString &userName)
{
    RoomIdentity next{flowId, ownerId, flowPath, userName};
    const bool sameRoom = m_room && m_room->same(next);
    m_room = next;
    m_shouldReconnect = true;
    if (m_isConnected && sameRoom) {
        emitJoinFlow(next);
        return;
    }
    if (!sameRoom && m_task) {
        cancelScheduledReconnect();
        teardownTask();
    }
    if (!m_task) {
        cancelScheduledReconnect();
        openConnection();
    }
}

void FlowSocketClient::openConnection()
{
    if (m_task)
        return;
    if (!m_configuration) {
        reportError(QStringLiteral("Socket client is not configured"));
        return;
    }
    if (!m_room)
        return;
    const std::optional<QString> token = m_configuration->tokenProvider ? m_configuration->tokenProvider() : std::nullopt;
    if (!token || token->isEmpty()) {
        reportError(QStringLiteral("Missing auth token"));
        return;
    }
    const std::optional<QUrl> url = socketURL(m_configuration->baseURL, *m_room);
    if (!url) {
        reportError(QStringLiteral("Invalid socket URL"));
        return;
    }
    UrlRequest request;
    request.url = *url;
    request.timeoutSeconds = 60;
    request.setHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8());
    if (m_configuration->deviceSessionProvider) {
        if (const auto device = m_configuration->deviceSessionProvider(); device && !device->isEmpty())
            request.setHeader(QByteArrayLiteral("X-Device-Session"), device->toUtf8());
    }
    request = APIConfig::applyingDevelopmentAccess(std::move(request));

    // Every report carries the generation of its task; a replaced task's
    // late reports are dropped.
    const quint64 generation = ++m_taskGeneration;
    WebSocketTaskDelegate delegate;
    delegate.context = &m_context;
    delegate.bindToContext = true;
    delegate.didOpen = [this, generation](WebSocketTask &) { handleOpened(generation); };
    delegate.didReceiveText = [this, generation](WebSocketTask &, const QString &text) {
        const QByteArray bytes = text.toUtf8();
        handleMessage(generation, bytes);
    };
    delegate.didReceiveBinary = [this, generation](WebSocketTask &, const QByteArray &bytes) {
        handleMessage(generation, bytes);
    };
    delegate.didClose = [this, generation](WebSocketTask &task, int, const QString &reason,
                                           const std::optional<Error> &error) {
        const bool oversized = error && error->code == UrlError::DataLengthExceedsMaximum;
        handleClosed(generation, task.handshakeStatusCode(), error ? QString() : reason, oversized);
    };
    auto *task = new WebSocketTask(std::move(request), std::move(delegate), &m_context);
    QObject::connect(task, &WebSocketTask::completed, task, &QObject::deleteLater);
    task->setMaximumMessageSize(kMaxInboundFrameBytes);
    m_task = task;
    task->resume();
}

void FlowSocketClient::teardownTask()
{
    WebSocketTask *old = m_task;
    m_task = nullptr;
    m_isConnected = false;
    ++m_taskGeneration;
    if (old)
        old->cancel(1000);
}

void FlowSocketClient::cancelScheduledReconnect()
{
    m_reconnectToken = 0;
    m_reconnectAttempt = 0;
}

double FlowSocketClient::reconnectDelay(int attempt, double base, double max)
{
    const int n = std::clamp(attempt, 1, 7);
    return std::min(base * std::pow(2.0, n - 1), max);
}

void FlowSocketClient::scheduleReconnect()
{
    if (!m_shouldReconnect || !m_configuration || !m_room || m_reconnectToken != 0 || m_task)
        return;
    if (m_reconnectAttempt < kReconnectAttemptCap)
        ++m_reconnectAttempt;
    const double delay = reconnectDelay(m_reconnectAttempt, m_reconnectWaitBase, m_reconnectWaitMax);
    const quint64 token = ++m_reconnectTokenCounter;
    m_reconnectToken = token;
    m_scheduler(int(std::lround(delay * 1000.0)), &m_context, [this, token] {
        if (m_reconnectToken != token)
            return;
        m_reconnectToken = 0;
        if (m_shouldReconnect && !m_task)
            openConnection();
    });
}

void FlowSocketClient::handleOpened(quint64 generation)
{
    if (generation != m_taskGeneration || !m_task)
        return;
    m_isConnected = true;
    m_reconnectAttempt = 0;
    const bool before = m_hasConnectedBefore;
    m_hasConnectedBefore = true;
    if (before) {
        if (onReconnected)
            onReconnected();
    } else if (onConnected) {
        onConnected();
    }
}

void FlowSocketClient::handleClosed(quint64 generation, int httpStatus, const QString &reason, bool oversized)
{
    if (generation != m_taskGeneration || !m_task)
        return;
    if (oversized) {
        m_shouldReconnect = false;
        cancelScheduledReconnect();
        teardownTask();
        reportError(QStringLiteral("Collaboration sent an oversized frame and was closed."));
        return;
    }
    handleTransportDrop(reason.isEmpty() ? std::nullopt : std::optional<QString>(reason), httpStatus);
}

void FlowSocketClient::handleTransportDrop(const std::optional<QString> &closeReason, int httpStatus)
{
    const bool wasOpen = m_isConnected;
    m_task = nullptr; // the task deletes itself once complete
    m_isConnected = false;
    ++m_taskGeneration;

    if (closeReason) {
        boost::json::object data;
        data["reason"] = json::toJson(*closeReason);
        if (const auto terminal = terminalFlowAccessFailure(data)) {
            m_shouldReconnect = false;
            cancelScheduledReconnect();
            reportError(userMessage(*terminal));
            return;
        }
    }
    if (httpStatus >= 400) {
        if (onHandshakeRefused)
            onHandshakeRefused(httpStatus);
        if (httpStatus == 404 || httpStatus == 403) {
            m_shouldReconnect = false;
            cancelScheduledReconnect();
            reportError(httpStatus == 404 ? QStringLiteral("This shared flow no longer exists (HTTP 404).")
                                          : QStringLiteral("Your access to this shared flow was revoked (HTTP 403)."));
            return;
        }
        reportError(httpStatus == 401 ? QStringLiteral("Unauthorized (HTTP 401)")
                                      : QStringLiteral("Connection refused (HTTP %1)").arg(httpStatus));
    }
    if (wasOpen && onDisconnected)
        onDisconnected();
    scheduleReconnect();
}

// ---- sending ----

bool FlowSocketClient::emitEvent(const QString &event, const Object &data)
{
    if (!m_task) {
        if (onSendFailure)
            onSendFailure(event);
        return false;
    }
    boost::json::object envelope;
    envelope["event"] = json::toJson(event);
    envelope["data"] = data;
    QByteArray bytes;
    try {
        bytes = json::writeCompact(envelope);
    } catch (...) {
        bytes.clear();
    }
    const QString text = QString::fromUtf8(bytes);
    if (bytes.isEmpty() || bytes.size() > kMaxOutboundFrameBytes || text.toUtf8() != bytes) {
        qWarning().noquote() << QStringLiteral("⚠️ socket: dropping unencodable frame for event ") + event;
        if (onSendFailure)
            onSendFailure(event);
        return false;
    }
    if (!m_task->sendText(text)) {
        // Reported from the event loop, like a send that failed later.
        const quint64 generation = m_taskGeneration;
        QTimer::singleShot(0, &m_context, [this, generation, event] {
            if (generation != m_taskGeneration || !m_task)
                return;
            qWarning().noquote() << QStringLiteral("⚠️ socket: send(%1) failed: the socket is not open").arg(event);
            if (onSendFailure)
                onSendFailure(event);
            handleTransportDrop(std::nullopt, 0);
        });
    }
    return true;
}

void FlowSocketClient::emitJoinFlow(const RoomIdentity &room)
{
    boost::json::object data;
    data["flow_id"] = json::toJson(room.flowId);
    data["user_name"] = json::toJson(room.userName);
    if (room.ownerId)
        data["owner_id"] = json::toJson(*room.ownerId);
    if (room.flowPath)
        data["flow_path"] = json::toJson(*room.flowPath);
    emitEvent(QStringLiteral("join_flow"), data);
}

void FlowSocketClient::leaveFlow() { emitEvent(QStringLiteral("leave_flow"), {}); }

void FlowSocketClient::sendHeartbeat()
{
    if (m_isConnected)
        emitEvent(QStringLiteral("heartbeat"), {});
}

void FlowSocketClient::requestState()
{
    if (m_isConnected)
        emitEvent(QStringLiteral("request_state"), {});
}

void FlowSocketClient::sendCursor(const Object &cursor)
{
    if (m_isConnected)
        emitEvent(QStringLiteral("cursor"), cursor);
}

void FlowSocketClient::sendSetRole(const QString &userId, const QString &role)
{
    if (!m_isConnected)
        return;
    boost::json::object data;
    data["user_id"] = json::toJson(userId);
    data["role"] = json::toJson(role);
    emitEvent(QStringLiteral("set_role"), data);
}

bool FlowSocketClient::sendFlowDelta(const QString &flowId, const std::optional<QString> &ownerId,
                                     const std::optional<QString> &flowPath, const QString &writerId,
                                     const QString &mutationId, qint64 mutationSeq, const boost::json::array &deltas)
{
    if (!m_isConnected)
        return false;
    boost::json::object data;
    data["flow_id"] = json::toJson(flowId);
    data["deltas"] = deltas;
    data["client_id"] = json::toJson(m_clientIdentity);
    data["writer_id"] = json::toJson(writerId);
    data["mutation_id"] = json::toJson(mutationId);
    data["mutation_seq"] = mutationSeq;
    if (ownerId)
        data["owner_id"] = json::toJson(*ownerId);
    if (flowPath)
        data["flow_path"] = json::toJson(*flowPath);
    return emitEvent(QStringLiteral("flow_delta"), data);
}

bool FlowSocketClient::sendFlowUpdate(const QString &flowId, const std::optional<QString> &ownerId,
                                      const std::optional<QString> &flowPath, const QString &writerId,
                                      const QString &mutationId, qint64 mutationSeq, std::optional<qint64> baseRev,
                                      const Object &flow)
{
    if (!m_isConnected)
        return false;
    boost::json::object data;
    data["flow_id"] = json::toJson(flowId);
    data["flow"] = flow;
    data["client_id"] = json::toJson(m_clientIdentity);
    data["writer_id"] = json::toJson(writerId);
    data["mutation_id"] = json::toJson(mutationId);
    data["mutation_seq"] = mutationSeq;
    if (baseRev)
        data["base_rev"] = *baseRev;
    if (ownerId)
        data["owner_id"] = json::toJson(*ownerId);
    if (flowPath)
        data["flow_path"] = json::toJson(*flowPath);
    return emitEvent(QStringLiteral("flow_update"), data);
}

// ---- receiving ----

bool FlowSocketClient::preflightFrameJSON(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxInboundFrameBytes)
        return false;
    std::vector<char> closers;
    closers.reserve(kMaxNesting);
    qint64 tokens = 0;
    qint64 strings = 0;
    bool inString = false;
    bool escaped = false;
    bool rootClosed = false;
    bool rootStarted = false;
    int bareLength = 0;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            } else if (byte < 0x20) {
                return false;
            }
            continue;
        }
        const bool whitespace = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
        const bool structural = byte == '{' || byte == '[' || byte == '}' || byte == ']' || byte == ',' || byte == ':';
        if (whitespace || structural || byte == '"')
            bareLength = 0;
        if (whitespace)
            continue;
        if (rootClosed)
            return false; // anything after the root
        switch (byte) {
        case '{':
        case '[':
            if (closers.size() >= size_t(kMaxNesting))
                return false;
            closers.push_back(byte == '{' ? '}' : ']');
            rootStarted = true;
            if (++tokens > kMaxStructuralTokens)
                return false;
            break;
        case '}':
        case ']':
            if (closers.empty() || closers.back() != char(byte))
                return false;
            closers.pop_back();
            if (closers.empty())
                rootClosed = true;
            if (++tokens > kMaxStructuralTokens)
                return false;
            break;
        case ',':
        case ':':
            if (closers.empty())
                return false;
            if (++tokens > kMaxStructuralTokens)
                return false;
            break;
        case '"':
            if (closers.empty())
                return false;
            if (++strings > kMaxStrings)
                return false;
            inString = true;
            break;
        default:
            if (closers.empty())
                return false; // a bare value as the root
            if (++bareLength > kMaxBareValueBytes)
                return false;
            break;
        }
    }
    return rootStarted && rootClosed && !inString;
}

FlowSocketClient::ParseOutcome FlowSocketClient::parseFrame(QByteArrayView bytes)
{
    if (bytes.size() > kMaxInboundFrameBytes)
        return Oversized{};
    if (!preflightFrameJSON(bytes))
        return Ignored{};
    auto parsed = json::parseObject(bytes, kMaxNesting + 1);
    if (!parsed)
        return Ignored{};
    const auto name = json::stringAt(*parsed, "event");
    if (!name || name->size() > kMaxEventNameLength)
        return Ignored{};
    boost::json::object data;
    if (const auto *value = parsed->if_contains("data"); value && value->is_object())
        data = value->as_object();
    return Event{*name, std::move(data)};
}

void FlowSocketClient::handleMessage(quint64 generation, QByteArrayView bytes)
{
    if (generation != m_taskGeneration || !m_task)
        return;
    ParseOutcome outcome = parseFrame(bytes);
    if (std::holds_alternative<Oversized>(outcome)) {
        m_shouldReconnect = false;
        cancelScheduledReconnect();
        teardownTask();
        reportError(QStringLiteral("Collaboration sent an oversized frame and was closed."));
        return;
    }
    if (auto *event = std::get_if<Event>(&outcome))
        dispatchEvent(event->name, event->data);
}

std::optional<FlowSocketClient::TerminalFlowAccessFailure>
FlowSocketClient::terminalFlowAccessFailure(const Object &data)
{
    const QString reason = stringValue(data, "reason").value_or(QString()).toLower();
    const QString message = stringValue(data, "message").value_or(QString()).toLower();
    const std::optional<qint64> code = codeValue(data);
    if (code == 404 || reason == QLatin1String("flow_deleted") || reason == QLatin1String("flow_replaced")
        || reason == QLatin1String("flow_not_found") || reason == QLatin1String("not_found")
        || message.contains(QLatin1String("flow not found")) || message.contains(QLatin1String("flow no longer exists")))
        return TerminalFlowAccessFailure::Deleted;
    if (reason == QLatin1String("access_revoked") || message.contains(QLatin1String("access revoked"))
        || message.contains(QLatin1String("access to this flow was removed"))
        || message.contains(QLatin1String("access to this shared flow was revoked")))
        return TerminalFlowAccessFailure::Revoked;
    return std::nullopt;
}

void FlowSocketClient::terminate(TerminalFlowAccessFailure failure)
{
    m_shouldReconnect = false;
    cancelScheduledReconnect();
    teardownTask();
    reportError(userMessage(failure));
}

void FlowSocketClient::dispatchEvent(const QString &name, const Object &data)
{
    const auto call = [&data](const std::function<void(const Object &)> &callback) {
        if (callback)
            callback(data);
    };
    if (name == QLatin1String("connected")) {
        m_isConnected = true;
    } else if (name == QLatin1String("joined_flow")) {
        const auto *ok = data.if_contains("ok");
        if (ok && ok->is_bool() && !ok->as_bool()) {
            const QString message = stringValue(data, "message").value_or(QStringLiteral("Join flow failed"));
            if (const auto terminal = terminalFlowAccessFailure(data))
                terminate(*terminal);
            else
                reportError(message);
            return;
        }
        call(onJoinedFlow);
    } else if (name == QLatin1String("heartbeat_ack")) {
        if (onHeartbeatAck)
            onHeartbeatAck();
    } else if (name == QLatin1String("flow_state")) {
        const auto *flow = data.if_contains("flow");
        if (!isOkTrue(data) || !flow || !flow->is_object())
            return;
        std::optional<qint64> seq;
        if (const auto *value = data.if_contains("seq")) {
            if (value->is_int64())
                seq = value->as_int64();
            else if (value->is_uint64() && value->as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
                seq = qint64(value->as_uint64());
        }
        if (onFlowState)
            onFlowState(flow->as_object(), stringValue(data, "client_id"), seq);
    } else if (name == QLatin1String("flow_delta")) {
        if (isOkTrue(data))
            call(onFlowDelta);
    } else if (name == QLatin1String("presence_update")) {
        if (isOkTrue(data))
            call(onPresenceUpdate);
    } else if (name == QLatin1String("cursor_update")) {
        if (isOkTrue(data))
            call(onCursorUpdate);
    } else if (name == QLatin1String("comment_update")) {
        if (isOkTrue(data))
            call(onCommentUpdate);
    } else if (name == QLatin1String("suggestion_update")) {
        if (isOkTrue(data))
            call(onSuggestionUpdate);
    } else if (name == QLatin1String("roles_update")) {
        if (isOkTrue(data))
            call(onRolesUpdate);
    } else if (name == QLatin1String("flow_delta_ack")) {
        call(onFlowDeltaAck);
    } else if (name == QLatin1String("flow_update_ack")) {
        call(onFlowUpdateAck);
    } else if (name == QLatin1String("flow_deleted")) {
        terminate(TerminalFlowAccessFailure::Deleted);
    } else if (name == QLatin1String("error")) {
        const QString message = stringValue(data, "message").value_or(QStringLiteral("Socket error"));
        if (const auto terminal = terminalFlowAccessFailure(data))
            terminate(*terminal);
        else
            reportError(message);
    }
}

} // namespace qs
