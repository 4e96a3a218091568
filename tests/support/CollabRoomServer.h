#pragma once

#include "support/LoopbackWebSocketServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace qs::test {

// A flow room on LoopbackWebSocketServer speaking the collaboration wire
// protocol: "join_flow" gets "joined_flow" and the flow's "flow_state",
// "flow_update" must name the current revision as its base ("stale_write"
// otherwise), "flow_delta" is checked cell by cell against the stored versions (a stale
// one is rejected as "stale_cell_version"), acknowledged, and relayed to the
// other members; "request_state", "heartbeat" and "leave_flow" are answered
// as the backend does, presence follows joins and leaves, cursors are
// relayed and "set_role" is answered with "roles_update". A member's user id
// is the name it joined with. Faults are
// switched on per test.
class CollabRoomServer : public QObject {
public:
    struct Received {
        int connection = -1;
        QString event;
        QJsonObject data;
    };

    explicit CollabRoomServer(QJsonObject flow, QObject *parent = nullptr);

    bool start();
    // The backend base URL a client is configured with (http://...).
    QString baseURL() const;
    LoopbackWebSocketServer &socketServer() { return m_server; }

    QJsonObject flow() const { return m_flow; }
    qint64 rev() const { return m_rev; }
    qint64 seq() const { return m_seq; }
    QList<Received> received() const { return m_received; }
    QList<Received> received(const QString &event) const;

    // ---- faults ----
    // Flow deltas are recorded but not acknowledged or applied.
    void setAcknowledgeDeltas(bool on) { m_acknowledgeDeltas = on; }
    // Flow deltas are refused whole with "ok" false and this reason.
    void setRejectDeltasWith(const QString &reason) { m_rejectReason = reason; }
    // The role the next joins get (owner by default).
    void setRole(const QString &role) { m_role = role; }
    // Joins are refused with "ok" false and this reason.
    void setRefuseJoinsWith(const QString &reason) { m_refuseReason = reason; }
    // Sets a cell outside the protocol (as another writer would), raising
    // its version.
    void setCell(int row, int col, const QString &text);
    void send(int connection, const QString &event, const QJsonObject &data);

private:
    void handle(int connection, const QString &text);
    void handleDelta(int connection, const QJsonObject &data);
    void handleUpdate(int connection, const QJsonObject &data);
    void broadcastPresence();
    QJsonObject cellVersions() const;
    QJsonObject flowWithRev() const;

    LoopbackWebSocketServer m_server;
    QJsonObject m_flow;
    qint64 m_rev = 1;
    qint64 m_seq = 0;
    QHash<QString, qint64> m_versions;
    QHash<int, QString> m_members; // connection to user name, which is also the user id
    QHash<QString, QString> m_roles; // set with "set_role", by user id
    QList<Received> m_received;
    bool m_acknowledgeDeltas = true;
    QString m_rejectReason;
    QString m_role = QStringLiteral("owner");
    QString m_refuseReason;
};

} // namespace qs::test
