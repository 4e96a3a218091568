#pragma once

#include "Server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <map>
#include <memory>

namespace qsdev {

// The "/ws" rooms: one per shared flow that has someone in it. A room
// numbers its events ("seq"), applies cell deltas against per-cell versions
// and whole-flow updates against the flow's revision, stores every accepted
// change at once and relays it to the room's other sockets.
class FlowRooms : public QObject {
    Q_OBJECT

public:
    // Inbound frames: the client's own outbound cap plus room for the envelope.
    static constexpr qint64 kMaxFrameBytes = 5242880 + 65536;
    static constexpr int kMaxDeltasPerMutation = 500;

    explicit FlowRooms(DevServer &server);
    ~FlowRooms() override;

    // Takes an upgraded connection: checks its path and bearer token, then
    // waits for "join_flow".
    void accept(std::unique_ptr<QWebSocket> socket);

    // Changes made outside the room (HTTP save and delete, sharing).
    void flowReplaced(const FlowRecord &record, const QString &clientId);
    void flowDeleted(const QString &ownerId, const QString &flowId);
    void accessChanged(const QString &ownerId, const QString &flowId);
    // Sign-out and account deletion end the sockets of that session or user.
    void closeSession(const QString &sessionId);
    void closeUser(const QString &userId);

private:
    struct Connection {
        QPointer<QWebSocket> socket;
        Caller caller;
        QString userName;
        QString roomKey; // empty while not joined
        int color = 0;
        QString tab = QStringLiteral("flow");
        QString mode = QStringLiteral("editing");
        QDateTime lastActive;
    };
    struct Room {
        QString ownerId;
        QString flowId;
        qint64 seq = 0;
        // Last acknowledgement per writer, so a resent mutation (same id)
        // gets the same answer instead of being applied twice.
        QHash<QString, std::pair<QString, QJsonObject>> lastAcks;
    };

    static QString roomKey(const QString &ownerId, const QString &flowId);
    void send(Connection &connection, const QString &event, const QJsonObject &data);
    void onFrame(QWebSocket *socket, const QByteArray &bytes);
    void drop(QWebSocket *socket);
    QList<Connection *> membersOf(const QString &key);
    void closeWhere(const std::function<bool(const Caller &)> &matches);

    void join(Connection &connection, const QJsonObject &data);
    void leave(Connection &connection);
    void applyDelta(Connection &connection, const QJsonObject &data);
    void applyUpdate(Connection &connection, const QJsonObject &data);
    void relayCursor(Connection &connection, const QJsonObject &data);
    void setRole(Connection &connection, const QJsonObject &data);
    void sendState(Connection &connection, const FlowRecord &record, const QString &clientId, qint64 seq);
    void broadcastPresence(const QString &key);
    void broadcastRoles(const QString &key);
    void acknowledge(Connection &connection, Room &room, const QString &event, const QString &writerId,
                     QJsonObject ack);
    // A write whose mutation this writer sent before: the acknowledgement
    // stored for it goes out again under `ackEvent` and true is returned.
    bool resendStoredAck(Connection &connection, const Room &room, const QString &ackEvent, const QString &writerId,
                         const QString &mutationId);
    // The room's flow for a write: nothing when the flow is gone (the
    // connection is told and leaves the room) or when the caller may not
    // edit it (`refuse` is called with "role_denied").
    std::optional<FlowRecord> flowForWrite(Connection &connection, const Room &room,
                                           const std::function<void(const QString &)> &refuse);

    DevServer &m_server;
    std::map<QWebSocket *, std::unique_ptr<Connection>> m_connections;
    std::map<QString, Room> m_rooms;
};

} // namespace qsdev
