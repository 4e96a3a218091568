#include "CollabRoomServer.h"

#include <QDateTime>
#include <QJsonDocument>

namespace qs::test {

namespace {

QString key(int row, int col) { return QString::number(row) + u':' + QString::number(col); }

} // namespace

CollabRoomServer::CollabRoomServer(QJsonObject flow, QObject *parent) : QObject(parent), m_flow(std::move(flow))
{
    if (m_flow.contains(QStringLiteral("rev")))
        m_rev = m_flow.value(QStringLiteral("rev")).toInteger();
    m_server.onTextMessageFrom([this](int connection, const QString &text) { handle(connection, text); });
    m_server.onDisconnectedFrom([this](int connection) {
        if (m_members.remove(connection))
            broadcastPresence();
    });
}

bool CollabRoomServer::start() { return m_server.start(); }

QString CollabRoomServer::baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }

QList<CollabRoomServer::Received> CollabRoomServer::received(const QString &event) const
{
    QList<Received> out;
    for (const Received &r : m_received) {
        if (r.event == event)
            out.append(r);
    }
    return out;
}

void CollabRoomServer::send(int connection, const QString &event, const QJsonObject &data)
{
    const QJsonObject envelope{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    m_server.sendTo(connection, QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}

QJsonObject CollabRoomServer::cellVersions() const
{
    QJsonObject out;
    for (auto it = m_versions.cbegin(); it != m_versions.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QJsonObject CollabRoomServer::flowWithRev() const
{
    QJsonObject flow = m_flow;
    flow.insert(QStringLiteral("rev"), m_rev);
    return flow;
}

void CollabRoomServer::setCell(int row, int col, const QString &text)
{
    QJsonArray grid = m_flow.value(QStringLiteral("flowData")).toArray();
    while (grid.size() <= row)
        grid.append(QJsonArray());
    QJsonArray cells = grid.at(row).toArray();
    while (cells.size() <= col)
        cells.append(QString());
    cells[col] = text;
    grid[row] = cells;
    m_flow.insert(QStringLiteral("flowData"), grid);
    m_versions[key(row, col)] += 1;
    ++m_rev;
}

void CollabRoomServer::broadcastPresence()
{
    QJsonArray users;
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it)
        users.append(QJsonObject{{QStringLiteral("user_id"), it.value()}, {QStringLiteral("user_name"), it.value()},
                                 {QStringLiteral("color"), it.key()}});
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it)
        send(it.key(), QStringLiteral("presence_update"), {{QStringLiteral("ok"), true}, {QStringLiteral("active_users"), users}});
}

void CollabRoomServer::handle(int connection, const QString &text)
{
    const QJsonObject envelope = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = envelope.value(QStringLiteral("event")).toString();
    const QJsonObject data = envelope.value(QStringLiteral("data")).toObject();
    m_received.append({connection, event, data});

    if (event == QLatin1String("join_flow")) {
        if (!m_refuseReason.isEmpty()) {
            send(connection, QStringLiteral("joined_flow"),
                 {{QStringLiteral("ok"), false}, {QStringLiteral("reason"), m_refuseReason},
                  {QStringLiteral("message"), QStringLiteral("Join refused")}});
            return;
        }
        m_members.insert(connection, data.value(QStringLiteral("user_name")).toString());
        send(connection, QStringLiteral("joined_flow"),
             {{QStringLiteral("ok"), true}, {QStringLiteral("role"), m_role},
              {QStringLiteral("color"), int(m_members.size() - 1)}, {QStringLiteral("seq"), m_seq},
              {QStringLiteral("cell_versions"), cellVersions()}});
        send(connection, QStringLiteral("flow_state"),
             {{QStringLiteral("ok"), true}, {QStringLiteral("flow"), flowWithRev()}, {QStringLiteral("seq"), m_seq}});
        broadcastPresence();
    } else if (event == QLatin1String("request_state")) {
        send(connection, QStringLiteral("flow_state"),
             {{QStringLiteral("ok"), true}, {QStringLiteral("flow"), flowWithRev()}, {QStringLiteral("seq"), m_seq}});
    } else if (event == QLatin1String("heartbeat")) {
        send(connection, QStringLiteral("heartbeat_ack"), {});
    } else if (event == QLatin1String("leave_flow")) {
        if (m_members.remove(connection))
            broadcastPresence();
    } else if (event == QLatin1String("flow_delta")) {
        handleDelta(connection, data);
    } else if (event == QLatin1String("cursor")) {
        QJsonObject update = data;
        update.insert(QStringLiteral("ok"), true);
        update.insert(QStringLiteral("user_id"), m_members.value(connection));
        update.insert(QStringLiteral("user_name"), m_members.value(connection));
        for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
            if (it.key() != connection)
                send(it.key(), QStringLiteral("cursor_update"), update);
        }
    } else if (event == QLatin1String("set_role")) {
        m_roles.insert(data.value(QStringLiteral("user_id")).toString(), data.value(QStringLiteral("role")).toString());
        QJsonObject roles;
        for (auto it = m_roles.cbegin(); it != m_roles.cend(); ++it)
            roles.insert(it.key(), it.value());
        for (auto it = m_members.cbegin(); it != m_members.cend(); ++it)
            send(it.key(), QStringLiteral("roles_update"),
                 {{QStringLiteral("ok"), true}, {QStringLiteral("roles"), roles},
                  {QStringLiteral("effective_role"), m_roles.value(it.value(), m_role)}});
    } else if (event == QLatin1String("flow_update")) {
        handleUpdate(connection, data);
    }
}

void CollabRoomServer::handleUpdate(int connection, const QJsonObject &data)
{
    QJsonObject ack{{QStringLiteral("mutation_id"), data.value(QStringLiteral("mutation_id"))},
                    {QStringLiteral("mutation_seq"), data.value(QStringLiteral("mutation_seq"))}};
    if (!data.contains(QStringLiteral("base_rev")) || data.value(QStringLiteral("base_rev")).toInteger() != m_rev) {
        ack.insert(QStringLiteral("ok"), false);
        ack.insert(QStringLiteral("reason"), data.contains(QStringLiteral("base_rev")) ? QStringLiteral("stale_write")
                                                                                       : QStringLiteral("missing_base_rev"));
        send(connection, QStringLiteral("flow_update_ack"), ack);
        return;
    }
    const QJsonObject fields = data.value(QStringLiteral("flow")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        m_flow.insert(it.key(), it.value());
    ++m_rev;
    ++m_seq;
    ack.insert(QStringLiteral("ok"), true);
    ack.insert(QStringLiteral("rev"), m_rev);
    ack.insert(QStringLiteral("seq"), m_seq);
    send(connection, QStringLiteral("flow_update_ack"), ack);
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it)
        send(it.key(), QStringLiteral("flow_state"),
             {{QStringLiteral("ok"), true}, {QStringLiteral("flow"), flowWithRev()}, {QStringLiteral("seq"), m_seq},
              {QStringLiteral("client_id"), data.value(QStringLiteral("client_id"))}});
}

void CollabRoomServer::handleDelta(int connection, const QJsonObject &data)
{
    if (!m_acknowledgeDeltas)
        return;
    const QJsonValue mutationId = data.value(QStringLiteral("mutation_id"));
    const QJsonValue mutationSeq = data.value(QStringLiteral("mutation_seq"));
    if (!m_rejectReason.isEmpty()) {
        send(connection, QStringLiteral("flow_delta_ack"),
             {{QStringLiteral("mutation_id"), mutationId}, {QStringLiteral("mutation_seq"), mutationSeq},
              {QStringLiteral("ok"), false}, {QStringLiteral("reason"), m_rejectReason}});
        return;
    }
    QJsonArray accepted, rejectedIds, rejected, relayed;
    QJsonArray grid = m_flow.value(QStringLiteral("flowData")).toArray();
    for (const QJsonValue &value : data.value(QStringLiteral("deltas")).toArray()) {
        const QJsonObject delta = value.toObject();
        const int r = delta.value(QStringLiteral("r")).toInt();
        const int c = delta.value(QStringLiteral("c")).toInt();
        const qint64 v = delta.value(QStringLiteral("v")).toInteger();
        const QString opId = delta.value(QStringLiteral("op_id")).toString();
        qint64 &stored = m_versions[key(r, c)];
        if (v <= stored) {
            rejectedIds.append(opId);
            rejected.append(QJsonObject{{QStringLiteral("op_id"), opId},
                                        {QStringLiteral("reason"), QStringLiteral("stale_cell_version")},
                                        {QStringLiteral("server_version"), stored}});
            continue;
        }
        stored = v;
        while (grid.size() <= r)
            grid.append(QJsonArray());
        QJsonArray cells = grid.at(r).toArray();
        while (cells.size() <= c)
            cells.append(QString());
        cells[c] = delta.value(QStringLiteral("t")).toString();
        grid[r] = cells;
        accepted.append(opId);
        relayed.append(delta);
    }
    m_flow.insert(QStringLiteral("flowData"), grid);
    if (!accepted.isEmpty()) {
        ++m_rev;
        ++m_seq;
        for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
            if (it.key() == connection)
                continue;
            send(it.key(), QStringLiteral("flow_delta"),
                 {{QStringLiteral("ok"), true}, {QStringLiteral("seq"), m_seq}, {QStringLiteral("rev"), m_rev},
                  {QStringLiteral("client_id"), data.value(QStringLiteral("client_id"))},
                  {QStringLiteral("flow_id"), data.value(QStringLiteral("flow_id"))},
                  {QStringLiteral("updated_by"), m_members.value(connection)}, {QStringLiteral("deltas"), relayed}});
        }
    }
    send(connection, QStringLiteral("flow_delta_ack"),
         {{QStringLiteral("mutation_id"), mutationId}, {QStringLiteral("mutation_seq"), mutationSeq},
          {QStringLiteral("ok"), true}, {QStringLiteral("accepted_op_ids"), accepted},
          {QStringLiteral("rejected_op_ids"), rejectedIds}, {QStringLiteral("rejected"), rejected},
          {QStringLiteral("rev"), m_rev}, {QStringLiteral("seq"), m_seq},
          {QStringLiteral("server_time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
}

} // namespace qs::test
