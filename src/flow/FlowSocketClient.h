#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <boost/json/object.hpp>

#include <functional>
#include <optional>
#include <variant>

namespace qs {

class WebSocketTask;

// The one WebSocket connection to the backend's room of a shared flow: the
// room URL and handshake, JSON envelopes out and in, the bounds every
// inbound frame is checked against before parsing, terminal outcomes (the
// flow is gone, access ended) and the reconnect back-off. Payloads are
// opaque objects that FlowCollaborationManager builds and reads.
// Main thread; every callback runs there.
class FlowSocketClient {
public:
    using Object = boost::json::object;
    using TextProvider = std::function<std::optional<QString>()>;
    // Runs `work` after `delayMs` on the main thread unless `context` is gone.
    using Scheduler = std::function<void(int delayMs, QObject *context, std::function<void()> work)>;

    static constexpr qint64 kMaxInboundFrameBytes = 18'874'368;
    static constexpr qint64 kMaxOutboundFrameBytes = 5'242'880;
    static constexpr int kMaxEventNameLength = 80;
    static constexpr int kMaxNesting = 64;

    struct Configuration {
        QUrl baseURL;
        TextProvider tokenProvider;
        TextProvider deviceSessionProvider;
    };

    struct RoomIdentity {
        QString flowId;
        std::optional<QString> ownerId;
        std::optional<QString> flowPath;
        QString userName;

        // The user name is not part of a room's identity.
        bool same(const RoomIdentity &other) const
        {
            return flowId == other.flowId && ownerId == other.ownerId && flowPath == other.flowPath;
        }
    };

    enum class TerminalFlowAccessFailure { Deleted, Revoked };
    static QString userMessage(TerminalFlowAccessFailure failure);

    struct Ignored {};
    struct Oversized {};
    struct Event {
        QString name;
        Object data;
    };
    using ParseOutcome = std::variant<Ignored, Oversized, Event>;

    FlowSocketClient();
    ~FlowSocketClient();
    FlowSocketClient(const FlowSocketClient &) = delete;
    FlowSocketClient &operator=(const FlowSocketClient &) = delete;

    // One random identifier per process run, sent with writes as
    // "client_id" so echoes of this run's own writes can be told apart.
    static QString clientId();
    // The id this client sends and recognises its echoes by: clientId(),
    // unless a test runs two clients in one process.
    const QString &clientIdentity() const { return m_clientIdentity; }
    void setClientIdentityForTesting(const QString &id) { m_clientIdentity = id; }

    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<void()> onReconnected;
    std::function<void(const Object &flow, const std::optional<QString> &clientId, std::optional<qint64> seq)> onFlowState;
    std::function<void(const Object &)> onFlowDelta;
    std::function<void(const Object &)> onFlowDeltaAck;
    std::function<void(const Object &)> onFlowUpdateAck;
    std::function<void(const Object &)> onPresenceUpdate;
    std::function<void(const Object &)> onCursorUpdate;
    std::function<void(const Object &)> onCommentUpdate;
    std::function<void(const Object &)> onSuggestionUpdate;
    std::function<void(const Object &)> onRolesUpdate;
    std::function<void(const QString &)> onError;
    std::function<void(const QString &event)> onSendFailure;
    std::function<void(const Object &)> onJoinedFlow;
    std::function<void()> onHeartbeatAck;
    // The refused handshake's HTTP status, before onError; lets the owner
    // hand a 401 to the account session.
    std::function<void(int status)> onHandshakeRefused;

    void configure(Configuration configuration);
    bool isConfigured() const { return m_configuration.has_value(); }
    void setSchedulerForTesting(Scheduler scheduler);

    void connect();
    void disconnect();
    void reconnectWithFreshToken();
    void joinFlow(const QString &flowId, const std::optional<QString> &ownerId, const std::optional<QString> &flowPath,
                  const QString &userName);
    void leaveFlow();
    void sendHeartbeat();
    void requestState();
    void sendCursor(const Object &cursor);
    void sendSetRole(const QString &userId, const QString &role);
    bool sendFlowDelta(const QString &flowId, const std::optional<QString> &ownerId,
                       const std::optional<QString> &flowPath, const QString &writerId, const QString &mutationId,
                       qint64 mutationSeq, const boost::json::array &deltas);
    bool sendFlowUpdate(const QString &flowId, const std::optional<QString> &ownerId,
                        const std::optional<QString> &flowPath, const QString &writerId, const QString &mutationId,
                        qint64 mutationSeq, std::optional<qint64> baseRev, const Object &flow);
    bool emitEvent(const QString &event, const Object &data);

    bool isConnected() const { return m_isConnected; }
    bool hasTask() const { return m_task != nullptr; }
    bool shouldReconnect() const { return m_shouldReconnect; }
    int reconnectAttempt() const { return m_reconnectAttempt; }
    const std::optional<RoomIdentity> &room() const { return m_room; }

    static std::optional<QUrl> socketURL(const QUrl &baseURL, const RoomIdentity &room);
    static ParseOutcome parseFrame(QByteArrayView bytes);
    static bool preflightFrameJSON(QByteArrayView bytes);
    static std::optional<TerminalFlowAccessFailure> terminalFlowAccessFailure(const Object &data);
    // The back-off before reconnect attempt `attempt` (1-based), in seconds.
    static double reconnectDelay(int attempt, double base = 1.0, double max = 30.0);

private:
    void openConnection();
    void teardownTask();
    void cancelScheduledReconnect();
    void scheduleReconnect();
    void emitJoinFlow(const RoomIdentity &room);
    void handleOpened(quint64 generation);
    void handleClosed(quint64 generation, int httpStatus, const QString &reason, bool oversized);
    void handleTransportDrop(const std::optional<QString> &closeReason, int httpStatus);
    void handleMessage(quint64 generation, QByteArrayView bytes);
    void dispatchEvent(const QString &name, const Object &data);
    void terminate(TerminalFlowAccessFailure failure);
    void reportError(const QString &message);

    std::optional<Configuration> m_configuration;
    std::optional<RoomIdentity> m_room;
    WebSocketTask *m_task = nullptr;
    // Rises with every task; reports of an older task are ignored.
    quint64 m_taskGeneration = 0;
    bool m_isConnected = false;
    bool m_hasConnectedBefore = false;
    bool m_shouldReconnect = false;
    int m_reconnectAttempt = 0;
    // Non-zero while a reconnect is scheduled; a cancel moves it on.
    quint64 m_reconnectToken = 0;
    quint64 m_reconnectTokenCounter = 0;
    double m_reconnectWaitBase = 1.0;
    double m_reconnectWaitMax = 30.0;
    Scheduler m_scheduler;
    QString m_clientIdentity = clientId();
    // Bounds timers and socket reports to this client's life.
    QObject m_context;
};

} // namespace qs
