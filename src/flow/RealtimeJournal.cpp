#include "flow/RealtimeJournal.h"

#include "platform/Json.h"

#include <QSet>

#include <limits>

namespace qs {

namespace {

using namespace RealtimeJournalLimits;
constexpr qint64 kMaxInt = std::numeric_limits<qint64>::max();

QString isoDate(const QDateTime &date) { return date.toUTC().toString(Qt::ISODate); }

std::optional<QDateTime> dateAt(const boost::json::object &o, std::string_view key)
{
    const auto text = json::stringAt(o, key);
    if (!text)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::optional<qint64> intAt(const boost::json::object &o, std::string_view key)
{
    const auto *value = o.if_contains(key);
    if (!value)
        return std::nullopt;
    if (value->is_int64())
        return value->as_int64();
    if (value->is_uint64() && value->as_uint64() <= quint64(kMaxInt))
        return qint64(value->as_uint64());
    return std::nullopt;
}

bool boundedId(const QString &id)
{
    const qsizetype bytes = id.toUtf8().size();
    return bytes >= 1 && bytes <= kMaxIdBytes;
}

boost::json::object encodeDelta(const QueuedDelta &delta)
{
    boost::json::object o;
    o["row"] = delta.row;
    o["col"] = delta.col;
    o["text"] = json::toJson(delta.text);
    o["version"] = delta.version;
    o["opId"] = json::toJson(delta.opId);
    if (delta.authoringRev)
        o["authoringRev"] = *delta.authoringRev;
    if (delta.authoringShape) {
        boost::json::array shape;
        for (int entry : *delta.authoringShape)
            shape.push_back(entry);
        o["authoringShape"] = std::move(shape);
    }
    return o;
}

std::optional<QueuedDelta> decodeDelta(const boost::json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto &o = value.as_object();
    const auto row = intAt(o, "row");
    const auto col = intAt(o, "col");
    const auto text = json::stringAt(o, "text");
    const auto version = intAt(o, "version");
    const auto opId = json::stringAt(o, "opId");
    if (!row || !col || !text || !version || !opId)
        return std::nullopt;
    if (!CollabLimits::contains(int(std::clamp<qint64>(*row, -1, 100000)), int(std::clamp<qint64>(*col, -1, 100000)))
        || text->toUtf8().size() > CollabLimits::kMaxCellBytes || *version < 0 || *version >= kMaxInt || !boundedId(*opId))
        return std::nullopt;
    QueuedDelta delta{int(*row), int(*col), *text, *version, *opId, std::nullopt, std::nullopt};
    if (o.contains("authoringRev")) {
        const auto rev = intAt(o, "authoringRev");
        if (!rev || *rev < 0 || *rev >= kMaxInt)
            return std::nullopt;
        delta.authoringRev = rev;
    }
    if (const auto *shape = o.if_contains("authoringShape")) {
        if (!shape->is_array() || shape->as_array().size() > size_t(CollabLimits::kMaxShapeEntries))
            return std::nullopt;
        QList<int> entries;
        for (const auto &entry : shape->as_array()) {
            if (!entry.is_int64() || entry.as_int64() < 0 || entry.as_int64() > CollabLimits::kMaxShapeEntry)
                return std::nullopt;
            entries.append(int(entry.as_int64()));
        }
        delta.authoringShape = entries;
    }
    return delta;
}

// Adds `bytes` to the journal's text budget; false once it is passed.
bool addToBudget(qint64 &total, qint64 bytes)
{
    if (bytes < 0 || total > kMaxTextBudget - bytes)
        return false;
    total += bytes;
    return true;
}

bool addFlowToBudget(qint64 &total, const SavedFlow &flow)
{
    for (const QStringList &row : flow.flowData) {
        for (const QString &cell : row) {
            if (!addToBudget(total, cell.toUtf8().size()))
                return false;
        }
    }
    QStringList texts{flow.name, flow.format, flow.owner, flow.status};
    for (const auto *optional : {&flow.ownerDisplayName, &flow.ownerId, &flow.flowPath, &flow.accessType, &flow.side,
                                 &flow.startsFirst, &flow.speechDocContent, &flow.generationId}) {
        if (*optional)
            texts.append(**optional);
    }
    texts += flow.customSegments.value_or(QStringList());
    texts += flow.sharedWith.value_or(QStringList());
    for (const FlowCollaborator &collaborator : flow.collaborators.value_or(QList<FlowCollaborator>()))
        texts << collaborator.userId << collaborator.displayName;
    for (const QString &text : texts) {
        if (!addToBudget(total, text.toUtf8().size()))
            return false;
    }
    return true;
}

std::optional<SavedFlow> decodeFlow(const boost::json::object &o, std::string_view key, bool &broken)
{
    const auto *value = o.if_contains(key);
    if (!value)
        return std::nullopt;
    auto flow = SavedFlow::decode(*value);
    if (!flow) {
        broken = true;
        return std::nullopt;
    }
    return *flow;
}

} // namespace

bool RealtimeJournal::containsOutstandingWrites() const
{
    return !pendingDeltas.isEmpty() || !inFlightDeltas.isEmpty() || inFlightDeltaMutation || pendingFullUpdate
           || inFlightFullUpdate || conflictReason;
}

std::optional<QHash<QString, InFlightDelta>> RealtimeJournal::inFlightIndex() const
{
    if (pendingDeltas.size() > kMaxPendingDeltas || inFlightDeltas.size() > kMaxInFlightDeltas)
        return std::nullopt;
    if (!boundedId(userId) || !boundedId(flowId) || !boundedId(writerId))
        return std::nullopt;
    if (nextMutationSeq < 1 || nextMutationSeq >= kMaxInt)
        return std::nullopt;
    if (conflictReason && conflictReason->toUtf8().size() > kMaxConflictReasonBytes)
        return std::nullopt;
    if (!updatedAt.isValid())
        return std::nullopt;
    qint64 budget = 0;
    QSet<QString> opIds;
    for (const QueuedDelta &delta : pendingDeltas) {
        if (opIds.contains(delta.opId) || !addToBudget(budget, delta.text.toUtf8().size()))
            return std::nullopt;
        opIds.insert(delta.opId);
    }
    QHash<QString, InFlightDelta> index;
    for (const InFlightDelta &delta : inFlightDeltas) {
        if (opIds.contains(delta.delta.opId) || !addToBudget(budget, delta.delta.text.toUtf8().size()))
            return std::nullopt;
        opIds.insert(delta.delta.opId);
        index.insert(delta.delta.opId, delta);
    }
    if (inFlightDeltaMutation) {
        const InFlightDeltaMutation &m = *inFlightDeltaMutation;
        if (!boundedId(m.mutationId) || m.mutationSeq < 1 || m.mutationSeq >= kMaxInt
            || m.opIds.size() > kMaxInFlightDeltas || m.mutationSeq >= nextMutationSeq)
            return std::nullopt;
        QSet<QString> seen;
        for (const QString &id : m.opIds) {
            if (!boundedId(id) || seen.contains(id) || !index.contains(id))
                return std::nullopt;
            seen.insert(id);
        }
    } else if (!inFlightDeltas.isEmpty()) {
        return std::nullopt;
    }
    if (inFlightDeltaMutation && inFlightFullUpdate)
        return std::nullopt; // one write in flight at a time
    if (inFlightFullUpdate) {
        const InFlightFullUpdate &u = *inFlightFullUpdate;
        if (!boundedId(u.mutationId) || u.mutationSeq < 1 || u.mutationSeq >= nextMutationSeq || u.baseRev < 0
            || u.baseRev >= kMaxInt || !u.sentAt.isValid())
            return std::nullopt;
    }
    if (pendingFullUpdateBaseRev && (*pendingFullUpdateBaseRev < 0 || *pendingFullUpdateBaseRev >= kMaxInt))
        return std::nullopt;
    for (const auto *flow : {&pendingFullUpdate, &recoveryFlow}) {
        if (*flow && !addFlowToBudget(budget, **flow))
            return std::nullopt;
    }
    if (inFlightFullUpdate && !addFlowToBudget(budget, inFlightFullUpdate->update.flow))
        return std::nullopt;
    return index;
}

QByteArray RealtimeJournal::encode() const
{
    boost::json::object o;
    o["version"] = version;
    o["userId"] = json::toJson(userId);
    o["flowId"] = json::toJson(flowId);
    o["writerId"] = json::toJson(writerId);
    o["nextMutationSeq"] = nextMutationSeq;
    boost::json::array pending;
    for (const QueuedDelta &d : pendingDeltas)
        pending.push_back(encodeDelta(d));
    o["pendingDeltas"] = std::move(pending);
    boost::json::array inFlight;
    for (const InFlightDelta &d : inFlightDeltas) {
        boost::json::object entry;
        entry["delta"] = encodeDelta(d.delta);
        entry["sentAt"] = json::toJson(isoDate(d.sentAt));
        if (d.acceptedRev)
            entry["acceptedRev"] = *d.acceptedRev;
        inFlight.push_back(std::move(entry));
    }
    o["inFlightDeltas"] = std::move(inFlight);
    if (inFlightDeltaMutation) {
        boost::json::object m;
        m["mutationId"] = json::toJson(inFlightDeltaMutation->mutationId);
        m["mutationSeq"] = inFlightDeltaMutation->mutationSeq;
        m["sentAt"] = json::toJson(isoDate(inFlightDeltaMutation->sentAt));
        boost::json::array ids;
        for (const QString &id : inFlightDeltaMutation->opIds)
            ids.push_back(json::toJson(id));
        m["opIds"] = std::move(ids);
        o["inFlightDeltaMutation"] = std::move(m);
    }
    if (pendingFullUpdate)
        o["pendingFullUpdate"] = pendingFullUpdate->encode();
    if (pendingFullUpdateBaseRev)
        o["pendingFullUpdateBaseRev"] = *pendingFullUpdateBaseRev;
    if (inFlightFullUpdate) {
        boost::json::object update;
        update["flow"] = inFlightFullUpdate->update.flow.encode();
        update["includesSpeechDoc"] = inFlightFullUpdate->update.includesSpeechDoc;
        update["includesFlowData"] = inFlightFullUpdate->update.includesFlowData;
        boost::json::object u;
        u["update"] = std::move(update);
        u["sentAt"] = json::toJson(isoDate(inFlightFullUpdate->sentAt));
        u["mutationId"] = json::toJson(inFlightFullUpdate->mutationId);
        u["mutationSeq"] = inFlightFullUpdate->mutationSeq;
        u["baseRev"] = inFlightFullUpdate->baseRev;
        o["inFlightFullUpdate"] = std::move(u);
    }
    o["pendingFullUpdateIncludesSpeechDoc"] = pendingFullUpdateIncludesSpeechDoc;
    o["pendingFullUpdateIncludesFlowData"] = pendingFullUpdateIncludesFlowData;
    if (recoveryFlow)
        o["recoveryFlow"] = recoveryFlow->encode();
    if (conflictReason)
        o["conflictReason"] = json::toJson(*conflictReason);
    o["updatedAt"] = json::toJson(isoDate(updatedAt));
    return json::writeCompact(o);
}

Result<RealtimeJournal> RealtimeJournal::decode(QByteArrayView bytes)
{
    const auto invalid = [](const QString &why) {
        return Result<RealtimeJournal>(Error(QStringLiteral("RealtimeJournal"), 1, why));
    };
    if (bytes.size() > kMaxFileBytes)
        return invalid(QStringLiteral("too large"));
    auto parsed = json::parseObject(bytes);
    if (!parsed)
        return invalid(QStringLiteral("not JSON"));
    const auto &o = *parsed;
    RealtimeJournal journal;
    const auto version = intAt(o, "version");
    const auto userId = json::stringAt(o, "userId");
    const auto flowId = json::stringAt(o, "flowId");
    const auto writerId = json::stringAt(o, "writerId");
    const auto nextSeq = intAt(o, "nextMutationSeq");
    const auto updatedAt = dateAt(o, "updatedAt");
    if (!version || !userId || !flowId || !writerId || !nextSeq || !updatedAt)
        return invalid(QStringLiteral("missing field"));
    journal.version = int(std::clamp<qint64>(*version, 0, 3));
    journal.userId = *userId;
    journal.flowId = *flowId;
    journal.writerId = *writerId;
    journal.nextMutationSeq = *nextSeq;
    journal.updatedAt = *updatedAt;

    const auto *pending = o.if_contains("pendingDeltas");
    const auto *inFlight = o.if_contains("inFlightDeltas");
    if (!pending || !pending->is_array() || !inFlight || !inFlight->is_array())
        return invalid(QStringLiteral("missing outbox"));
    // Counted before anything is decoded.
    if (pending->as_array().size() > size_t(kMaxPendingDeltas) || inFlight->as_array().size() > size_t(kMaxInFlightDeltas))
        return invalid(QStringLiteral("outbox too large"));
    for (const auto &value : pending->as_array()) {
        auto delta = decodeDelta(value);
        if (!delta)
            return invalid(QStringLiteral("bad delta"));
        journal.pendingDeltas.append(*delta);
    }
    for (const auto &value : inFlight->as_array()) {
        if (!value.is_object())
            return invalid(QStringLiteral("bad in-flight delta"));
        const auto *deltaValue = value.as_object().if_contains("delta");
        auto delta = deltaValue ? decodeDelta(*deltaValue) : std::nullopt;
        const auto sentAt = dateAt(value.as_object(), "sentAt");
        if (!delta || !sentAt)
            return invalid(QStringLiteral("bad in-flight delta"));
        InFlightDelta entry{*delta, *sentAt, std::nullopt};
        if (value.as_object().contains("acceptedRev")) {
            const auto rev = intAt(value.as_object(), "acceptedRev");
            if (!rev || *rev < 0 || *rev >= kMaxInt)
                return invalid(QStringLiteral("bad in-flight delta"));
            entry.acceptedRev = rev;
        }
        journal.inFlightDeltas.append(entry);
    }
    if (const auto *m = o.if_contains("inFlightDeltaMutation")) {
        if (!m->is_object())
            return invalid(QStringLiteral("bad mutation"));
        const auto &mo = m->as_object();
        const auto id = json::stringAt(mo, "mutationId");
        const auto seq = intAt(mo, "mutationSeq");
        const auto sentAt = dateAt(mo, "sentAt");
        const auto *ids = mo.if_contains("opIds");
        if (!id || !seq || !sentAt || !ids || !ids->is_array() || ids->as_array().size() > size_t(kMaxInFlightDeltas))
            return invalid(QStringLiteral("bad mutation"));
        InFlightDeltaMutation mutation{*id, *seq, *sentAt, {}};
        for (const auto &opId : ids->as_array()) {
            if (!opId.is_string())
                return invalid(QStringLiteral("bad mutation"));
            mutation.opIds.append(json::toQString(opId.as_string()));
        }
        journal.inFlightDeltaMutation = mutation;
    }
    bool brokenFlow = false;
    journal.pendingFullUpdate = decodeFlow(o, "pendingFullUpdate", brokenFlow);
    journal.recoveryFlow = decodeFlow(o, "recoveryFlow", brokenFlow);
    if (brokenFlow)
        return invalid(QStringLiteral("bad flow"));
    if (o.contains("pendingFullUpdateBaseRev")) {
        journal.pendingFullUpdateBaseRev = intAt(o, "pendingFullUpdateBaseRev");
        if (!journal.pendingFullUpdateBaseRev)
            return invalid(QStringLiteral("bad base revision"));
    }
    if (const auto *u = o.if_contains("inFlightFullUpdate")) {
        const auto *update = u->is_object() ? u->as_object().if_contains("update") : nullptr;
        if (!update || !update->is_object())
            return invalid(QStringLiteral("bad update"));
        const auto &uo = u->as_object();
        const auto &upd = update->as_object();
        const auto *flowValue = upd.if_contains("flow");
        auto flow = flowValue ? SavedFlow::decode(*flowValue) : Result<SavedFlow>(Error(QString(), 1));
        const auto *speech = upd.if_contains("includesSpeechDoc");
        const auto *data = upd.if_contains("includesFlowData");
        const auto sentAt = dateAt(uo, "sentAt");
        const auto id = json::stringAt(uo, "mutationId");
        const auto seq = intAt(uo, "mutationSeq");
        const auto base = intAt(uo, "baseRev");
        if (!flow || !speech || !speech->is_bool() || !data || !data->is_bool() || !sentAt || !id || !seq || !base)
            return invalid(QStringLiteral("bad update"));
        journal.inFlightFullUpdate = InFlightFullUpdate{{*flow, speech->as_bool(), data->as_bool()}, *sentAt, *id, *seq, *base};
    }
    if (const auto *flag = o.if_contains("pendingFullUpdateIncludesSpeechDoc"); flag && flag->is_bool())
        journal.pendingFullUpdateIncludesSpeechDoc = flag->as_bool();
    if (const auto *flag = o.if_contains("pendingFullUpdateIncludesFlowData"); flag && flag->is_bool())
        journal.pendingFullUpdateIncludesFlowData = flag->as_bool();
    journal.conflictReason = json::stringAt(o, "conflictReason");
    if (!journal.inFlightIndex())
        return invalid(QStringLiteral("out of bounds"));
    return journal;
}

} // namespace qs
