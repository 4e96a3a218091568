#include "FlowRooms.h"

#include "Json.h"

#include <QJsonArray>
#include <QNetworkRequest>
#include <QSet>
#include <QUrlQuery>
#include <QtDebug>

namespace qsdev {
namespace {

const QString kOk = QStringLiteral("ok");

QString serverTime()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

bool canEdit(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("editor");
}

} // namespace

FlowRooms::FlowRooms(DevServer &server) : m_server(server) {}

FlowRooms::~FlowRooms()
{
    for (auto &[socket, connection] : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        }
    }
}

QString FlowRooms::roomKey(const QString &ownerId, const QString &flowId)
{
    return ownerId + u'/' + flowId;
}

void FlowRooms::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes));

    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->lastActive = QDateTime::currentDateTimeUtc();
    Connection &ref = *connection;
    m_connections.emplace(socket, std::move(connection));
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onFrame(socket, text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray &bytes) { onFrame(socket, bytes); });

    if (socket->requestUrl().path() != QLatin1String("/ws")) {
        send(ref, QStringLiteral("error"),
             {{QStringLiteral("message"), QStringLiteral("No such socket route.")},
              {QStringLiteral("reason"), QStringLiteral("not_found")},
              {QStringLiteral("code"), 404}});
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not_found"));
        return;
    }
    // The handshake carries the same bearer token as every HTTP call; the
    // server cannot answer the upgrade with 401, so it says so and closes.
    const QByteArray authorization = socket->request().rawHeader("Authorization");
    QString slug = QStringLiteral("missing_token");
    std::optional<Caller> caller;
    if (authorization.startsWith("Bearer "))
        caller = m_server.authenticate(QString::fromLatin1(authorization.mid(7)), &slug);
    if (!caller) {
        send(ref, QStringLiteral("error"),
             {{QStringLiteral("message"), QStringLiteral("Unauthorized (HTTP 401)")},
              {QStringLiteral("error"), slug},
              {QStringLiteral("code"), 401}});
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
        return;
    }
    ref.caller = *caller;
    ref.userName = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("user_name"), QUrl::FullyDecoded).left(160);
    send(ref, QStringLiteral("connected"), {});
}

void FlowRooms::send(Connection &connection, const QString &event, const QJsonObject &data)
{
    if (connection.socket)
        connection.socket->sendTextMessage(
            QString::fromUtf8(compact({{QStringLiteral("event"), event}, {QStringLiteral("data"), data}})));
}

void FlowRooms::drop(QWebSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    leave(*it->second);
    m_connections.erase(it);
    socket->deleteLater();
}

QList<FlowRooms::Connection *> FlowRooms::membersOf(const QString &key)
{
    QList<Connection *> members;
    for (auto &[socket, connection] : m_connections) {
        if (connection->roomKey == key)
            members.append(connection.get());
    }
    return members;
}

void FlowRooms::onFrame(QWebSocket *socket, const QByteArray &bytes)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->second->caller.userId.isEmpty())
        return;
    Connection &connection = *it->second;
    if (bytes.size() > kMaxFrameBytes) {
        socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("frame_too_large"));
        return;
    }
    const std::optional<QJsonObject> envelope = parseObject(bytes);
    const std::optional<QString> event = envelope ? stringAt(*envelope, QStringLiteral("event")) : std::nullopt;
    if (!event || event->size() > 80) {
        send(connection, QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("Unreadable frame.")}});
        return;
    }
    const QJsonObject data = envelope->value(QStringLiteral("data")).toObject();
    connection.lastActive = QDateTime::currentDateTimeUtc();

    if (*event == QLatin1String("heartbeat")) {
        send(connection, QStringLiteral("heartbeat_ack"), {});
    } else if (*event == QLatin1String("join_flow")) {
        join(connection, data);
    } else if (connection.roomKey.isEmpty()) {
        send(connection, QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("Join a flow first.")}});
    } else if (*event == QLatin1String("leave_flow")) {
        leave(connection);
    } else if (*event == QLatin1String("flow_delta")) {
        applyDelta(connection, data);
    } else if (*event == QLatin1String("flow_update")) {
        applyUpdate(connection, data);
    } else if (*event == QLatin1String("request_state")) {
        const Room &room = m_rooms.at(connection.roomKey);
        if (const std::optional<FlowRecord> record = m_server.loadFlow(room.ownerId, room.flowId))
            sendState(connection, *record, QString(), room.seq);
    } else if (*event == QLatin1String("cursor")) {
        relayCursor(connection, data);
    } else if (*event == QLatin1String("set_role")) {
        setRole(connection, data);
    }
    // Other events are not part of the room and are ignored.
}

void FlowRooms::join(Connection &connection, const QJsonObject &data)
{
    const QString userId = connection.caller.userId;
    const std::optional<QString> flowId =
        DevServer::normalizedFlowId(stringAt(data, QStringLiteral("flow_id")).value_or(QString()));
    const std::optional<QString> ownerId = stringAt(data, QStringLiteral("owner_id"));
    if (const std::optional<QString> name = stringAt(data, QStringLiteral("user_name")))
        connection.userName = name->left(160);
    std::optional<FlowRecord> record = flowId ? m_server.resolveFlow(userId, *flowId, ownerId) : std::nullopt;
    if (!record) {
        const bool exists = flowId && ownerId && m_server.loadFlow(*ownerId, *flowId);
        QJsonObject refusal{{kOk, false}};
        if (exists) {
            refusal.insert(QStringLiteral("reason"), QStringLiteral("access_revoked"));
            refusal.insert(QStringLiteral("code"), 403);
            refusal.insert(QStringLiteral("message"), QStringLiteral("Your access to this shared flow was revoked."));
        } else {
            refusal.insert(QStringLiteral("reason"), QStringLiteral("flow_not_found"));
            refusal.insert(QStringLiteral("code"), 404);
            refusal.insert(QStringLiteral("message"), QStringLiteral("Flow not found"));
        }
        send(connection, QStringLiteral("joined_flow"), refusal);
        return;
    }
    const QString key = roomKey(record->ownerId, record->id);
    if (connection.roomKey != key) {
        leave(connection);
        Room &room = m_rooms[key];
        room.ownerId = record->ownerId;
        room.flowId = record->id;
        QSet<int> used;
        for (const Connection *other : membersOf(key))
            used.insert(other->color);
        int color = 0;
        while (used.contains(color))
            ++color;
        connection.color = color;
        connection.roomKey = key;
    }
    const Room &room = m_rooms.at(key);
    const QString role = m_server.roleFor(userId, *record).value_or(QStringLiteral("viewer"));
    send(connection, QStringLiteral("joined_flow"),
         {{kOk, true},
          {QStringLiteral("flow_id"), record->id},
          {QStringLiteral("owner_id"), record->ownerId},
          {QStringLiteral("flow_path"), DevServer::flowPath(record->ownerId, record->id)},
          {QStringLiteral("role"), role},
          {QStringLiteral("color"), connection.color},
          {QStringLiteral("seq"), room.seq},
          {QStringLiteral("cell_versions"), record->cellVersions}});
    sendState(connection, *record, QString(), room.seq);
    broadcastPresence(key);
    broadcastRoles(key);
}

void FlowRooms::leave(Connection &connection)
{
    const QString key = connection.roomKey;
    if (key.isEmpty())
        return;
    connection.roomKey.clear();
    if (membersOf(key).isEmpty())
        m_rooms.erase(key);
    else
        broadcastPresence(key);
}

void FlowRooms::sendState(Connection &connection, const FlowRecord &record, const QString &clientId, qint64 seq)
{
    QJsonObject data{{kOk, true},
                     {QStringLiteral("flow"), m_server.flowForClient(record, connection.caller.userId, false)},
                     {QStringLiteral("seq"), seq}};
    if (!clientId.isEmpty())
        data.insert(QStringLiteral("client_id"), clientId);
    send(connection, QStringLiteral("flow_state"), data);
}

void FlowRooms::acknowledge(Connection &connection, Room &room, const QString &event, const QString &writerId,
                            QJsonObject ack)
{
    if (!writerId.isEmpty())
        room.lastAcks.insert(writerId, {ack.value(QStringLiteral("mutation_id")).toString(), ack});
    send(connection, event, ack);
}

bool FlowRooms::resendStoredAck(Connection &connection, const Room &room, const QString &ackEvent,
                                const QString &writerId, const QString &mutationId)
{
    const auto seen = room.lastAcks.constFind(writerId);
    if (writerId.isEmpty() || seen == room.lastAcks.constEnd() || mutationId.isEmpty() || seen->first != mutationId)
        return false;
    send(connection, ackEvent, seen->second);
    return true;
}

std::optional<FlowRecord> FlowRooms::flowForWrite(Connection &connection, const Room &room,
                                                  const std::function<void(const QString &)> &refuse)
{
    std::optional<FlowRecord> record = m_server.loadFlow(room.ownerId, room.flowId);
    if (!record) {
        send(connection, QStringLiteral("flow_deleted"), {});
        leave(connection);
        return std::nullopt;
    }
    if (!canEdit(m_server.roleFor(connection.caller.userId, *record).value_or(QString()))) {
        refuse(QStringLiteral("role_denied"));
        return std::nullopt;
    }
    return record;
}

void FlowRooms::applyDelta(Connection &connection, const QJsonObject &data)
{
    Room &room = m_rooms.at(connection.roomKey);
    const QString writerId = stringAt(data, QStringLiteral("writer_id")).value_or(QString()).left(128);
    const QString mutationId = stringAt(data, QStringLiteral("mutation_id")).value_or(QString()).left(128);
    const QJsonValue mutationSeq = data.value(QStringLiteral("mutation_seq"));
    if (resendStoredAck(connection, room, QStringLiteral("flow_delta_ack"), writerId, mutationId))
        return;
    QJsonObject ack{{QStringLiteral("mutation_id"), mutationId},
                    {QStringLiteral("mutation_seq"), mutationSeq},
                    {QStringLiteral("server_time"), serverTime()}};
    const QJsonArray deltas = data.value(QStringLiteral("deltas")).toArray();
    QJsonArray allOps;
    for (const QJsonValue &delta : deltas)
        allOps.append(delta.toObject().value(QStringLiteral("op_id")));
    const auto refuseAll = [&](const QString &reason) {
        ack.insert(kOk, false);
        ack.insert(QStringLiteral("reason"), reason);
        ack.insert(QStringLiteral("accepted_op_ids"), QJsonArray());
        ack.insert(QStringLiteral("rejected_op_ids"), allOps);
        ack.insert(QStringLiteral("seq"), room.seq);
        acknowledge(connection, room, QStringLiteral("flow_delta_ack"), writerId, ack);
    };

    std::optional<FlowRecord> record = flowForWrite(connection, room, refuseAll);
    if (!record)
        return;
    const std::optional<QString> flowId =
        DevServer::normalizedFlowId(stringAt(data, QStringLiteral("flow_id")).value_or(QString()));
    if (flowId != room.flowId)
        return refuseAll(QStringLiteral("wrong_flow"));
    if (deltas.isEmpty() || deltas.size() > kMaxDeltasPerMutation || mutationId.isEmpty())
        return refuseAll(QStringLiteral("invalid_mutation"));

    QJsonArray grid = record->body.value(QStringLiteral("flowData")).toArray();
    qint64 gridBytes = 0;
    for (const QJsonValue &row : grid) {
        for (const QJsonValue &cell : row.toArray())
            gridBytes += utf8Size(cell.toString());
    }
    QJsonArray accepted;
    QJsonArray acceptedOps;
    QJsonArray rejectedOps;
    QJsonArray rejected;
    for (const QJsonValue &value : deltas) {
        const QJsonObject delta = value.toObject();
        const std::optional<qint64> r = integerAt(delta, QStringLiteral("r"));
        const std::optional<qint64> c = integerAt(delta, QStringLiteral("c"));
        const std::optional<qint64> v = integerAt(delta, QStringLiteral("v"));
        const std::optional<QString> text = stringAt(delta, QStringLiteral("t"));
        const std::optional<QString> op = stringAt(delta, QStringLiteral("op_id"));
        if (!r || !c || !v || !text || !op || *r < 0 || *r >= limits::kMaxRows || *c < 0
            || *c >= limits::kMaxCellsPerRow || *v < 1 || utf8Size(*text) > limits::kMaxCellBytes)
            return refuseAll(QStringLiteral("invalid_delta"));
        const QString cellKey = QStringLiteral("%1:%2").arg(*r).arg(*c);
        const qint64 current = record->cellVersions.value(cellKey).toInteger();
        if (*v <= current) {
            rejectedOps.append(*op);
            rejected.append(QJsonObject{{QStringLiteral("op_id"), *op},
                                        {QStringLiteral("reason"), QStringLiteral("stale_cell_version")},
                                        {QStringLiteral("server_version"), current}});
            continue;
        }
        while (grid.size() <= *r)
            grid.append(QJsonArray());
        QJsonArray row = grid.at(*r).toArray();
        while (row.size() <= *c)
            row.append(QString());
        gridBytes += utf8Size(*text) - utf8Size(row.at(*c).toString());
        if (gridBytes > limits::kMaxGridBytes)
            return refuseAll(QStringLiteral("grid_too_large"));
        row.replace(*c, *text);
        grid.replace(*r, row);
        record->cellVersions.insert(cellKey, *v);
        acceptedOps.append(*op);
        accepted.append(QJsonObject{{QStringLiteral("r"), *r},
                                    {QStringLiteral("c"), *c},
                                    {QStringLiteral("t"), *text},
                                    {QStringLiteral("v"), *v}});
    }

    if (!accepted.isEmpty()) {
        record->body.insert(QStringLiteral("flowData"), grid);
        record->body.insert(QStringLiteral("lastModified"), serverTime());
        record->body.insert(QStringLiteral("lastModifiedBy"), connection.caller.userId);
        record->lastModifiedMs = QDateTime::currentMSecsSinceEpoch();
        record->rev += 1;
        if (!m_server.storeFlow(*record))
            return refuseAll(QStringLiteral("store_failed"));
        room.seq += 1;
        const QJsonObject relay{{kOk, true},
                                {QStringLiteral("seq"), room.seq},
                                {QStringLiteral("rev"), record->rev},
                                {QStringLiteral("client_id"), stringAt(data, QStringLiteral("client_id")).value_or(QString())},
                                {QStringLiteral("flow_id"), record->id},
                                {QStringLiteral("updated_by"), connection.caller.userId},
                                {QStringLiteral("deltas"), accepted}};
        for (Connection *other : membersOf(connection.roomKey)) {
            if (other != &connection)
                send(*other, QStringLiteral("flow_delta"), relay);
        }
    }
    ack.insert(kOk, true);
    ack.insert(QStringLiteral("accepted_op_ids"), acceptedOps);
    ack.insert(QStringLiteral("rejected_op_ids"), rejectedOps);
    ack.insert(QStringLiteral("rejected"), rejected);
    ack.insert(QStringLiteral("rev"), record->rev);
    ack.insert(QStringLiteral("seq"), room.seq);
    acknowledge(connection, room, QStringLiteral("flow_delta_ack"), writerId, ack);
}

void FlowRooms::applyUpdate(Connection &connection, const QJsonObject &data)
{
    Room &room = m_rooms.at(connection.roomKey);
    const QString writerId = stringAt(data, QStringLiteral("writer_id")).value_or(QString()).left(128);
    const QString mutationId = stringAt(data, QStringLiteral("mutation_id")).value_or(QString()).left(128);
    if (resendStoredAck(connection, room, QStringLiteral("flow_update_ack"), writerId, mutationId))
        return;
    QJsonObject ack{{QStringLiteral("mutation_id"), mutationId},
                    {QStringLiteral("mutation_seq"), data.value(QStringLiteral("mutation_seq"))},
                    {QStringLiteral("server_time"), serverTime()}};
    const auto refuse = [&](const QString &reason) {
        ack.insert(kOk, false);
        ack.insert(QStringLiteral("reason"), reason);
        ack.insert(QStringLiteral("seq"), room.seq);
        acknowledge(connection, room, QStringLiteral("flow_update_ack"), writerId, ack);
    };

    std::optional<FlowRecord> record = flowForWrite(connection, room, refuse);
    if (!record)
        return;
    const std::optional<qint64> baseRev = integerAt(data, QStringLiteral("base_rev"));
    if (!baseRev)
        return refuse(QStringLiteral("missing_base_rev"));
    if (*baseRev != record->rev)
        return refuse(QStringLiteral("stale_write"));

    // The update carries the editable fields, the speech document, or both.
    QJsonObject merged = record->body;
    const QJsonObject flow = data.value(QStringLiteral("flow")).toObject();
    for (const char *key : {"name", "format", "customSegments", "customDurations", "status", "side", "startsFirst",
                            "flowData", "speechDocContent"}) {
        const QString name = QString::fromLatin1(key);
        if (!flow.contains(name))
            continue;
        if (flow.value(name).isNull())
            merged.remove(name);
        else
            merged.insert(name, flow.value(name));
    }
    merged.insert(QStringLiteral("lastModified"), serverTime());
    merged.insert(QStringLiteral("lastModifiedBy"), connection.caller.userId);
    QJsonObject clean;
    if (cleanFlowBody(merged, &clean))
        return refuse(QStringLiteral("invalid_flow"));
    bumpChangedCells(record->body.value(QStringLiteral("flowData")).toArray(),
                     clean.value(QStringLiteral("flowData")).toArray(), &record->cellVersions);
    record->body = clean;
    record->format = clean.value(QStringLiteral("format")).toString();
    record->lastModifiedMs = QDateTime::currentMSecsSinceEpoch();
    record->rev += 1;
    if (!m_server.storeFlow(*record))
        return refuse(QStringLiteral("store_failed"));
    room.seq += 1;
    ack.insert(kOk, true);
    ack.insert(QStringLiteral("rev"), record->rev);
    ack.insert(QStringLiteral("seq"), room.seq);
    acknowledge(connection, room, QStringLiteral("flow_update_ack"), writerId, ack);
    const QString clientId = stringAt(data, QStringLiteral("client_id")).value_or(QString());
    for (Connection *member : membersOf(connection.roomKey))
        sendState(*member, *record, clientId, room.seq);
}

void FlowRooms::relayCursor(Connection &connection, const QJsonObject &data)
{
    const QString tab = stringAt(data, QStringLiteral("tab")).value_or(QStringLiteral("flow")).left(40);
    const QString mode = stringAt(data, QStringLiteral("mode")).value_or(QStringLiteral("editing")).left(40);
    const bool presenceChanged = tab != connection.tab || mode != connection.mode;
    connection.tab = tab;
    connection.mode = mode;
    QJsonObject update{{kOk, true},
                       {QStringLiteral("user_id"), connection.caller.userId},
                       {QStringLiteral("user_name"), connection.userName},
                       {QStringLiteral("color"), connection.color},
                       {QStringLiteral("tab"), tab},
                       {QStringLiteral("mode"), mode},
                       {QStringLiteral("typing"), data.value(QStringLiteral("typing")).toBool()}};
    const std::optional<qint64> r = integerAt(data, QStringLiteral("r"));
    const std::optional<qint64> c = integerAt(data, QStringLiteral("c"));
    if (r && c && *r >= 0 && *r < limits::kMaxRows && *c >= 0 && *c < limits::kMaxCellsPerRow) {
        update.insert(QStringLiteral("r"), *r);
        update.insert(QStringLiteral("c"), *c);
    }
    for (Connection *other : membersOf(connection.roomKey)) {
        if (other != &connection)
            send(*other, QStringLiteral("cursor_update"), update);
    }
    if (presenceChanged)
        broadcastPresence(connection.roomKey);
}

void FlowRooms::setRole(Connection &connection, const QJsonObject &data)
{
    const Room &room = m_rooms.at(connection.roomKey);
    const QString target = stringAt(data, QStringLiteral("user_id")).value_or(QString());
    const QString role = stringAt(data, QStringLiteral("role")).value_or(QString());
    if (connection.caller.userId != room.ownerId) {
        send(connection, QStringLiteral("error"),
             {{QStringLiteral("message"), QStringLiteral("Only the flow's owner can change roles.")},
              {QStringLiteral("code"), 403}});
        return;
    }
    if (!(role == QLatin1String("editor") || role == QLatin1String("commenter") || role == QLatin1String("viewer"))
        || !m_server.store().scalar(
            QStringLiteral("SELECT 1 FROM flow_members WHERE owner_id = ? AND flow_id = ? AND user_id = ?"),
            {room.ownerId, room.flowId, target})) {
        send(connection, QStringLiteral("error"),
             {{QStringLiteral("message"), QStringLiteral("That role change is not possible.")}, {QStringLiteral("code"), 400}});
        return;
    }
    m_server.store().exec(QStringLiteral("UPDATE flow_members SET role = ? WHERE owner_id = ? AND flow_id = ? AND user_id = ?"),
                          {role, room.ownerId, room.flowId, target});
    broadcastRoles(connection.roomKey);
}

void FlowRooms::broadcastPresence(const QString &key)
{
    QJsonArray users;
    QSet<QString> listed;
    const QList<Connection *> members = membersOf(key);
    for (const Connection *member : members) {
        if (listed.contains(member->caller.userId))
            continue;
        listed.insert(member->caller.userId);
        users.append(QJsonObject{{QStringLiteral("user_id"), member->caller.userId},
                                 {QStringLiteral("user_name"), member->userName},
                                 {QStringLiteral("color"), member->color},
                                 {QStringLiteral("tab"), member->tab},
                                 {QStringLiteral("mode"), member->mode},
                                 {QStringLiteral("last_active"), member->lastActive.toString(Qt::ISODateWithMs)}});
    }
    for (Connection *member : members)
        send(*member, QStringLiteral("presence_update"), {{kOk, true}, {QStringLiteral("active_users"), users}});
}

void FlowRooms::broadcastRoles(const QString &key)
{
    const auto room = m_rooms.find(key);
    if (room == m_rooms.end())
        return;
    QJsonObject roles{{room->second.ownerId, QStringLiteral("owner")}};
    QSqlQuery query(m_server.store().db());
    if (m_server.store().run(query, QStringLiteral("SELECT user_id, role FROM flow_members WHERE owner_id = ? AND flow_id = ?"),
                             {room->second.ownerId, room->second.flowId})) {
        while (query.next())
            roles.insert(query.value(0).toString(), query.value(1).toString());
    }
    for (Connection *member : membersOf(key)) {
        send(*member, QStringLiteral("roles_update"),
             {{kOk, true},
              {QStringLiteral("roles"), roles},
              {QStringLiteral("effective_role"), roles.value(member->caller.userId)}});
    }
}

void FlowRooms::flowReplaced(const FlowRecord &record, const QString &clientId)
{
    const QString key = roomKey(record.ownerId, record.id);
    const auto room = m_rooms.find(key);
    if (room == m_rooms.end())
        return;
    room->second.seq += 1;
    for (Connection *member : membersOf(key))
        sendState(*member, record, clientId, room->second.seq);
}

void FlowRooms::flowDeleted(const QString &ownerId, const QString &flowId)
{
    const QString key = roomKey(ownerId, flowId);
    for (Connection *member : membersOf(key)) {
        send(*member, QStringLiteral("flow_deleted"), {});
        member->roomKey.clear();
    }
    m_rooms.erase(key);
}

void FlowRooms::accessChanged(const QString &ownerId, const QString &flowId)
{
    const QString key = roomKey(ownerId, flowId);
    const std::optional<FlowRecord> record = m_server.loadFlow(ownerId, flowId);
    for (Connection *member : membersOf(key)) {
        if (record && m_server.roleFor(member->caller.userId, *record))
            continue;
        send(*member, QStringLiteral("error"),
             {{QStringLiteral("reason"), QStringLiteral("access_revoked")},
              {QStringLiteral("message"), QStringLiteral("Your access to this shared flow was revoked.")}});
        leave(*member);
    }
    if (m_rooms.count(key)) {
        broadcastRoles(key);
        broadcastPresence(key);
    }
}

void FlowRooms::closeSession(const QString &sessionId)
{
    closeWhere([&sessionId](const Caller &caller) { return caller.sessionId == sessionId; });
}

void FlowRooms::closeUser(const QString &userId)
{
    closeWhere([&userId](const Caller &caller) { return caller.userId == userId; });
}

void FlowRooms::closeWhere(const std::function<bool(const Caller &)> &matches)
{
    // Collected first: a close may report the disconnection at once, which
    // removes the connection from the map being walked.
    QList<QPointer<QWebSocket>> closing;
    for (auto &[socket, connection] : m_connections) {
        if (matches(connection->caller))
            closing.append(connection->socket);
    }
    for (const QPointer<QWebSocket> &socket : closing) {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("session_ended"));
    }
}

} // namespace qsdev
