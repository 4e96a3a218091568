#include "FlowRooms.h"
#include "Json.h"
#include "Server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QtDebug>

namespace qsdev {
namespace {

const QString kGone = QStringLiteral("This flow was deleted or is no longer shared with you.");

Reply invalidFlow(const QString &why)
{
    return failure(400, QStringLiteral("invalid_flow"), why);
}

std::optional<QDateTime> parseDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

// Only the record's own keys are kept: routing, revisions and sharing are the
// server's to fill in.
std::optional<QString> cleanFlowBody(const QJsonObject &in, QJsonObject *out)
{
    struct TextKey {
        const char *key;
        qsizetype maxCharacters;
    };
    static const TextKey kTexts[] = {{"name", 500}, {"format", 120}, {"dateCreated", 64}, {"lastModified", 64},
                                     {"owner", 512}, {"status", 80}, {"lastModifiedBy", 512}, {"side", 80},
                                     {"startsFirst", 20}};
    for (const TextKey &text : kTexts) {
        const QString key = QString::fromLatin1(text.key);
        const QJsonValue value = in.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString() || value.toString().size() > text.maxCharacters)
            return QStringLiteral("\"%1\" must be a string of at most %2 characters.").arg(key).arg(text.maxCharacters);
        out->insert(key, value);
    }
    for (const char *required : {"format", "dateCreated", "lastModified"}) {
        if (!out->contains(QString::fromLatin1(required)))
            return QStringLiteral("\"%1\" is required.").arg(QLatin1String(required));
    }
    if (!parseDate(out->value(QStringLiteral("dateCreated")).toString())
        || !parseDate(out->value(QStringLiteral("lastModified")).toString()))
        return QStringLiteral("The flow's dates must be ISO-8601 text.");

    if (const QJsonValue shared = in.value(QStringLiteral("isShared")); shared.isBool())
        out->insert(QStringLiteral("isShared"), shared);
    if (const std::optional<qint64> prep = integerAt(in, QStringLiteral("customPrepSeconds")))
        out->insert(QStringLiteral("customPrepSeconds"), *prep);

    if (const QJsonValue segments = in.value(QStringLiteral("customSegments")); segments.isArray()) {
        const QJsonArray list = segments.toArray();
        if (list.size() > 16)
            return QStringLiteral("A flow has at most 16 speeches.");
        for (const QJsonValue &segment : list) {
            if (!segment.isString() || segment.toString().size() > 500)
                return QStringLiteral("Speech names must be strings of at most 500 characters.");
        }
        out->insert(QStringLiteral("customSegments"), list);
    }
    if (const QJsonValue durations = in.value(QStringLiteral("customDurations")); durations.isArray()) {
        const QJsonArray list = durations.toArray();
        if (list.size() > 16)
            return QStringLiteral("A flow has at most 16 speech times.");
        for (const QJsonValue &duration : list) {
            if (!duration.isDouble())
                return QStringLiteral("Speech times must be numbers.");
        }
        out->insert(QStringLiteral("customDurations"), list);
    }

    const QJsonValue grid = in.value(QStringLiteral("flowData"));
    if (!grid.isArray())
        return QStringLiteral("\"flowData\" must be an array of rows.");
    const QJsonArray rows = grid.toArray();
    if (rows.size() > limits::kMaxRows)
        return QStringLiteral("The flow has too many rows.");
    qint64 total = 0;
    for (const QJsonValue &row : rows) {
        if (!row.isArray() || row.toArray().size() > limits::kMaxCellsPerRow)
            return QStringLiteral("Each row must be an array of at most 16 cells.");
        for (const QJsonValue &cell : row.toArray()) {
            if (!cell.isString())
                return QStringLiteral("Cells must be strings.");
            const qint64 bytes = utf8Size(cell.toString());
            total += bytes;
            if (bytes > limits::kMaxCellBytes || total > limits::kMaxGridBytes)
                return QStringLiteral("The flow's grid is larger than the server keeps.");
        }
    }
    out->insert(QStringLiteral("flowData"), rows);

    if (const QJsonValue doc = in.value(QStringLiteral("speechDocContent")); !doc.isUndefined() && !doc.isNull()) {
        if (!doc.isString() || utf8Size(doc.toString()) > limits::kMaxSpeechDocBytes)
            return QStringLiteral("The speech document is larger than the server keeps.");
        out->insert(QStringLiteral("speechDocContent"), doc);
    }
    return std::nullopt;
}

// A cell delta written against the old text of a changed cell is then
// refused as stale.
void bumpChangedCells(const QJsonArray &before, const QJsonArray &after, QJsonObject *versions)
{
    const qsizetype rows = std::max(before.size(), after.size());
    for (qsizetype r = 0; r < rows; ++r) {
        const QJsonArray a = r < before.size() ? before.at(r).toArray() : QJsonArray();
        const QJsonArray b = r < after.size() ? after.at(r).toArray() : QJsonArray();
        const qsizetype cells = std::max(a.size(), b.size());
        for (qsizetype c = 0; c < cells; ++c) {
            if (a.at(c).toString() == b.at(c).toString())
                continue;
            const QString key = QStringLiteral("%1:%2").arg(r).arg(c);
            versions->insert(key, versions->value(key).toInteger() + 1);
        }
    }
}

Reply DevServer::listFlows(const Request &request)
{
    const QUrlQuery query = request.http.query();
    const QString userId = request.caller->userId;
    bool sizeOk = false;
    int pageSize = query.queryItemValue(QStringLiteral("page_size")).toInt(&sizeOk);
    if (!sizeOk || pageSize <= 0)
        pageSize = limits::kMaxPageSize;
    pageSize = std::min(pageSize, limits::kMaxPageSize);
    const bool summary = query.queryItemValue(QStringLiteral("summary")) == QLatin1String("1");
    const QString format = query.queryItemValue(QStringLiteral("format"), QUrl::FullyDecoded);

    // A cursor is the traversal's snapshot id and the offset reached.
    QString snapshot = randomHex(16);
    qint64 offset = 0;
    if (query.hasQueryItem(QStringLiteral("cursor"))) {
        static const QRegularExpression cursorForm(QStringLiteral("^([0-9a-f]{32})_([0-9]{1,9})$"));
        const QRegularExpressionMatch match = cursorForm.match(query.queryItemValue(QStringLiteral("cursor")));
        if (!match.hasMatch())
            return failure(400, QStringLiteral("invalid_cursor"), QStringLiteral("The page cursor is not one this server made."));
        snapshot = match.captured(1);
        offset = match.captured(2).toLongLong();
    }

    QString sql = QStringLiteral("SELECT owner_id, id FROM flows f WHERE (f.owner_id = ? OR EXISTS (SELECT 1 FROM "
                                 "flow_members m WHERE m.owner_id = f.owner_id AND m.flow_id = f.id AND m.user_id = ?))");
    if (!format.isEmpty())
        sql += QStringLiteral(" AND f.format = ?");
    sql += QStringLiteral(" ORDER BY f.last_modified_ms DESC, f.owner_id, f.id LIMIT ? OFFSET ?");
    QSqlQuery rows(m_store.db());
    bool ran = false;
    if (format.isEmpty())
        ran = m_store.run(rows, sql, {userId, userId, pageSize + 1, offset});
    else
        ran = m_store.run(rows, sql, {userId, userId, format, pageSize + 1, offset});
    if (!ran)
        return failure(500, QStringLiteral("list_failed"), QStringLiteral("The flow list could not be read."));
    QList<std::pair<QString, QString>> keys;
    while (rows.next())
        keys.append({rows.value(0).toString(), rows.value(1).toString()});
    const bool hasMore = keys.size() > pageSize;
    if (hasMore)
        keys.removeLast();

    QJsonArray flows;
    for (const auto &[owner, id] : keys) {
        if (std::optional<FlowRecord> record = loadFlow(owner, id))
            flows.append(flowForClient(*record, userId, summary));
    }
    QJsonObject page{{QStringLiteral("version"), 1},
                     {QStringLiteral("snapshot_id"), snapshot},
                     {QStringLiteral("snapshot_authoritative"), true},
                     {QStringLiteral("flows"), flows},
                     {QStringLiteral("has_more"), hasMore},
                     {QStringLiteral("complete"), !hasMore}};
    if (hasMore)
        page.insert(QStringLiteral("next_cursor"), snapshot + u'_' + QString::number(offset + pageSize));
    return Reply{200, page};
}

Reply DevServer::fetchFlow(const Request &request)
{
    const std::optional<QString> id = normalizedFlowId(stringAt(request.body, QStringLiteral("id")).value_or(QString()));
    if (!id)
        return invalidFlow(QStringLiteral("\"id\" must be a flow id."));
    const std::optional<FlowRecord> record =
        resolveFlow(request.caller->userId, *id, stringAt(request.body, QStringLiteral("owner_id")));
    if (!record)
        return failure(404, QStringLiteral("not_found"), kGone);
    return Reply{200, flowForClient(*record, request.caller->userId, false)};
}

Reply DevServer::saveFlow(const Request &request)
{
    const QJsonObject &body = request.body;
    const QString userId = request.caller->userId;
    const std::optional<QString> id = normalizedFlowId(stringAt(body, QStringLiteral("id")).value_or(QString()));
    if (!id)
        return invalidFlow(QStringLiteral("\"id\" must be a flow id."));
    QJsonObject clean;
    if (const std::optional<QString> refused = cleanFlowBody(body, &clean))
        return invalidFlow(*refused);

    // The routing owner names someone else's flow only when that flow exists
    // and is shared with the caller; anything else is the caller's own flow.
    std::optional<QString> owner = stringAt(body, QStringLiteral("owner_id"));
    if (owner && (owner->isEmpty() || *owner == userId || !loadFlow(*owner, *id)))
        owner.reset();
    std::optional<FlowRecord> existing = owner ? loadFlow(*owner, *id) : resolveFlow(userId, *id, std::nullopt);
    if (existing && existing->ownerId != userId) {
        const QString role = roleFor(userId, *existing).value_or(QString());
        if (role != QLatin1String("editor"))
            return failure(403, QStringLiteral("forbidden"), QStringLiteral("You can't edit this shared flow."));
    }
    if (!existing) {
        const qint64 count =
            m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM flows WHERE owner_id = ?"), {userId}).value_or(0).toLongLong();
        if (count >= limits::kMaxFlowsPerAccount)
            return failure(403, QStringLiteral("flow_limit"),
                           QStringLiteral("This account already keeps %1 flows. Delete some first.")
                               .arg(limits::kMaxFlowsPerAccount));
    }
    const QString ownerOfRecord = existing ? existing->ownerId : userId;
    const qint64 storedElsewhere =
        m_store.scalar(QStringLiteral("SELECT COALESCE(SUM(LENGTH(CAST(body AS BLOB))), 0) FROM flows "
                                      "WHERE owner_id = ? AND id != ?"),
                       {ownerOfRecord, *id})
            .value_or(0)
            .toLongLong();
    if (storedElsewhere + compact(clean).size() > limits::kMaxStoredBytesPerAccount)
        return failure(403, QStringLiteral("storage_limit"),
                       QStringLiteral("This account's flows already fill the space the server keeps for it."));
    const std::optional<qint64> baseRev = integerAt(body, QStringLiteral("base_rev"));
    if (existing && baseRev && *baseRev != existing->rev)
        return failure(409, QStringLiteral("stale_revision"),
                       QStringLiteral("This flow changed on the server since your copy was made."),
                       {{QStringLiteral("rev"), existing->rev}});

    FlowRecord record = existing.value_or(FlowRecord{userId, *id, {}, {}, 0, 0, randomHex(16), {}});
    bumpChangedCells(record.body.value(QStringLiteral("flowData")).toArray(),
                     clean.value(QStringLiteral("flowData")).toArray(), &record.cellVersions);
    record.body = clean;
    record.format = clean.value(QStringLiteral("format")).toString();
    record.lastModifiedMs = parseDate(clean.value(QStringLiteral("lastModified")).toString())->toMSecsSinceEpoch();
    record.rev += 1;
    if (!storeFlow(record))
        return failure(500, QStringLiteral("save_failed"), QStringLiteral("The flow could not be stored."));
    m_rooms->flowReplaced(record, stringAt(body, QStringLiteral("client_id")).value_or(QString()));
    return Reply{200,
                 {{QStringLiteral("status"), QStringLiteral("saved")},
                  {QStringLiteral("generation_id"), record.generationId},
                  {QStringLiteral("rev"), record.rev}}};
}

Reply DevServer::deleteFlow(const Request &request)
{
    const QString userId = request.caller->userId;
    const std::optional<QString> id = normalizedFlowId(stringAt(request.body, QStringLiteral("id")).value_or(QString()));
    if (!id)
        return invalidFlow(QStringLiteral("\"id\" must be a flow id."));
    const std::optional<FlowRecord> record =
        resolveFlow(userId, *id, stringAt(request.body, QStringLiteral("owner_id")));
    if (!record)
        return failure(404, QStringLiteral("not_found"), kGone);
    if (record->ownerId != userId) {
        // A collaborator's deletion removes the flow from their list only.
        m_store.exec(QStringLiteral("DELETE FROM flow_members WHERE owner_id = ? AND flow_id = ? AND user_id = ?"),
                     {record->ownerId, record->id, userId});
        m_rooms->accessChanged(record->ownerId, record->id);
        return Reply{200, {{QStringLiteral("status"), QStringLiteral("left")}}};
    }
    const std::optional<QString> generation = stringAt(request.body, QStringLiteral("generation_id"));
    if (generation && !generation->isEmpty() && *generation != record->generationId)
        return failure(409, QStringLiteral("generation_mismatch"),
                       QStringLiteral("The server holds a newer copy of this flow; it was kept."));
    m_store.transaction();
    const bool done =
        m_store.exec(QStringLiteral("DELETE FROM share_codes WHERE owner_id = ? AND flow_id = ?"), {userId, record->id})
        && m_store.exec(QStringLiteral("DELETE FROM flow_members WHERE owner_id = ? AND flow_id = ?"), {userId, record->id})
        && m_store.exec(QStringLiteral("DELETE FROM flows WHERE owner_id = ? AND id = ?"), {userId, record->id});
    if (!done || !m_store.commit()) {
        m_store.rollback();
        return failure(500, QStringLiteral("delete_failed"), QStringLiteral("The flow could not be deleted."));
    }
    m_rooms->flowDeleted(userId, record->id);
    return Reply{200, {{QStringLiteral("status"), QStringLiteral("deleted")}}};
}

Reply DevServer::shareFlow(const Request &request)
{
    const QString userId = request.caller->userId;
    const std::optional<QString> id =
        normalizedFlowId(stringAt(request.body, QStringLiteral("flow_id")).value_or(QString()));
    if (!id)
        return invalidFlow(QStringLiteral("\"flow_id\" must be a flow id."));
    const std::optional<FlowRecord> record = resolveFlow(userId, *id, std::nullopt);
    if (!record)
        return failure(404, QStringLiteral("not_found"), kGone);
    if (record->ownerId != userId)
        return failure(403, QStringLiteral("forbidden"), QStringLiteral("Only the flow's owner can share it."));
    std::optional<QVariant> code = m_store.scalar(
        QStringLiteral("SELECT code FROM share_codes WHERE owner_id = ? AND flow_id = ?"), {userId, record->id});
    if (!code) {
        const QString made = QStringLiteral("FLOW-") + userId + u'-' + record->id + u'-' + randomHex(4).toUpper();
        if (!m_store.exec(QStringLiteral("INSERT INTO share_codes(code, owner_id, flow_id, created_at) VALUES(?, ?, ?, ?)"),
                          {made, userId, record->id, QDateTime::currentSecsSinceEpoch()}))
            return failure(500, QStringLiteral("share_failed"), QStringLiteral("The share code could not be made."));
        code = made;
    }
    return Reply{200,
                 {{QStringLiteral("share_code"), code->toString()},
                  {QStringLiteral("flow_id"), record->id},
                  {QStringLiteral("owner_id"), userId},
                  {QStringLiteral("flow_path"), flowPath(userId, record->id)}}};
}

Reply DevServer::joinFlow(const Request &request)
{
    const QString userId = request.caller->userId;
    const QString submitted = stringAt(request.body, QStringLiteral("share_code")).value_or(QString()).trimmed();
    QSqlQuery query(m_store.db());
    if (submitted.isEmpty() || submitted.size() > 512
        || !m_store.run(query, QStringLiteral("SELECT owner_id, flow_id FROM share_codes WHERE code = ? COLLATE NOCASE"),
                        {submitted})
        || !query.next())
        return failure(404, QStringLiteral("invalid_share_code"), QStringLiteral("This share code is not valid."));
    const std::optional<FlowRecord> record = loadFlow(query.value(0).toString(), query.value(1).toString());
    if (!record)
        return failure(404, QStringLiteral("not_found"), kGone);
    QString status;
    if (record->ownerId == userId) {
        status = QStringLiteral("You already own flow ") + record->id;
    } else {
        if (!roleFor(userId, *record)) {
            const qint64 members =
                m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM flow_members WHERE owner_id = ? AND flow_id = ?"),
                               {record->ownerId, record->id})
                    .value_or(0)
                    .toLongLong();
            if (members >= limits::kMaxMembersPerFlow)
                return failure(403, QStringLiteral("member_limit"),
                               QStringLiteral("This flow already has %1 collaborators.").arg(limits::kMaxMembersPerFlow));
            m_store.exec(QStringLiteral("INSERT INTO flow_members(owner_id, flow_id, user_id, role, joined_at) "
                                        "VALUES(?, ?, ?, 'editor', ?)"),
                         {record->ownerId, record->id, userId, QDateTime::currentMSecsSinceEpoch()});
            m_rooms->accessChanged(record->ownerId, record->id);
        }
        status = QStringLiteral("Successfully joined flow ") + record->id;
    }
    return Reply{200,
                 {{QStringLiteral("status"), status},
                  {QStringLiteral("flow_id"), record->id},
                  {QStringLiteral("owner_id"), record->ownerId},
                  {QStringLiteral("flow_path"), flowPath(record->ownerId, record->id)}}};
}

} // namespace qsdev
