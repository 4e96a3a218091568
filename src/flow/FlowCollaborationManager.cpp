#include "flow/FlowCollaborationManager.h"

#include "core/AccountScopedFile.h"
#include "core/Constants.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "core/FlowDocument.h"
#include "core/FlowGridSafety.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/RealtimeFlowRegistry.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "platform/NotificationCenter.h"
#include "platform/AsyncWork.h"
#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <limits>
#include <mutex>

namespace qs {

namespace {

constexpr qint64 kMaxInt = std::numeric_limits<qint64>::max();
constexpr int kSendDelayMs = 50;
constexpr int kJournalPersistDelayMs = 250;
constexpr int kHeartbeatIntervalMs = 15'000;
const QString kRecoverableRejection = QStringLiteral("stale_cell_version");

QString newUuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString flowIdString(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QList<QString>> stringArray(const boost::json::object &data, std::string_view key)
{
    const auto *value = data.if_contains(key);
    if (!value || !value->is_array())
        return std::nullopt;
    QList<QString> out;
    for (const auto &item : value->as_array()) {
        if (!item.is_string())
            return std::nullopt;
        out.append(json::toQString(item.as_string()));
    }
    return out;
}

const QString kJournalWriteFailed = QStringLiteral(
    "Could not persist the collaboration recovery journal. Keep this flow open and free disk space before quitting.");
const QString kConflictNotice = QStringLiteral("A collaboration conflict was stopped before it could overwrite newer "
                                               "work. Your local recovery copy remains protected on this Mac.");
const QString kAccessEndedJournalOnly = QStringLiteral(
    "Access ended before every local edit was delivered. The protected recovery journal remains available for export.");
const QString kExportFailed =
    QStringLiteral("Could not export the protected recovery copy. The original journal is still intact.");
const QString kRoleKeptOffline =
    QStringLiteral("You're offline. This role change was kept and will be applied as soon as you reconnect.");
const QString kRoleNotApplied = QStringLiteral(
    "A role change you made while offline could not be applied. Open the collaborator list and set it again.");
const QString kRoleRefused =
    QStringLiteral("That role change was refused: only the flow's owner can change collaborator roles.");
const QString kRoleNotSent = QStringLiteral("That role change could not be sent. Reconnect, then set it again.");
const QString kOversizedFrame = QStringLiteral("Collaboration sent an oversized frame and was closed.");

QString accessEndedWithCopy(const QString &name)
{
    return QStringLiteral("Access ended before every local edit was delivered. A visible solo Ziri named \u2018")
           + name + QStringLiteral("\u2019 was created, and this protected copy can still be exported.");
}

constexpr int kMaxQueuedJournalWrites = 4;
constexpr int kMaxJournalWriteWaiters = 32;
constexpr int kMaxPendingRoleChanges = 32;
constexpr int kTypingIdleMs = 1800;
constexpr int kCursorPruneMs = 8000;
constexpr int kPostAckResyncFloorMs = 500;

bool containsAny(const QString &lower, std::initializer_list<const char *> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&lower](const char *n) { return lower.contains(QLatin1String(n)); });
}

// Every journal file of the process is read, written and wiped here, one
// job at a time, so a wipe runs after the writes queued before it.
SerialQueue &journalQueue()
{
    static SerialQueue *queue = new SerialQueue(QStringLiteral("com.emberwright.quillstone.collab.journal"));
    return *queue;
}

// Accounts whose journals were wiped: no later write may bring one back.
std::mutex g_wipedLock;
QSet<QString> g_wipedAccounts;

bool accountWiped(const QString &uid)
{
    std::lock_guard guard(g_wipedLock);
    return g_wipedAccounts.contains(uid);
}

enum LoadOutcome { Missing, Invalid, Valid };

} // namespace

FlowCollaborationManager::FlowCollaborationManager()
    : m_writerId(newUuidString())
{
    m_accountProvider = [] { return VeruRazaraz::shared().getUserIdFromKeychain(); };
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_scheduler = [](int delayMs, QObject *context, std::function<void()> work) {
        QTimer::singleShot(delayMs, context, std::move(work));
    };
    m_deltaFlushDebounce.setSingleShot(true);
    m_deltaFlushDebounce.setInterval(kSendDelayMs);
    QObject::connect(&m_deltaFlushDebounce, &QTimer::timeout, this, [this] { flushOutbox(); });
    m_journalPersistDebounce.setSingleShot(true);
    m_journalPersistDebounce.setInterval(kJournalPersistDelayMs);
    QObject::connect(&m_journalPersistDebounce, &QTimer::timeout, this, [this] { persistRealtimeJournal(); });
    m_heartbeatTimer.setInterval(kHeartbeatIntervalMs);
    QObject::connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] { heartbeatTick(); });
    m_typingIdle.setSingleShot(true);
    m_typingIdle.setInterval(kTypingIdleMs);
    QObject::connect(&m_typingIdle, &QTimer::timeout, this, [this] {
        if (const auto clear = std::exchange(m_typingClear, {}))
            clear();
    });
    m_cursorPruneTimer.setInterval(kCursorPruneMs);
    QObject::connect(&m_cursorPruneTimer, &QTimer::timeout, this, [this] { pruneCursors(); });
    bindSocketEvents();
}

FlowCollaborationManager::~FlowCollaborationManager() = default;

void FlowCollaborationManager::setAccountProvider(AccountProvider provider) { m_accountProvider = std::move(provider); }
void FlowCollaborationManager::setClockForTesting(Clock clock) { m_clock = std::move(clock); }
void FlowCollaborationManager::setSchedulerForTesting(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
void FlowCollaborationManager::setSendDelay(double seconds)
{
    const double ms = seconds * 1000.0;
    m_deltaFlushDebounce.setInterval(std::isfinite(ms) ? int(std::clamp(ms, 1.0, 60'000.0)) : 1);
}

QDateTime FlowCollaborationManager::now() const { return m_clock(); }

void FlowCollaborationManager::configure(const QString &baseURLString, const QString &ns, TokenProvider tokenProvider)
{
    Q_UNUSED(ns);
    const QUrl url(baseURLString, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        setError(QStringLiteral("Invalid socket base URL"));
        m_baseURL.reset();
        m_tokenProvider = nullptr;
        return;
    }
    m_baseURL = url;
    m_tokenProvider = std::move(tokenProvider);
    m_socketClient.configure({url, m_tokenProvider, [] { return VeruRazaraz::shared().currentDeviceSession(); }});
}

// ---- small setters that publish ----

void FlowCollaborationManager::setConnectionState(CollaborationConnectionState state)
{
    if (m_connectionState == state)
        return;
    m_connectionState = state;
    emit connectionStateChanged();
}

void FlowCollaborationManager::setJoined(bool joined)
{
    if (m_isJoined == joined)
        return;
    m_isJoined = joined;
    emit joinedChanged();
}

void FlowCollaborationManager::setError(const QString &message)
{
    m_errorMessage = message;
    emit errorMessageChanged();
}

bool FlowCollaborationManager::sameActiveFlow(const QString &flowId) const
{
    return m_activeFlowId && m_activeFlowId->compare(flowId, Qt::CaseInsensitive) == 0;
}

std::optional<QUuid> FlowCollaborationManager::sessionFlowID() const
{
    if (!m_activeFlowId)
        return std::nullopt;
    const QUuid id(*m_activeFlowId);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

std::optional<qint64> FlowCollaborationManager::cellVersion(int row, int col) const
{
    const auto it = m_cellVersions.constFind(cellKey(row, col));
    return it == m_cellVersions.cend() ? std::nullopt : std::optional<qint64>(*it);
}

// ---- socket events ----

void FlowCollaborationManager::bindSocketEvents()
{
    // Every handler runs on the main thread and is dropped once the session
    // it was meant for has moved on (its epoch is read when it arrives).
    m_socketClient.onConnected = [this] {
        setConnectionState(CollaborationConnectionState::Connected);
        if (!m_errorMessage.isEmpty() || m_terminalAccessMessage) {
            m_terminalAccessMessage.reset();
            setError(QString());
        }
        startHeartbeat();
        rejoinActiveFlow();
    };
    m_socketClient.onReconnected = m_socketClient.onConnected;
    m_socketClient.onDisconnected = [this] {
        stopHeartbeat();
        persistRealtimeJournal();
        setJoined(false);
        m_canonicalStateReceived = false;
        refreshPendingWriteState();
        // Once access has ended there is no room to go back to.
        const bool accessEnded = m_journalConflictReason == QLatin1String("access_revoked") || m_terminalAccessMessage;
        setConnectionState(m_activeFlowId && !accessEnded ? CollaborationConnectionState::Reconnecting
                                                          : CollaborationConnectionState::Disconnected);
    };
    m_socketClient.onSendFailure = [this](const QString &event) { handleSendFailure(event); };
    m_socketClient.onJoinedFlow = [this](const boost::json::object &data) { handleJoinedFlow(data); };
    m_socketClient.onFlowState = [this](const boost::json::object &flow, const std::optional<QString> &origin,
                                        std::optional<qint64> seq) { handleFlowState(flow, origin, seq); };
    m_socketClient.onFlowDelta = [this](const boost::json::object &data) { handleFlowDelta(data); };
    m_socketClient.onFlowDeltaAck = [this](const boost::json::object &data) { acknowledgeDeltaAck(data); };
    m_socketClient.onFlowUpdateAck = [this](const boost::json::object &data) { acknowledgeFullUpdate(data); };
    m_socketClient.onPresenceUpdate = [this](const boost::json::object &data) { handlePresenceUpdate(data); };
    m_socketClient.onCursorUpdate = [this](const boost::json::object &data) { handleCursorUpdate(data); };
    m_socketClient.onRolesUpdate = [this](const boost::json::object &data) { handleRolesUpdate(data); };
    m_socketClient.onCommentUpdate = [this](const boost::json::object &data) {
        if (!m_activeFlowId)
            return;
        m_comments = CollabReaders::comments(data.if_contains("comments"));
        emit commentsChanged();
    };
    m_socketClient.onSuggestionUpdate = [this](const boost::json::object &data) {
        if (!m_activeFlowId)
            return;
        m_suggestions = CollabReaders::suggestions(data.if_contains("suggestions"));
        emit suggestionsChanged();
    };
    m_socketClient.onHeartbeatAck = [this] { m_lastHeartbeatAck = now(); };
    m_socketClient.onError = [this](const QString &message) { handleSocketError(message); };
    // A refused handshake's 401 goes to the account session, which checks
    // the token with the backend and ends the session when the backend
    // says so; the socket keeps backing off meanwhile.
    m_socketClient.onHandshakeRefused = [this](int status) {
        if (status != 401 || m_validatingRejectedToken || !m_tokenProvider)
            return;
        const std::optional<QString> token = m_tokenProvider();
        if (!token || token->isEmpty())
            return;
        QCoro::Task<void> validation = validateRejectedToken(*token);
        Q_UNUSED(validation);
    };
}

QCoro::Task<void> FlowCollaborationManager::validateRejectedToken(QString token)
{
    m_validatingRejectedToken = true;
    QPointer<FlowCollaborationManager> self(this);
    auto validation = VeruRazaraz::shared().validateSessionToken(token);
    co_await validation;
    if (self)
        self->m_validatingRejectedToken = false;
}

void FlowCollaborationManager::handleSendFailure(const QString &event)
{
    if (!m_activeFlowId)
        return;
    if (event == QLatin1String("flow_delta") || event == QLatin1String("flow_update"))
        persistRealtimeJournal(); // the unsent write stays in the outbox; keep it on disk
    else if (event == QLatin1String("set_role"))
        setRoleUpdateMessage(kRoleNotSent);
}

void FlowCollaborationManager::handleSocketError(const QString &message)
{
    setError(message);
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("only the owner can change roles"))) {
        setRoleUpdateMessage(kRoleRefused);
        return;
    }
    if (containsAny(lower, {"role does not allow editing", "role_denied"})) {
        if (hasOutstandingWrites() && !m_journalConflictReason)
            recordJournalConflict(QStringLiteral("role_denied"));
        return;
    }
    if (message == kOversizedFrame) {
        // The socket gave up on a room that sends frames it cannot take;
        // the session's writes stay journalled.
        m_terminalAccessMessage = message;
        emit errorMessageChanged();
        stopHeartbeat();
        setJoined(false);
        m_canonicalStateReceived = false;
        requeueInFlightWrites();
        setConnectionState(CollaborationConnectionState::Disconnected);
        return;
    }
    if (containsAny(lower, {"access to this shared flow was revoked", "access to this flow was removed",
                            "shared flow no longer exists", "flow no longer exists", "flow not found", "flow_deleted",
                            "http 403", "http 404", "access_revoked"})) {
        QCoro::Task<void> ending = endAccessWithRecovery(message);
        Q_UNUSED(ending);
        return;
    }
    const quint64 epoch = m_sessionEpoch;
    const std::optional<QString> flowId = m_activeFlowId;
    // A refused handshake is retried by the socket's own back-off, which
    // keeps growing (a 401 also goes to the account session); a retry here
    // would restart it every 2 s.
    if (message == QLatin1String("Unauthorized (HTTP 401)") || message.startsWith(QLatin1String("Connection refused (HTTP "))) {
        if (m_activeFlowId)
            setConnectionState(CollaborationConnectionState::Reconnecting);
        return;
    }
    if (containsAny(lower, {"token", "unauthorized", "auth", "refused", "forbidden"})) {
        setConnectionState(CollaborationConnectionState::Reconnecting);
        QTimer::singleShot(2000, this, [this, epoch, flowId] {
            if (m_sessionEpoch != epoch || m_activeFlowId != flowId
                || m_connectionState != CollaborationConnectionState::Reconnecting)
                return;
            if (!m_activeFlowId)
                setConnectionState(CollaborationConnectionState::Disconnected);
            else
                m_socketClient.reconnectWithFreshToken();
        });
        return;
    }
    if (m_socketClient.isConnected())
        return;
    if (!m_activeFlowId) {
        setConnectionState(CollaborationConnectionState::Disconnected);
        return;
    }
    setConnectionState(CollaborationConnectionState::Reconnecting);
    QTimer::singleShot(2000, this, [this, epoch, flowId] {
        if (m_sessionEpoch != epoch || m_activeFlowId != flowId
            || m_connectionState != CollaborationConnectionState::Reconnecting || m_socketClient.isConnected())
            return;
        setConnectionState(CollaborationConnectionState::Disconnected);
        connect();
    });
}

// The flow is gone or the user's access was withdrawn: the session ends for
// good, and whatever was not delivered becomes a protected recovery copy.
QCoro::Task<void> FlowCollaborationManager::endAccessWithRecovery(QString message)
{
    stopHeartbeat();
    setJoined(false);
    m_canonicalStateReceived = false;
    setConnectionState(CollaborationConnectionState::Disconnected);
    m_socketClient.disconnect();
    QPointer<FlowCollaborationManager> self(this);
    const quint64 epoch = m_sessionEpoch;
    const std::optional<QString> flowId = m_activeFlowId;
    const auto stillCurrent = [&] { return self && self->m_sessionEpoch == epoch && self->m_activeFlowId == flowId; };
    auto capturing = captureVisibleRecoverySnapshot();
    const bool captured = co_await capturing;
    if (!stillCurrent())
        co_return;
    if (m_myRole != CollabRole::Viewer) {
        m_myRole = CollabRole::Viewer;
        emit roleChanged();
    }
    if (!hasOutstandingWrites() && !captured) {
        m_terminalAccessMessage = message;
        emit errorMessageChanged();
        co_return;
    }
    m_terminalAccessMessage.reset();
    recordJournalConflict(QStringLiteral("access_revoked"));
    auto materializing = materializeTerminalRecoveryCopy();
    const std::optional<SavedFlow> copy = co_await materializing;
    if (!stillCurrent() || !copy)
        co_return;
    const QString notice = accessEndedWithCopy(copy->name);
    setError(notice);
    setRecoveryConflictMessage(notice);
}

// ---- lifecycle ----

void FlowCollaborationManager::connect()
{
    if (m_connectionState != CollaborationConnectionState::Disconnected) {
        qInfo().noquote() << QStringLiteral("ℹ️ collab.connect() ignored — already ") + connectionStateName(m_connectionState);
        return;
    }
    setConnectionState(CollaborationConnectionState::Connecting);
    m_socketClient.connect();
}

void FlowCollaborationManager::beginSession(const QUuid &flowID)
{
    if (m_activeFlowId && !sameActiveFlow(flowIdString(flowID)))
        clearSessionContext();
    m_activeFlowId = flowIdString(flowID);
    RealtimeFlowRegistry::shared().insert(flowID);
}

void FlowCollaborationManager::join(const SavedFlow &flow, const QString &userName)
{
    ++m_sessionEpoch;
    const QString flowId = flowIdString(flow.id);
    const bool rejoin = sameActiveFlow(flowId);
    if (m_activeFlowId && !rejoin) {
        requeueInFlightWrites();
        persistRealtimeJournal();
        clearSessionContext();
    }
    m_activeFlowId = flowId;
    m_visibleAncestryRevision = flow.rev;
    m_visiblyAppliedRevisions.clear();
    emit visibleAncestryRevisionChanged();
    RealtimeFlowRegistry::shared().insert(flow.id);
    m_activeOwnerId = flow.routingOwnerId();
    m_activeFlowPath = flow.routingFlowPath();
    m_activeUserName = userName;
    m_activeCacheAccountID = m_accountProvider ? m_accountProvider() : std::nullopt;
    if (m_activeCacheAccountID) {
        // Joining again under a wiped account keeps its journals again.
        std::lock_guard guard(g_wipedLock);
        g_wipedAccounts.remove(*m_activeCacheAccountID);
    }

    if (!(rejoin && m_hasServerAuthoritativeRole)) {
        const QString ownerId = flow.ownerId && !flow.ownerId->isEmpty() ? *flow.ownerId : flow.owner;
        const CollabRole role = m_activeCacheAccountID && !ownerId.isEmpty() && *m_activeCacheAccountID == ownerId
                                    ? CollabRole::Owner
                                    : CollabRole::Viewer;
        if (role != m_myRole) {
            m_myRole = role;
            emit roleChanged();
        }
    }
    m_canonicalStateReceived = false;
    m_canonicalRev.reset();
    m_canonicalGridShape.reset();
    if (!rejoin)
        loadRealtimeJournal(flowId);
    if (!m_recoveryFlow)
        m_recoveryFlow = flow;
    refreshPendingWriteState();
    setJoined(false);
    m_socketClient.joinFlow(flowId, m_activeOwnerId, m_activeFlowPath, userName);
}

void FlowCollaborationManager::rejoinActiveFlow()
{
    if (!m_activeFlowId || !m_activeUserName)
        return;
    setJoined(false);
    m_canonicalStateReceived = false;
    m_socketClient.joinFlow(*m_activeFlowId, m_activeOwnerId, m_activeFlowPath, *m_activeUserName);
}

void FlowCollaborationManager::disconnect()
{
    stopHeartbeat();
    stopCursorPruning();
    requeueInFlightWrites();
    persistRealtimeJournal();
    setJoined(false);
    m_socketClient.disconnect();
    setConnectionState(CollaborationConnectionState::Disconnected);
}

void FlowCollaborationManager::endSession(const QString &flowId)
{
    if (!sameActiveFlow(flowId))
        return;
    requeueInFlightWrites();
    persistRealtimeJournal();
    m_socketClient.leaveFlow();
    m_socketClient.disconnect();
    stopHeartbeat();
    setConnectionState(CollaborationConnectionState::Disconnected);
    clearSessionContext();
}

void FlowCollaborationManager::endSessionForAccountChange()
{
    PasteOptionsTextEditor::flushPendingEditors();
    FlowGridFlushCoordinator::shared().flushNow();
    ++m_sessionEpoch;
    requeueInFlightWrites();
    persistRealtimeJournal();
    m_socketClient.leaveFlow();
    m_socketClient.disconnect();
    stopHeartbeat();
    setConnectionState(CollaborationConnectionState::Disconnected);
    // Without a socket nothing queued can reach the server; it must not be
    // sent later under the next account either.
    m_pendingLocalUpdates.clear();
    clearSessionContext();
    emit sessionEnded();
}

void FlowCollaborationManager::clearSessionContext()
{
    const std::optional<QString> endedFlow = m_activeFlowId;
    ++m_journalLoadGeneration;
    m_journalLoadInProgress = false;
    m_persistAfterLoad = false;
    for (const auto &waiter : std::exchange(m_persistWaitersAfterLoad, {}))
        waiter(false);
    m_journalArtifactWriteBlockedPath.reset();
    setRecoveryConflictMessage(std::nullopt);
    setRoleUpdateMessage(std::nullopt);
    m_pendingRoleChanges.clear();
    m_terminalRecoveryCopyID.reset();
    m_visiblyAppliedRevisions.clear();
    m_missedCanonicalWhilePending = false;
    m_postAckResyncScheduled = false;
    ++m_postAckResyncToken;
    m_typingIdle.stop();
    m_typingClear = nullptr;
    stopCursorPruning();
    if (m_activeFlowId) {
        const QUuid id(*m_activeFlowId);
        if (!id.isNull())
            RealtimeFlowRegistry::shared().remove(id);
    }
    m_writeAckToken = 0;
    m_deltaFlushDebounce.stop();
    m_journalPersistDebounce.stop();
    m_activeFlowId.reset();
    m_activeOwnerId.reset();
    m_activeFlowPath.reset();
    m_activeUserName.reset();
    m_pendingDeltas.clear();
    m_inFlightDeltas.clear();
    m_inFlightDeltaMutation.reset();
    m_pendingLocalUpdates.clear();
    m_pendingFullUpdate.reset();
    m_pendingFullUpdateBaseRev.reset();
    m_pendingFullUpdateIncludesSpeechDoc = false;
    m_pendingFullUpdateIncludesFlowData = false;
    m_inFlightFullUpdate.reset();
    m_fullUpdateRebaseAttempts = 0;
    m_fullUpdateAwaitingState = false;
    m_visibleAncestryRevision.reset();
    m_hasServerAuthoritativeRole = false;
    m_recoveryFlow.reset();
    m_writerId = newUuidString();
    m_nextMutationSeq = 1;
    m_canonicalStateReceived = false;
    m_canonicalRev.reset();
    m_canonicalGridShape.reset();
    m_activeCacheAccountID.reset();
    m_journalConflictReason.reset();
    m_terminalAccessMessage.reset();
    if (m_hasPendingWrites) {
        m_hasPendingWrites = false;
        emit pendingWritesChanged();
    }
    setJoined(false);
    const bool hadFlow = m_liveFlow.has_value();
    m_liveFlow.reset();
    m_lastDeltaBatch.reset();
    if (m_myRole != CollabRole::Viewer) {
        m_myRole = CollabRole::Viewer;
        emit roleChanged();
    }
    m_cellVersions.clear();
    m_lastSeq = 0;
    m_lastCursorSignature.reset();
    m_lastCursorSent.reset();
    m_lastResyncRequest.reset();
    if (!m_comments.isEmpty() || !m_suggestions.isEmpty()) {
        m_comments.clear();
        m_suggestions.clear();
        emit commentsChanged();
        emit suggestionsChanged();
    }
    if (!m_activeUsers.isEmpty() || !m_remoteCursors.isEmpty() || !m_roles.isEmpty()) {
        m_activeUsers.clear();
        m_remoteCursors.clear();
        m_roles.clear();
        emit presenceChanged();
        emit cursorsChanged();
        emit rolesChanged();
    }
    if (hadFlow)
        emit liveFlowChanged();
    // A drain of the ended session has nothing left to wait for.
    if (endedFlow)
        completeDrainsForFlow(*endedFlow);
}

bool FlowCollaborationManager::hasOutstandingWrites() const
{
    return !m_pendingDeltas.isEmpty() || !m_inFlightDeltas.isEmpty() || m_inFlightDeltaMutation
           || m_pendingFullUpdate || m_inFlightFullUpdate || m_journalConflictReason;
}

void FlowCollaborationManager::refreshPendingWriteState()
{
    const bool outstanding = hasOutstandingWrites();
    if (outstanding != m_hasPendingWrites) {
        m_hasPendingWrites = outstanding;
        emit pendingWritesChanged();
    }
    if (!outstanding) {
        m_writeAckToken = 0;
        if (m_activeFlowId)
            completeDrainsForFlow(*m_activeFlowId);
    }
}

void FlowCollaborationManager::requeueInFlightWrites()
{
    m_writeAckToken = 0;
    persistRealtimeJournal();
    refreshPendingWriteState();
}

// ---- heartbeat ----

void FlowCollaborationManager::startHeartbeat()
{
    stopHeartbeat();
    m_lastHeartbeatAck = now();
    m_heartbeatTimer.start();
}

void FlowCollaborationManager::stopHeartbeat()
{
    m_heartbeatTimer.stop();
    m_lastHeartbeatAck.reset();
}

void FlowCollaborationManager::heartbeatTick()
{
    // The silence is judged only while the socket is open: a socket that is
    // still opening on a slow network is left to finish its handshake.
    if (!m_socketClient.isConnected())
        return;
    m_socketClient.sendHeartbeat();
    if (!m_lastHeartbeatAck)
        return;
    if (m_lastHeartbeatAck->msecsTo(now()) <= qint64(m_heartbeatTimeout * 1000.0))
        return;
    qWarning().noquote() << QStringLiteral("⚠️ collab: heartbeat_ack timeout (%1s) — forcing reconnect")
                                .arg(QString::number(m_heartbeatTimeout, 'f', 1));
    requeueInFlightWrites();
    setJoined(false);
    setConnectionState(CollaborationConnectionState::Reconnecting);
    m_lastHeartbeatAck = now();
    m_socketClient.reconnectWithFreshToken();
}

// ---- joined and state ----

void FlowCollaborationManager::handleJoinedFlow(const boost::json::object &data)
{
    if (!m_activeFlowId)
        return;
    setJoined(true);
    if (const auto role = json::stringAt(data, "role")) {
        if (const auto parsed = CollabRoles::fromRaw(*role))
            adoptAuthoritativeRole(*parsed);
    }
    if (const auto color = collabIntValue(data.if_contains("color")))
        m_myColorIndex = int(std::min<qint64>(*color, CollabLimits::kMaxColorIndex));
    if (const auto seq = collabIntValue(data.if_contains("seq")))
        m_lastSeq = *seq;
    if (const auto *versions = data.if_contains("cell_versions"); versions && versions->is_object()) {
        bool allIntegers = true;
        for (const auto &entry : versions->as_object()) {
            if (!entry.value().is_int64() && !entry.value().is_uint64()) {
                allIntegers = false;
                break;
            }
        }
        if (allIntegers) {
            int taken = 0;
            for (const auto &entry : versions->as_object()) {
                if (++taken > CollabLimits::kMaxCellVersionEntries)
                    break;
                const auto version = collabIntValue(&entry.value());
                if (!version)
                    continue;
                const QString key = json::toQString(entry.key());
                m_cellVersions[key] = std::max(*version, m_cellVersions.value(key, 0));
            }
        }
    }
    if (!CollabRoles::canEdit(m_myRole) && hasOutstandingWrites() && !m_journalConflictReason)
        recordJournalConflict(QStringLiteral("role_denied"));
    flushPendingRoleChanges();
    startCursorPruning();
}

void FlowCollaborationManager::handleFlowState(const boost::json::object &flow, const std::optional<QString> &origin,
                                               std::optional<qint64> seq)
{
    if (!m_activeFlowId)
        return;
    // Bookkeeping, also for the echo of this client's own write.
    if (seq && *seq >= 0)
        m_lastSeq = std::max(m_lastSeq, *seq);
    if (const auto rev = collabIntValue(flow.if_contains("rev")))
        m_canonicalRev = m_canonicalRev ? std::max(*m_canonicalRev, *rev) : *rev;
    adoptCollabMetadata(flow);
    const bool hadState = m_canonicalStateReceived;
    m_canonicalStateReceived = true;
    const std::optional<FlowGrid> canonicalGrid = gridFromFlowData(flow.if_contains("flowData"));
    if (canonicalGrid)
        m_canonicalGridShape = gridShape(*canonicalGrid);
    if (!hadState) {
        resumeOutboxAfterCanonicalState();
    } else if (m_pendingFullUpdate && !m_inFlightFullUpdate && !m_inFlightDeltaMutation) {
        flushPendingFullUpdate();
    }

    if (origin && *origin == m_socketClient.clientIdentity())
        return;

    auto decoded = SavedFlow::decode(boost::json::value(flow), flowFlexibleISO());
    if (!decoded) {
        if (hasOutstandingWrites())
            return;
        if (!m_liveFlow) {
            setError(QStringLiteral("Failed to decode live flow state"));
            return;
        }
        SavedFlow patched = *m_liveFlow;
        if (canonicalGrid)
            patched.flowData = *canonicalGrid;
        if (const auto name = json::stringAt(flow, "name"))
            patched.name = *name;
        m_liveFlow = patched;
        emit liveFlowChanged();
        return;
    }
    if (flowIdString(decoded->id) != *m_activeFlowId)
        return;
    if (m_liveFlow && m_liveFlow->id == decoded->id && m_liveFlow->rev && decoded->rev && *decoded->rev < *m_liveFlow->rev)
        return;
    // A canonical flow never overwrites local edits the server has not yet
    // acknowledged; it is asked for again once they drained.
    if (m_hasPendingWrites || LocalCacheManager::shared().isFlowPendingSync(decoded->id)) {
        m_missedCanonicalWhilePending = true;
        return;
    }
    persistCanonicalSnapshot(*decoded);
    m_recoveryFlow = *decoded;
    m_liveFlow = *decoded;
    emit liveFlowChanged();
}

void FlowCollaborationManager::resumeOutboxAfterCanonicalState()
{
    if (!m_socketClient.isConnected() || !m_isJoined || m_journalConflictReason || !m_canonicalStateReceived)
        return;
    // Cell coordinates written against another grid structure would land in
    // the wrong cells.
    if (m_canonicalGridShape && hasUnsafeDeltaCoordinateAncestry(*m_canonicalGridShape)) {
        recordJournalConflict(QStringLiteral("delta_structure_ancestry_changed"));
        return;
    }
    if (m_inFlightDeltaMutation || m_inFlightFullUpdate) {
        resendInFlightMutation();
        return;
    }
    // Each queued edit goes out one above the newest version known for its
    // cell, the room's included.
    for (QueuedDelta &delta : m_pendingDeltas) {
        qint64 &held = m_cellVersions[cellKey(delta.row, delta.col)];
        if (held >= kMaxInt) {
            recordJournalConflict(QStringLiteral("version_exhausted"));
            return;
        }
        ++held;
        delta.version = held;
    }
    persistRealtimeJournal();
    if (m_pendingFullUpdate && m_pendingFullUpdateIncludesFlowData)
        flushPendingFullUpdate();
    else if (!m_pendingDeltas.isEmpty())
        flushPendingDeltas();
    else if (m_pendingFullUpdate)
        flushPendingFullUpdate();
}

bool FlowCollaborationManager::hasStructuralSnapshotBeforeDeltas() const
{
    return (m_pendingFullUpdate && m_pendingFullUpdateIncludesFlowData)
           || (m_inFlightFullUpdate && m_inFlightFullUpdate->update.includesFlowData);
}

bool FlowCollaborationManager::hasUnsafeDeltaCoordinateAncestry(const QList<int> &canonicalShape) const
{
    const auto unsafe = [&canonicalShape](const QueuedDelta &d) {
        return !d.authoringShape || *d.authoringShape != canonicalShape;
    };
    for (const InFlightDelta &d : m_inFlightDeltas) {
        if (unsafe(d.delta))
            return true;
    }
    if (hasStructuralSnapshotBeforeDeltas())
        return false;
    return std::any_of(m_pendingDeltas.cbegin(), m_pendingDeltas.cend(), unsafe);
}

void FlowCollaborationManager::adoptCollabMetadata(const boost::json::object &flow)
{
    if (const auto *list = flow.if_contains("comments"); list && list->is_array()) {
        QList<FlowComment> next = CollabReaders::comments(list);
        if (next != m_comments) {
            m_comments = std::move(next);
            emit commentsChanged();
        }
    }
    if (const auto *list = flow.if_contains("suggestions"); list && list->is_array()) {
        QList<FlowSuggestion> next = CollabReaders::suggestions(list);
        if (next != m_suggestions) {
            m_suggestions = std::move(next);
            emit suggestionsChanged();
        }
    }
    if (const auto *roles = flow.if_contains("collabRoles"); roles && roles->is_object()) {
        QHash<QString, QString> next;
        int taken = 0;
        for (const auto &entry : roles->as_object()) {
            if (!entry.value().is_string())
                continue;
            if (++taken > CollabReaders::kMaxListEntries)
                break;
            next.insert(cutToGraphemes(json::toQString(entry.key()), 512),
                        cutToGraphemes(json::toQString(entry.value().as_string()), 40));
        }
        m_roles = std::move(next);
        emit rolesChanged();
    }
}

// The cache takes the canonical copy only while it holds no unsynced edit of
// its own, under the account that joined; a newer hand-over supersedes one
// that has not started yet.
void FlowCollaborationManager::persistCanonicalSnapshot(const SavedFlow &flow)
{
    if (!m_activeCacheAccountID || !sameActiveFlow(flowIdString(flow.id)))
        return;
    const quint64 generation = ++m_canonicalSnapshotPersistGeneration;
    const quint64 epoch = m_sessionEpoch;
    const QString account = *m_activeCacheAccountID;
    const QString flowId = *m_activeFlowId;
    QPointer<FlowCollaborationManager> self(this);
    QTimer::singleShot(0, this, [self, generation, epoch, account, flowId, flow] {
        if (!self || self->m_sessionEpoch != epoch || self->m_canonicalSnapshotPersistGeneration != generation
            || self->m_activeCacheAccountID != account || !self->sameActiveFlow(flowId))
            return;
        QCoro::Task<bool> adoption =
            LocalCacheManager::shared().adoptServerFlowIfUnmodifiedAsync(flow, flow.lastModified, account);
        Q_UNUSED(adoption);
    });
}

void FlowCollaborationManager::flushOutbox()
{
    if (m_pendingFullUpdate)
        flushPendingFullUpdate();
    flushPendingDeltas();
}

// ---- local edits ----

void FlowCollaborationManager::queueDelta(const QString &flowId, const std::optional<QString> &ownerId,
                                          const std::optional<QString> &flowPath, int row, int col,
                                          const QString &text, std::optional<qint64> authoringRev,
                                          std::optional<QList<int>> authoringShape)
{
    Q_UNUSED(ownerId);
    Q_UNUSED(flowPath);
    if (!sameActiveFlow(flowId))
        return;
    if (!CollabRoles::canEdit(m_myRole))
        return;
    if (!CollabLimits::contains(row, col))
        return;
    if (text.toUtf8().size() > CollabLimits::kMaxCellBytes)
        return;
    if (authoringShape) {
        if (authoringShape->size() > CollabLimits::kMaxShapeEntries)
            return;
        for (int entry : *authoringShape) {
            if (entry < 0 || entry > CollabLimits::kMaxShapeEntry)
                return;
        }
    }
    const QString key = cellKey(row, col);
    const qint64 known = m_cellVersions.value(key, 0);
    if (known >= kMaxInt)
        return;
    const auto samePlace = [row, col](const QueuedDelta &d) { return d.row == row && d.col == col; };
    const bool replaces = std::any_of(m_pendingDeltas.cbegin(), m_pendingDeltas.cend(), samePlace);
    if (!replaces && m_pendingDeltas.size() >= CollabLimits::kMaxPendingDeltas) {
        recordJournalConflict(QStringLiteral("journal_delta_limit"));
        return;
    }
    m_cellVersions[key] = known + 1;
    m_pendingDeltas.removeIf(samePlace);
    m_pendingDeltas.append(QueuedDelta{row, col, text, known + 1, newUuidString(), authoringRev, authoringShape});
    applyDeltaToRecovery(row, col, text);
    if (m_pendingFullUpdate)
        m_pendingFullUpdate = applyingDelta(std::move(*m_pendingFullUpdate), row, col, text);
    refreshPendingWriteState();
    scheduleJournalPersist();
    signalDeltaFlush();
}

void FlowCollaborationManager::queueCellEdit(const SavedFlow &flow, int row, int col, const QString &text)
{
    queueDelta(flowIdString(flow.id), flow.routingOwnerId(), flow.routingFlowPath(), row, col, text, flow.rev,
               gridShape(flow.flowData));
}

void FlowCollaborationManager::signalDeltaFlush() { m_deltaFlushDebounce.start(); }

void FlowCollaborationManager::scheduleJournalPersist()
{
    if (!m_journalPersistDebounce.isActive())
        m_journalPersistDebounce.start();
}

void FlowCollaborationManager::queueLocalFlowUpdate(const SavedFlow &flow, bool includesSpeechDoc)
{
    if (!sameActiveFlow(flowIdString(flow.id)))
        return;
    // A grid the room can never take would fail every journal write and
    // block the outbox for good: keep it as the recovery copy instead.
    const std::optional<qint64> gridBytes = FlowGridSafety::utf8ByteCount(flow.flowData);
    if (!gridBytes || *gridBytes > FlowGridSafety::kMaxGridBytes) {
        m_recoveryFlow = flow;
        recordJournalConflict(QStringLiteral("flow_grid_too_large"));
        return;
    }
    if (flow.speechDocContent && flow.speechDocContent->toUtf8().size() > FlowGridSafety::kMaxGridBytes)
        return;
    SavedFlow snapshot = flow;
    if (m_pendingFullUpdate && m_pendingFullUpdateIncludesSpeechDoc && !includesSpeechDoc
        && m_pendingFullUpdate->speechDocContent)
        snapshot.speechDocContent = m_pendingFullUpdate->speechDocContent;
    // Unacknowledged cell edits are replayed on top, so the update never
    // writes older text over them.
    QList<QueuedDelta> unacknowledged;
    for (const InFlightDelta &d : std::as_const(m_inFlightDeltas))
        unacknowledged.append(d.delta);
    unacknowledged += m_pendingDeltas;
    std::stable_sort(unacknowledged.begin(), unacknowledged.end(),
                     [](const QueuedDelta &l, const QueuedDelta &r) { return l.version < r.version; });
    for (const QueuedDelta &d : std::as_const(unacknowledged))
        snapshot = applyingDelta(std::move(snapshot), d.row, d.col, d.text);
    if (!m_pendingFullUpdate)
        m_pendingFullUpdateBaseRev = flow.rev;
    m_pendingFullUpdate = snapshot;
    if (includesSpeechDoc)
        m_pendingFullUpdateIncludesSpeechDoc = true;
    else
        m_pendingFullUpdateIncludesFlowData = true;
    adoptLocalSnapshotForRecovery(snapshot);
    m_pendingLocalUpdates.append({flow, includesSpeechDoc});
    refreshPendingWriteState();
    scheduleJournalPersist();
    signalDeltaFlush();
    emit localFlowUpdateQueued(flow, includesSpeechDoc);
}

boost::json::array FlowCollaborationManager::deltasPayload(const QList<QueuedDelta> &deltas) const
{
    boost::json::array out;
    for (const QueuedDelta &d : deltas) {
        boost::json::object o;
        o["r"] = d.row;
        o["c"] = d.col;
        o["t"] = json::toJson(d.text);
        o["v"] = d.version;
        o["op_id"] = json::toJson(d.opId);
        out.push_back(std::move(o));
    }
    return out;
}

void FlowCollaborationManager::flushPendingDeltas()
{
    if (m_pendingDeltas.isEmpty())
        return;
    // A grid snapshot goes first; the queued edits are already in it.
    if (m_pendingFullUpdate && m_pendingFullUpdateIncludesFlowData) {
        flushPendingFullUpdate();
        return;
    }
    if (m_inFlightDeltaMutation || m_inFlightFullUpdate || m_journalConflictReason || !m_canonicalStateReceived
        || !m_socketClient.isConnected() || !m_isJoined || !m_activeFlowId)
        return;
    if (m_nextMutationSeq >= kMaxInt) {
        recordJournalConflict(QStringLiteral("mutation_sequence_exhausted"));
        return;
    }
    const QList<QueuedDelta> batch = m_pendingDeltas.mid(0, CollabLimits::kMaxDeltasPerMutation);
    m_pendingDeltas.remove(0, batch.size());
    const QDateTime sentAt = now();
    InFlightDeltaMutation mutation{newUuidString(), m_nextMutationSeq, sentAt, {}};
    for (const QueuedDelta &delta : batch) {
        m_inFlightDeltas.insert(delta.opId, InFlightDelta{delta, sentAt, std::nullopt});
        mutation.opIds.append(delta.opId);
    }
    m_inFlightDeltaMutation = mutation;
    ++m_nextMutationSeq;
    refreshPendingWriteState();

    // Nothing goes out before the journal holds it.
    QPointer<FlowCollaborationManager> self(this);
    const quint64 epoch = m_sessionEpoch;
    const QString flowId = *m_activeFlowId;
    persistRealtimeJournal([self, epoch, flowId, mutation, batch](bool durable) {
        if (!self || self->m_sessionEpoch != epoch || !self->sameActiveFlow(flowId) || !self->m_inFlightDeltaMutation
            || self->m_inFlightDeltaMutation->mutationId != mutation.mutationId
            || self->m_inFlightDeltaMutation->mutationSeq != mutation.mutationSeq)
            return;
        if (!durable) {
            for (const QString &opId : mutation.opIds)
                self->m_inFlightDeltas.remove(opId);
            self->m_inFlightDeltaMutation.reset();
            self->m_nextMutationSeq = std::max<qint64>(1, mutation.mutationSeq);
            self->m_pendingDeltas = batch + self->m_pendingDeltas;
            self->refreshPendingWriteState();
            return;
        }
        if (!self->m_socketClient.isConnected() || !self->m_isJoined || self->m_journalConflictReason)
            return;
        const bool sent = self->m_socketClient.sendFlowDelta(*self->m_activeFlowId, self->m_activeOwnerId,
                                                             self->m_activeFlowPath, self->m_writerId,
                                                             mutation.mutationId, mutation.mutationSeq,
                                                             self->deltasPayload(batch));
        if (!sent)
            self->persistRealtimeJournal();
        self->armWriteAckTimeout();
    });
}

void FlowCollaborationManager::flushPendingEditsNow()
{
    persistRealtimeJournal();
    if (m_socketClient.isConnected() && m_isJoined)
        flushOutbox();
}

// ---- acknowledgements ----

bool FlowCollaborationManager::deltaRejectionIsRecoverable(const boost::json::object &data)
{
    const auto *rejected = data.if_contains("rejected");
    if (!rejected || !rejected->is_array() || rejected->as_array().empty())
        return false;
    for (const auto &item : rejected->as_array()) {
        if (!item.is_object())
            return false;
        const auto reason = json::stringAt(item.as_object(), "reason");
        if (!reason || *reason != kRecoverableRejection)
            return false;
    }
    return true;
}

void FlowCollaborationManager::acknowledgeDeltaAck(const boost::json::object &data)
{
    if (!m_inFlightDeltaMutation)
        return;
    const auto mutationId = json::stringAt(data, "mutation_id");
    const auto mutationSeq = collabIntValue(data.if_contains("mutation_seq"));
    if (!mutationId || *mutationId != m_inFlightDeltaMutation->mutationId || !mutationSeq
        || *mutationSeq != m_inFlightDeltaMutation->mutationSeq)
        return;
    const auto *okValue = data.if_contains("ok");
    const bool ok = okValue && okValue->is_bool() && okValue->as_bool();
    const auto accepted = stringArray(data, "accepted_op_ids").value_or(QList<QString>());
    const auto rejected = stringArray(data, "rejected_op_ids").value_or(QList<QString>());
    const QList<QString> opIds = m_inFlightDeltaMutation->opIds;
    const bool fullyAccepted = ok && rejected.isEmpty()
                               && QSet<QString>(accepted.cbegin(), accepted.cend()) == QSet<QString>(opIds.cbegin(), opIds.cend());
    for (const QString &opId : opIds)
        m_inFlightDeltas.remove(opId);
    m_inFlightDeltaMutation.reset();
    if (!fullyAccepted && !(ok && deltaRejectionIsRecoverable(data))) {
        recordJournalConflict(json::stringAt(data, "reason").value_or(QStringLiteral("delta_rejected")));
        return;
    }
    // The rejected cells hold newer text on the server than here: the
    // room's state is asked for once the outbox drained.
    if (!fullyAccepted)
        m_missedCanonicalWhilePending = true;
    if (const auto rev = collabIntValue(data.if_contains("rev"))) {
        m_canonicalRev = m_canonicalRev ? std::max(*m_canonicalRev, *rev) : *rev;
        markMutationVisible(*rev);
    }
    if (const auto seq = collabIntValue(data.if_contains("seq")))
        m_lastSeq = std::max(m_lastSeq, *seq);
    finishAcknowledgementCycleIfPossible();
}

void FlowCollaborationManager::finishAcknowledgementCycleIfPossible()
{
    persistRealtimeJournal();
    if (m_socketClient.isConnected() && m_isJoined && !m_journalConflictReason)
        resumeOutboxAfterCanonicalState();
    const bool outstanding = hasOutstandingWrites();
    refreshPendingWriteState();
    if (!outstanding) {
        persistRealtimeJournal();
        requestCanonicalResyncAfterDrainIfNeeded();
    } else {
        armWriteAckTimeout();
    }
}

void FlowCollaborationManager::armWriteAckTimeout()
{
    m_writeAckToken = 0;
    std::optional<QDateTime> oldest;
    if (m_inFlightDeltaMutation)
        oldest = m_inFlightDeltaMutation->sentAt;
    if (m_inFlightFullUpdate && (!oldest || m_inFlightFullUpdate->sentAt < *oldest))
        oldest = m_inFlightFullUpdate->sentAt;
    if (!oldest)
        return;
    const double elapsed = oldest->msecsTo(now()) / 1000.0;
    const double delay = std::max(m_writeAckTimeout - elapsed, 0.1);
    const quint64 token = ++m_writeAckCounter;
    m_writeAckToken = token;
    QPointer<FlowCollaborationManager> self(this);
    m_scheduler(int(std::lround(delay * 1000.0)), this, [self, token] {
        if (!self || self->m_writeAckToken != token)
            return;
        self->m_writeAckToken = 0;
        self->writeAckTimedOut();
    });
}

void FlowCollaborationManager::writeAckTimedOut()
{
    if (!hasOutstandingWrites())
        return;
    qWarning().noquote() << QStringLiteral("⚠️ collab: write acknowledgement timeout — reconnecting with preserved outbox");
    persistRealtimeJournal();
    setJoined(false);
    m_canonicalStateReceived = false;
    setConnectionState(CollaborationConnectionState::Reconnecting);
    m_socketClient.reconnectWithFreshToken();
}

void FlowCollaborationManager::resendInFlightMutation()
{
    if (!m_socketClient.isConnected() || !m_isJoined || !m_canonicalStateReceived || m_journalConflictReason
        || !m_activeFlowId)
        return;
    if (!m_inFlightDeltaMutation) {
        if (!m_inFlightFullUpdate)
            return;
        m_inFlightFullUpdate->sentAt = now();
        persistRealtimeJournal();
        m_socketClient.sendFlowUpdate(*m_activeFlowId, m_activeOwnerId, m_activeFlowPath, m_writerId,
                                      m_inFlightFullUpdate->mutationId, m_inFlightFullUpdate->mutationSeq,
                                      m_inFlightFullUpdate->baseRev, editablePayload(m_inFlightFullUpdate->update));
        armWriteAckTimeout();
        return;
    }
    QList<QueuedDelta> deltas;
    for (const QString &opId : m_inFlightDeltaMutation->opIds) {
        const auto it = m_inFlightDeltas.constFind(opId);
        if (it == m_inFlightDeltas.cend()) {
            recordJournalConflict(QStringLiteral("incomplete_delta_journal"));
            return;
        }
        deltas.append(it->delta);
    }
    m_inFlightDeltaMutation->sentAt = now();
    persistRealtimeJournal();
    m_socketClient.sendFlowDelta(*m_activeFlowId, m_activeOwnerId, m_activeFlowPath, m_writerId,
                                 m_inFlightDeltaMutation->mutationId, m_inFlightDeltaMutation->mutationSeq,
                                 deltasPayload(deltas));
    armWriteAckTimeout();
}

void FlowCollaborationManager::recordJournalConflict(const QString &reason)
{
    m_writeAckToken = 0;
    m_journalConflictReason = reason;
    setError(kConflictNotice);
    setRecoveryConflictMessage(kConflictNotice);
    refreshPendingWriteState();
    persistRealtimeJournal();
    emit journalConflictRecorded(reason);
}

void FlowCollaborationManager::setRecoveryConflictMessage(const std::optional<QString> &message)
{
    if (m_recoveryConflictMessage == message)
        return;
    m_recoveryConflictMessage = message;
    emit recoveryConflictMessageChanged();
}

void FlowCollaborationManager::applyDeltaToRecovery(int row, int col, const QString &text)
{
    if (!m_recoveryFlow)
        return;
    m_recoveryFlow = applyingDelta(std::move(*m_recoveryFlow), row, col, text);
    m_recoveryFlow->lastModified = now();
    m_recoveryFlow->lastModifiedBy = m_activeCacheAccountID;
}

// The copy is the snapshot with every unacknowledged cell edit replayed on
// top, oldest version first.
void FlowCollaborationManager::adoptLocalSnapshotForRecovery(const SavedFlow &flow)
{
    QList<QueuedDelta> edits;
    for (const InFlightDelta &d : std::as_const(m_inFlightDeltas))
        edits.append(d.delta);
    edits += m_pendingDeltas;
    std::stable_sort(edits.begin(), edits.end(),
                     [](const QueuedDelta &l, const QueuedDelta &r) { return l.version < r.version; });
    SavedFlow copy = flow;
    for (const QueuedDelta &d : std::as_const(edits))
        copy = applyingDelta(std::move(copy), d.row, d.col, d.text);
    copy.lastModified = now();
    m_recoveryFlow = std::move(copy);
}

void FlowCollaborationManager::protectLocalRecoverySnapshot(const SavedFlow &flow, const QString &reason)
{
    if (!sameActiveFlow(flowIdString(flow.id)) || !isCollaborative(flow))
        return;
    m_recoveryFlow = flow;
    recordJournalConflict(reason);
}

bool FlowCollaborationManager::recoveryContentDiffers(const std::optional<SavedFlow> &previous, const SavedFlow &next)
{
    if (!previous)
        return true;
    const SavedFlow &p = *previous;
    return p.flowData != next.flowData || p.name != next.name || p.format != next.format
           || p.customSegments != next.customSegments || p.customDurations != next.customDurations
           || p.status != next.status || p.side != next.side || p.startsFirst != next.startsFirst
           || p.speechDocContent != next.speechDocContent;
}

QCoro::Task<bool> FlowCollaborationManager::captureVisibleRecoverySnapshot()
{
    if (!m_activeFlowId)
        co_return false;
    const QUuid id(*m_activeFlowId);
    if (id.isNull())
        co_return false;
    const std::optional<SavedFlow> previous = m_recoveryFlow;
    const quint64 epoch = m_sessionEpoch;
    const QString flowId = *m_activeFlowId;
    QPointer<FlowCollaborationManager> self(this);
    PasteOptionsTextEditor::flushPendingEditors();
    auto drafting = SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(id);
    const SpeechDraftCaptureOutcome speech = co_await drafting;
    if (!self || self->m_sessionEpoch != epoch || !self->sameActiveFlow(flowId))
        co_return false;
    std::optional<SavedFlow> taken = FlowGridFlushCoordinator::shared().flushAndCaptureSnapshot();
    if (!taken || taken->id != id)
        taken = ActiveFlowSessionCoordinator::shared().captureVisibleFlow(id);
    bool differs = false;
    if (taken) {
        differs = recoveryContentDiffers(previous, *taken);
        m_recoveryFlow = *taken;
    }
    if (speech == SpeechDraftCaptureOutcome::Failed)
        recordJournalConflict(QStringLiteral("speech_capture_failed"));
    if (speech != SpeechDraftCaptureOutcome::NoChanges)
        co_return true;
    co_return taken ? differs : false;
}

QCoro::Task<std::optional<SavedFlow>> FlowCollaborationManager::materializeTerminalRecoveryCopy()
{
    if (!m_activeCacheAccountID || !m_recoveryFlow)
        co_return std::nullopt;
    const QString account = *m_activeCacheAccountID;
    QPointer<FlowCollaborationManager> self(this);
    // Made once per ended access while it stays in the cache.
    if (m_terminalRecoveryCopyID) {
        auto loading = LocalCacheManager::shared().loadLocalFlowAsync(*m_terminalRecoveryCopyID, account);
        std::optional<SavedFlow> existing = co_await loading;
        if (existing || !self)
            co_return existing;
    }
    if (!self->m_recoveryFlow)
        co_return std::nullopt;
    SavedFlow solo = *self->m_recoveryFlow;
    solo.id = QUuid::createUuid();
    solo.name = QStringLiteral("Recovered after access ended \u2014 ") + solo.name;
    solo.dateCreated = self->now();
    solo.lastModified = solo.dateCreated;
    solo.lastModifiedBy = account;
    solo.owner = account;
    solo.isShared = false;
    solo.accessType = QStringLiteral("owned");
    solo.sharedWith.reset();
    solo.ownerDisplayName.reset();
    solo.ownerId.reset();
    solo.flowPath.reset();
    solo.rev.reset();
    solo.generationId.reset();
    solo.collaborators.reset();
    auto saving = LocalCacheManager::shared().saveFlowLocallyWithTicket(solo, account, false);
    const std::optional<FlowCacheTicket> ticket = co_await saving;
    if (!ticket || !self)
        co_return std::nullopt;
    self->m_terminalRecoveryCopyID = solo.id;
    NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(solo));
    auto reading = LocalCacheManager::shared().loadLocalFlowAsync(solo.id, account);
    std::optional<SavedFlow> stored = co_await reading;
    co_return stored ? stored : std::optional<SavedFlow>(solo);
}

void FlowCollaborationManager::presentRecoveryConflictAlert()
{
    if (!m_journalConflictReason)
        return;
    if (recoveryRequiresTerminalExit() && m_terminalRecoveryCopyID && m_activeCacheAccountID && m_activeFlowId) {
        const QString account = *m_activeCacheAccountID;
        const QString flowId = *m_activeFlowId;
        const QUuid copyId = *m_terminalRecoveryCopyID;
        const quint64 epoch = m_sessionEpoch;
        QPointer<FlowCollaborationManager> self(this);
        auto notice = [](QPointer<FlowCollaborationManager> self, QString account, QString flowId, QUuid copyId,
                         quint64 epoch) -> QCoro::Task<void> {
            auto loading = LocalCacheManager::shared().loadLocalFlowAsync(copyId, account);
            const std::optional<SavedFlow> copy = co_await loading;
            if (!self || self->m_sessionEpoch != epoch || self->m_activeCacheAccountID != account
                || !self->sameActiveFlow(flowId) || self->m_terminalRecoveryCopyID != copyId)
                co_return;
            self->setRecoveryConflictMessage(copy ? accessEndedWithCopy(copy->name) : kAccessEndedJournalOnly);
        };
        QCoro::Task<void> task = notice(self, account, flowId, copyId, epoch);
        Q_UNUSED(task);
        return;
    }
    setRecoveryConflictMessage(kConflictNotice);
}

void FlowCollaborationManager::dismissRecoveryConflictAlert() { setRecoveryConflictMessage(std::nullopt); }

QString FlowCollaborationManager::recoveryExportFileName(const SavedFlow &copy)
{
    return copy.name + QStringLiteral("-recovery.flow");
}

QCoro::Task<bool> FlowCollaborationManager::exportRecoveryCopy(QString path)
{
    QPointer<FlowCollaborationManager> self(this);
    auto capturing = captureVisibleRecoverySnapshot();
    co_await capturing;
    if (!self)
        co_return false;
    persistRealtimeJournal();
    if (!m_recoveryFlow)
        co_return false;
    if (path.isEmpty())
        co_return false; // the save panel was cancelled
    bool written = false;
    if (!m_recoveryFlow->contentOmitted) {
        // Written whole or not at all: a failed export never leaves half a file.
        QSaveFile file(path);
        const QByteArray bytes = FlowDocument::fromSavedFlow(*m_recoveryFlow).fileBytes();
        written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written)
        setError(kExportFailed);
    co_return written;
}

void FlowCollaborationManager::deleteJournalFile(const QString &path)
{
    journalQueue().async([path] { QFile::remove(path); });
}

bool FlowCollaborationManager::discardConflictedRecovery()
{
    if (!m_journalConflictReason)
        return false;
    const bool terminal = recoveryRequiresTerminalExit();
    m_writeAckToken = 0;
    m_pendingDeltas.clear();
    m_inFlightDeltas.clear();
    m_inFlightDeltaMutation.reset();
    m_pendingFullUpdate.reset();
    m_pendingFullUpdateBaseRev.reset();
    m_pendingFullUpdateIncludesSpeechDoc = false;
    m_pendingFullUpdateIncludesFlowData = false;
    m_inFlightFullUpdate.reset();
    m_pendingLocalUpdates.clear();
    m_journalConflictReason.reset();
    setRecoveryConflictMessage(std::nullopt);
    setError(QString());
    if (!terminal && m_liveFlow)
        m_recoveryFlow = m_liveFlow;
    if (const std::optional<QString> path = journalPath()) {
        if (m_journalArtifactWriteBlockedPath == *path)
            m_journalArtifactWriteBlockedPath.reset();
        deleteJournalFile(*path);
    }
    refreshPendingWriteState();
    m_canonicalStateReceived = false;
    if (terminal) {
        m_socketClient.disconnect();
        setJoined(false);
        setConnectionState(CollaborationConnectionState::Disconnected);
        return true;
    }
    if (m_socketClient.isConnected() && m_isJoined)
        m_socketClient.requestState();
    else
        rejoinActiveFlow();
    return false;
}

// ---- sequence ----

void FlowCollaborationManager::observeSeq(std::optional<qint64> seq)
{
    if (!seq)
        return;
    // A gap in the room's stream means events were missed: the room's
    // state is asked for again, at most once per 2 s.
    if (m_lastSeq > 0 && *seq > m_lastSeq + 1
        && (!m_lastResyncRequest || m_lastResyncRequest->msecsTo(now()) >= 2000)) {
        m_lastResyncRequest = now();
        qInfo().noquote() << QStringLiteral("🩹 collab: seq gap (%1 → %2) — requesting fresh flow_state").arg(m_lastSeq).arg(*seq);
        m_socketClient.requestState();
    }
    m_lastSeq = std::max(m_lastSeq, *seq);
}

void FlowCollaborationManager::requestCanonicalResyncAfterDrainIfNeeded()
{
    if (!m_missedCanonicalWhilePending)
        return;
    if (m_lastPostAckResync) {
        const qint64 elapsed = m_lastPostAckResync->msecsTo(now());
        if (elapsed >= 0 && elapsed < kPostAckResyncFloorMs) {
            schedulePostAckResyncRetry(int(kPostAckResyncFloorMs - elapsed));
            return;
        }
    }
    m_postAckResyncScheduled = false;
    ++m_postAckResyncToken;
    m_lastPostAckResync = now();
    m_missedCanonicalWhilePending = false;
    if (m_socketClient.isConnected())
        m_socketClient.requestState();
}

void FlowCollaborationManager::schedulePostAckResyncRetry(int delayMs)
{
    if (m_postAckResyncScheduled)
        return;
    m_postAckResyncScheduled = true;
    const quint64 token = ++m_postAckResyncToken;
    const quint64 epoch = m_sessionEpoch;
    const std::optional<QString> flowId = m_activeFlowId;
    QPointer<FlowCollaborationManager> self(this);
    QTimer::singleShot(delayMs, this, [self, token, epoch, flowId] {
        if (!self || self->m_postAckResyncToken != token)
            return;
        self->m_postAckResyncScheduled = false;
        if (self->m_sessionEpoch == epoch && self->m_activeFlowId == flowId && self->m_socketClient.isConnected()
            && self->m_isJoined && !self->hasOutstandingWrites())
            self->requestCanonicalResyncAfterDrainIfNeeded();
    });
}

void FlowCollaborationManager::requestCanonicalState()
{
    if (m_socketClient.isConnected() && m_isJoined && !m_hasPendingWrites)
        m_socketClient.requestState();
}

// ---- drains ----

QUuid FlowCollaborationManager::drainPendingWrites(const QString &flowId, double timeoutSeconds,
                                                   std::function<void()> completion)
{
    const QUuid token = QUuid::createUuid();
    persistRealtimeJournal();
    if (m_socketClient.isConnected() && m_isJoined)
        flushOutbox();
    if (sameActiveFlow(flowId) && m_hasPendingWrites) {
        const quint64 timeoutToken = ++m_drainTimeoutCounter;
        m_drainWaiters.insert(token, DrainWaiter{flowId, timeoutToken, std::move(completion)});
        QPointer<FlowCollaborationManager> self(this);
        const double ms = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds * 1000.0, 0.0, 3.6e6) : 0.0;
        m_scheduler(int(ms), this, [self, token, timeoutToken] {
            if (!self)
                return;
            const auto it = self->m_drainWaiters.constFind(token);
            if (it == self->m_drainWaiters.cend() || it->timeoutToken != timeoutToken)
                return;
            self->persistRealtimeJournal();
            self->finishDrain(token);
        });
        return token;
    }
    // Nothing to wait for: the completion still runs after this call.
    QTimer::singleShot(0, this, [completion = std::move(completion)] {
        if (completion)
            completion();
    });
    return token;
}

void FlowCollaborationManager::cancelDrain(const std::optional<QUuid> &token)
{
    if (token)
        m_drainWaiters.remove(*token);
}

void FlowCollaborationManager::finishDrain(const QUuid &token)
{
    const auto it = m_drainWaiters.find(token);
    if (it == m_drainWaiters.end())
        return;
    const std::function<void()> completion = std::move(it->completion);
    m_drainWaiters.erase(it);
    if (completion)
        completion();
}

void FlowCollaborationManager::completeDrainsForFlow(const QString &flowId)
{
    QList<QUuid> tokens;
    for (auto it = m_drainWaiters.cbegin(); it != m_drainWaiters.cend(); ++it) {
        if (it->flowId.compare(flowId, Qt::CaseInsensitive) == 0)
            tokens.append(it.key());
    }
    for (const QUuid &token : std::as_const(tokens))
        finishDrain(token);
}

void FlowCollaborationManager::drainActivePendingWrites(double timeoutSeconds, std::function<void()> completion)
{
    if (!m_activeFlowId) {
        QTimer::singleShot(0, this, [completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    drainPendingWrites(*m_activeFlowId, timeoutSeconds, std::move(completion));
}

QUuid FlowCollaborationManager::drainAndEndSession(const QString &flowId, double timeoutSeconds)
{
    QPointer<FlowCollaborationManager> self(this);
    const quint64 epoch = m_sessionEpoch;
    return drainPendingWrites(flowId, timeoutSeconds, [self, epoch, flowId] {
        if (self && self->m_sessionEpoch == epoch)
            self->endSession(flowId);
    });
}

QUuid FlowCollaborationManager::drainAndDisconnect(const QString &flowId, double timeoutSeconds)
{
    QPointer<FlowCollaborationManager> self(this);
    const quint64 epoch = m_sessionEpoch;
    return drainPendingWrites(flowId, timeoutSeconds, [self, epoch] {
        if (!self || self->m_sessionEpoch != epoch)
            return;
        self->requeueInFlightWrites();
        self->m_socketClient.leaveFlow();
        self->setJoined(false);
        self->disconnect();
    });
}

// ---- presence, cursors and roles ----

namespace {

QString cutText(const boost::json::object &o, std::string_view key, const QString &fallback, int maximum)
{
    return cutToGraphemes(json::stringAt(o, key).value_or(fallback), maximum);
}

int colorOf(const boost::json::object &o)
{
    return int(std::min<qint64>(collabIntValue(o.if_contains("color")).value_or(0), CollabLimits::kMaxColorIndex));
}

} // namespace

void FlowCollaborationManager::handlePresenceUpdate(const boost::json::object &data)
{
    if (!m_activeFlowId)
        return;
    QList<PresenceUser> users;
    QSet<QString> ids;
    if (const auto *list = data.if_contains("active_users"); list && list->is_array()) {
        int looked = 0;
        for (const auto &entry : list->as_array()) {
            if (++looked > 500)
                break;
            if (!entry.is_object())
                continue;
            const auto &o = entry.as_object();
            const auto id = json::stringAt(o, "user_id");
            if (!id)
                continue;
            PresenceUser user{cutToGraphemes(*id, 512), cutText(o, "user_name", QStringLiteral("Anonymous"), 160),
                              colorOf(o), cutText(o, "tab", QStringLiteral("flow"), 40),
                              cutText(o, "mode", QStringLiteral("editing"), 40), std::nullopt};
            if (const auto last = json::stringAt(o, "last_active")) {
                const QDateTime date = QDateTime::fromString(*last, Qt::ISODateWithMs);
                if (date.isValid())
                    user.lastActive = date;
            }
            ids.insert(user.id);
            users.append(user);
        }
    }
    m_activeUsers = users;
    const qsizetype before = m_remoteCursors.size();
    m_remoteCursors.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); });
    emit presenceChanged();
    if (m_remoteCursors.size() != before)
        emit cursorsChanged();
}

void FlowCollaborationManager::handleCursorUpdate(const boost::json::object &data)
{
    if (!m_activeFlowId)
        return;
    const auto id = json::stringAt(data, "user_id");
    if (!id)
        return;
    RemoteCursor cursor;
    cursor.id = cutToGraphemes(*id, 512);
    const auto r = collabIntValue(data.if_contains("r"));
    const auto c = collabIntValue(data.if_contains("c"));
    if (r && c && *r <= CollabLimits::kMaxRow && *c <= CollabLimits::kMaxCol) {
        cursor.row = int(*r);
        cursor.col = int(*c);
    }
    cursor.name = cutText(data, "user_name", QStringLiteral("Anonymous"), 160);
    cursor.colorIndex = colorOf(data);
    cursor.tab = cutText(data, "tab", QStringLiteral("flow"), 40);
    cursor.mode = cutText(data, "mode", QStringLiteral("editing"), 40);
    const auto *typing = data.if_contains("typing");
    cursor.typing = typing && typing->is_bool() && typing->as_bool();
    cursor.lastSeen = now();
    m_remoteCursors.insert(cursor.id, cursor);
    emit cursorsChanged();
}

void FlowCollaborationManager::sendCursor(std::optional<int> row, std::optional<int> col, const QString &tab,
                                          const QString &mode, bool typing)
{
    if (!m_socketClient.isConnected() || !m_isJoined)
        return;
    const QString modeText = mode == QLatin1String("viewing") ? mode : QStringLiteral("editing");
    m_localCursorContext = CursorContext{row, col, tab, modeText};
    const QString signature = (row ? QString::number(*row) : QStringLiteral("-")) + u':'
                              + (col ? QString::number(*col) : QStringLiteral("-")) + u':' + tab + u':' + modeText
                              + u':' + (typing ? QStringLiteral("true") : QStringLiteral("false"));
    if (m_lastCursorSignature == signature && m_lastCursorSent && m_lastCursorSent->msecsTo(now()) < 4000)
        return;
    m_lastCursorSignature = signature;
    m_lastCursorSent = now();
    boost::json::object payload;
    payload["tab"] = json::toJson(tab);
    payload["mode"] = json::toJson(modeText);
    payload["typing"] = typing;
    if (row && col) {
        payload["r"] = *row;
        payload["c"] = *col;
    }
    m_socketClient.sendCursor(payload);
}

void FlowCollaborationManager::scheduleTypingClear(std::function<void()> clear)
{
    // Grid and speech typing share one clear: typing in one place replaces
    // the pending clear of the other.
    m_typingClear = std::move(clear);
    m_typingIdle.start();
}

void FlowCollaborationManager::noteLocalTyping(int row, int col, const QString &tab, const QString &mode)
{
    sendCursor(row, col, tab, mode, true);
    scheduleTypingClear([this] {
        const CursorContext context = m_localCursorContext;
        sendCursor(context.row, context.col, context.tab, context.mode, false);
    });
}

void FlowCollaborationManager::noteSpeechTyping(const QString &mode)
{
    const QString speech = QStringLiteral("speech");
    sendCursor(std::nullopt, std::nullopt, speech, mode, true);
    scheduleTypingClear([this, speech, mode] { sendCursor(std::nullopt, std::nullopt, speech, mode, false); });
}

void FlowCollaborationManager::startCursorPruning() { m_cursorPruneTimer.start(); }

void FlowCollaborationManager::stopCursorPruning() { m_cursorPruneTimer.stop(); }

void FlowCollaborationManager::pruneCursors()
{
    const QDateTime current = now();
    const QDateTime cutoff = current.addSecs(-30);
    const qsizetype before = m_remoteCursors.size();
    m_remoteCursors.removeIf([&cutoff](const auto &entry) { return entry.value().lastSeen <= cutoff; });
    bool changed = m_remoteCursors.size() != before;
    const QDateTime typingCutoff = current.addSecs(-4);
    for (RemoteCursor &cursor : m_remoteCursors) {
        if (cursor.typing && cursor.lastSeen < typingCutoff) {
            cursor.typing = false;
            changed = true;
        }
    }
    if (changed)
        emit cursorsChanged();
}

void FlowCollaborationManager::setRoleUpdateMessage(const std::optional<QString> &message)
{
    if (m_roleUpdateMessage == message)
        return;
    m_roleUpdateMessage = message;
    emit roleUpdateMessageChanged();
}

void FlowCollaborationManager::dismissRoleUpdateMessage() { setRoleUpdateMessage(std::nullopt); }

void FlowCollaborationManager::dismissTerminalAccessMessage()
{
    if (!m_terminalAccessMessage)
        return;
    m_terminalAccessMessage.reset();
    emit errorMessageChanged();
}

bool FlowCollaborationManager::setRole(const QString &userId, const QString &role)
{
    if (m_socketClient.isConnected() && m_isJoined) {
        m_socketClient.sendSetRole(userId, role);
        return true;
    }
    queuePendingRoleChange(userId, role);
    setRoleUpdateMessage(kRoleKeptOffline);
    return false;
}

void FlowCollaborationManager::queuePendingRoleChange(const QString &userId, const QString &role)
{
    if (!m_pendingRoleChanges.contains(userId) && m_pendingRoleChanges.size() >= kMaxPendingRoleChanges)
        return;
    m_pendingRoleChanges.insert(userId, role);
}

void FlowCollaborationManager::flushPendingRoleChanges()
{
    if (m_pendingRoleChanges.isEmpty())
        return;
    const QHash<QString, QString> kept = std::exchange(m_pendingRoleChanges, {});
    if (m_myRole == CollabRole::Owner && m_socketClient.isConnected() && m_isJoined) {
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            m_socketClient.sendSetRole(it.key(), it.value());
        return;
    }
    setRoleUpdateMessage(kRoleNotApplied);
}

void FlowCollaborationManager::adoptAuthoritativeRole(CollabRole role)
{
    m_hasServerAuthoritativeRole = true;
    if (CollabRoles::canEdit(m_myRole) && !CollabRoles::canEdit(role)) {
        // Text still in the editors would never be sent under the new role:
        // it is kept in the recovery copy instead.
        PasteOptionsTextEditor::flushPendingEditors();
        const std::optional<SavedFlow> shown = FlowGridFlushCoordinator::shared().flushAndCaptureSnapshot();
        if (shown && m_activeFlowId && sameActiveFlow(flowIdString(shown->id))) {
            const bool kept = m_recoveryFlow && m_recoveryFlow->flowData == shown->flowData
                              && m_recoveryFlow->name == shown->name
                              && m_recoveryFlow->speechDocContent == shown->speechDocContent;
            if (!kept) {
                m_recoveryFlow = *shown;
                recordJournalConflict(QStringLiteral("role_changed_with_unflushed_grid"));
            }
        }
    }
    if (role == m_myRole)
        return;
    m_myRole = role;
    emit roleChanged();
}

void FlowCollaborationManager::handleRolesUpdate(const boost::json::object &data)
{
    if (!m_activeFlowId)
        return;
    if (const auto *roles = data.if_contains("roles"); roles && roles->is_object()) {
        QHash<QString, QString> next;
        for (const auto &entry : roles->as_object()) {
            if (entry.value().is_string())
                next.insert(json::toQString(entry.key()), json::toQString(entry.value().as_string()));
        }
        m_roles = next;
        emit rolesChanged();
    }
    if (const auto effective = json::stringAt(data, "effective_role"); effective && CollabRoles::fromRaw(*effective)) {
        adoptAuthoritativeRole(*CollabRoles::fromRaw(*effective));
    } else if (m_activeCacheAccountID && m_myRole != CollabRole::Owner) {
        if (const auto role = CollabRoles::fromRaw(m_roles.value(*m_activeCacheAccountID)))
            adoptAuthoritativeRole(*role);
    }
    // Writes of a role that may no longer edit are kept, not sent.
    if (!CollabRoles::canEdit(m_myRole) && hasOutstandingWrites() && !m_journalConflictReason)
        recordJournalConflict(QStringLiteral("role_denied"));
}

// ---- whole-flow updates ----

SavedFlow FlowCollaborationManager::applyingDelta(SavedFlow flow, int row, int col, const QString &text)
{
    if (!CollabLimits::contains(row, col))
        return flow;
    FlowGrid &grid = flow.flowData;
    const int width = std::min<int>(std::max<int>(grid.isEmpty() ? 0 : int(grid.first().size()), col + 1), 16);
    while (grid.size() <= row)
        grid.append(QStringList(width, QString()));
    while (grid[row].size() <= col)
        grid[row].append(QString());
    grid[row][col] = text;
    return flow;
}

boost::json::object FlowCollaborationManager::editablePayload(const FullUpdate &update)
{
    boost::json::object out;
    const SavedFlow &flow = update.flow;
    const auto optionalText = [](const std::optional<QString> &text) -> boost::json::value {
        return text ? boost::json::value(json::toJson(*text)) : boost::json::value(nullptr);
    };
    if (update.includesFlowData) {
        out["name"] = json::toJson(flow.name);
        out["format"] = json::toJson(flow.format);
        if (flow.customSegments) {
            boost::json::array segments;
            for (const QString &segment : *flow.customSegments)
                segments.push_back(json::toJson(segment));
            out["customSegments"] = std::move(segments);
        } else {
            out["customSegments"] = nullptr;
        }
        if (flow.customDurations && !flow.customDurations->isEmpty()) {
            boost::json::array durations;
            for (qint64 seconds : flow.customDurations->mid(0, 16))
                durations.push_back(std::clamp<qint64>(seconds, 15, 3600));
            out["customDurations"] = std::move(durations);
        } else {
            out["customDurations"] = nullptr;
        }
        out["status"] = json::toJson(flow.status);
        out["side"] = optionalText(flow.side);
        out["startsFirst"] = optionalText(flow.startsFirst);
        boost::json::array grid;
        for (const QStringList &row : flow.flowData) {
            boost::json::array cells;
            for (const QString &cell : row)
                cells.push_back(json::toJson(cell));
            grid.push_back(std::move(cells));
        }
        out["flowData"] = std::move(grid);
    }
    if (update.includesSpeechDoc)
        out["speechDocContent"] = optionalText(flow.speechDocContent);
    return out;
}

void FlowCollaborationManager::confirmVisibleCanonicalRevision(qint64 rev)
{
    if (m_canonicalRev && rev > *m_canonicalRev)
        return;
    const std::optional<qint64> previous = m_visibleAncestryRevision;
    const qint64 next = previous ? std::max(*previous, rev) : rev;
    m_visibleAncestryRevision = next;
    m_visiblyAppliedRevisions.removeIf([next](qint64 r) { return r <= next; });
    if (previous != next)
        emit visibleAncestryRevisionChanged();
    if (previous && *previous < next)
        rebasePendingFullUpdateIfSafe(*previous, next);
}

void FlowCollaborationManager::confirmVisibleDeltaRevision(qint64 rev) { markMutationVisible(rev); }

// The visible ancestry moves on only through an unbroken run of revisions;
// one shown out of order waits until the gap below it closes.
void FlowCollaborationManager::markMutationVisible(qint64 rev)
{
    if (rev < 1 || (m_canonicalRev && rev > *m_canonicalRev))
        return;
    if (m_visibleAncestryRevision && *m_visibleAncestryRevision >= rev)
        return;
    m_visiblyAppliedRevisions.insert(rev);
    if (!m_visibleAncestryRevision)
        return;
    qint64 current = *m_visibleAncestryRevision;
    while (current < kMaxInt && m_visiblyAppliedRevisions.remove(current + 1)) {
        rebasePendingFullUpdateIfSafe(current, current + 1);
        rebaseCoordinateAncestryIfSafe(current, current + 1);
        ++current;
    }
    if (current == *m_visibleAncestryRevision)
        return;
    m_visibleAncestryRevision = current;
    if (m_recoveryFlow)
        m_recoveryFlow->rev = current;
    emit visibleAncestryRevisionChanged();
}

void FlowCollaborationManager::rebasePendingFullUpdateIfSafe(qint64 from, qint64 to)
{
    if (m_pendingFullUpdateBaseRev != from)
        return;
    m_pendingFullUpdateBaseRev = to;
    if (m_pendingFullUpdate)
        m_pendingFullUpdate->rev = to;
}

void FlowCollaborationManager::rebaseCoordinateAncestryIfSafe(qint64 from, qint64 to)
{
    const std::optional<QList<int>> shape =
        m_recoveryFlow ? std::optional<QList<int>>(gridShape(m_recoveryFlow->flowData)) : std::nullopt;
    const auto rebase = [&](QueuedDelta &delta) {
        if (delta.authoringRev != from)
            return;
        delta.authoringRev = to;
        if (shape)
            delta.authoringShape = shape;
    };
    for (QueuedDelta &delta : m_pendingDeltas)
        rebase(delta);
    for (InFlightDelta &entry : m_inFlightDeltas)
        rebase(entry.delta);
}

void FlowCollaborationManager::flushPendingFullUpdate()
{
    if (m_inFlightFullUpdate || m_inFlightDeltaMutation || !m_pendingFullUpdate || m_journalConflictReason
        || !m_canonicalStateReceived || !m_canonicalRev)
        return;
    if (!m_pendingFullUpdateBaseRev) {
        recordJournalConflict(QStringLiteral("snapshot_base_revision_changed"));
        return;
    }
    if (*m_pendingFullUpdateBaseRev != *m_canonicalRev) {
        // Relabelling the update to the newest revision is safe only when
        // the editor's content already descends from it; otherwise it would
        // overwrite collaborators' changes it never saw.
        const bool descends = m_visibleAncestryRevision && *m_visibleAncestryRevision >= *m_canonicalRev;
        if (!descends) {
            if (!m_fullUpdateAwaitingState && m_socketClient.isConnected() && m_isJoined) {
                m_fullUpdateAwaitingState = true;
                m_socketClient.requestState();
                return;
            }
            if (m_fullUpdateAwaitingState) {
                m_fullUpdateAwaitingState = false;
                recordJournalConflict(QStringLiteral("snapshot_base_revision_changed"));
            }
            return;
        }
        if (m_fullUpdateRebaseAttempts > 4) {
            recordJournalConflict(QStringLiteral("snapshot_base_revision_changed"));
            return;
        }
        ++m_fullUpdateRebaseAttempts;
        m_pendingFullUpdateBaseRev = m_canonicalRev;
    }
    m_fullUpdateAwaitingState = false;
    if (!m_socketClient.isConnected() || !m_isJoined || !m_activeFlowId)
        return;
    if (m_nextMutationSeq >= kMaxInt) {
        recordJournalConflict(QStringLiteral("mutation_sequence_exhausted"));
        return;
    }
    const FullUpdate update{*m_pendingFullUpdate, m_pendingFullUpdateIncludesSpeechDoc, m_pendingFullUpdateIncludesFlowData};
    const qint64 baseRev = *m_pendingFullUpdateBaseRev;
    m_pendingFullUpdate.reset();
    m_pendingFullUpdateBaseRev.reset();
    m_pendingFullUpdateIncludesSpeechDoc = false;
    m_pendingFullUpdateIncludesFlowData = false;
    const QList<LocalFlowUpdate> queuedCalls = std::exchange(m_pendingLocalUpdates, {});
    const InFlightFullUpdate inFlight{update, now(), newUuidString(), m_nextMutationSeq, baseRev};
    m_inFlightFullUpdate = inFlight;
    ++m_nextMutationSeq;
    refreshPendingWriteState();

    QPointer<FlowCollaborationManager> self(this);
    const quint64 epoch = m_sessionEpoch;
    const QString flowId = *m_activeFlowId;
    persistRealtimeJournal([self, epoch, flowId, inFlight, queuedCalls](bool durable) {
        if (!self || self->m_sessionEpoch != epoch || !self->sameActiveFlow(flowId) || !self->m_inFlightFullUpdate
            || self->m_inFlightFullUpdate->mutationId != inFlight.mutationId
            || self->m_inFlightFullUpdate->mutationSeq != inFlight.mutationSeq)
            return;
        if (!durable) {
            self->m_inFlightFullUpdate.reset();
            self->m_nextMutationSeq = std::max<qint64>(1, inFlight.mutationSeq);
            if (!self->m_pendingFullUpdate) {
                self->m_pendingFullUpdate = inFlight.update.flow;
                self->m_pendingFullUpdateBaseRev = inFlight.baseRev;
            }
            // An update queued meanwhile is newer and stays; the flags of
            // both are kept.
            self->m_pendingFullUpdateIncludesSpeechDoc |= inFlight.update.includesSpeechDoc;
            self->m_pendingFullUpdateIncludesFlowData |= inFlight.update.includesFlowData;
            self->m_pendingLocalUpdates = queuedCalls + self->m_pendingLocalUpdates;
            self->refreshPendingWriteState();
            return;
        }
        if (!self->m_socketClient.isConnected() || !self->m_isJoined || self->m_journalConflictReason)
            return;
        if (self->m_socketClient.sendFlowUpdate(flowId, self->m_activeOwnerId, self->m_activeFlowPath, self->m_writerId,
                                                inFlight.mutationId, inFlight.mutationSeq, inFlight.baseRev,
                                                editablePayload(inFlight.update)))
            self->armWriteAckTimeout();
        else
            self->persistRealtimeJournal();
    });
}

void FlowCollaborationManager::acknowledgeFullUpdate(const boost::json::object &data)
{
    if (!m_inFlightFullUpdate)
        return;
    const auto mutationId = json::stringAt(data, "mutation_id");
    const auto mutationSeq = collabIntValue(data.if_contains("mutation_seq"));
    if (!mutationId || *mutationId != m_inFlightFullUpdate->mutationId || mutationSeq != m_inFlightFullUpdate->mutationSeq)
        return;
    const InFlightFullUpdate done = *m_inFlightFullUpdate;
    m_inFlightFullUpdate.reset();
    const auto *ok = data.if_contains("ok");
    if (ok && ok->is_bool() && ok->as_bool()) {
        m_fullUpdateRebaseAttempts = 0;
        // The room's grid is now the one just accepted: edits written on
        // it are safe to send.
        if (done.update.includesFlowData)
            m_canonicalGridShape = gridShape(done.update.flow.flowData);
        if (const auto rev = collabIntValue(data.if_contains("rev"))) {
            m_canonicalRev = m_canonicalRev ? std::max(*m_canonicalRev, *rev) : *rev;
            markMutationVisible(*rev);
        }
        if (const auto seq = collabIntValue(data.if_contains("seq")))
            m_lastSeq = std::max(m_lastSeq, *seq);
        finishAcknowledgementCycleIfPossible();
        return;
    }
    const QString reason = json::stringAt(data, "reason").value_or(QStringLiteral("snapshot_rejected"));
    if ((reason == QLatin1String("stale_write") || reason == QLatin1String("missing_base_rev"))
        && m_fullUpdateRebaseAttempts < 5) {
        // Put back under its base; the room's state decides whether it may
        // be rebased.
        ++m_fullUpdateRebaseAttempts;
        if (!m_pendingFullUpdate) {
            m_pendingFullUpdate = done.update.flow;
            m_pendingFullUpdateBaseRev = done.baseRev;
        }
        m_pendingFullUpdateIncludesSpeechDoc |= done.update.includesSpeechDoc;
        m_pendingFullUpdateIncludesFlowData |= done.update.includesFlowData;
        m_fullUpdateAwaitingState = true;
        refreshPendingWriteState();
        persistRealtimeJournal();
        m_socketClient.requestState();
        return;
    }
    recordJournalConflict(reason);
}

// ---- remote cell changes ----

void FlowCollaborationManager::handleFlowDelta(const boost::json::object &data)
{
    if (!m_activeFlowId)
        return;
    observeSeq(collabIntValue(data.if_contains("seq")));
    const auto rev = collabIntValue(data.if_contains("rev"));
    if (rev)
        m_canonicalRev = m_canonicalRev ? std::max(*m_canonicalRev, *rev) : *rev;
    if (json::stringAt(data, "client_id") == m_socketClient.clientIdentity())
        return;
    if (const auto flowId = json::stringAt(data, "flow_id"); flowId && !sameActiveFlow(*flowId))
        return;
    const auto *deltas = data.if_contains("deltas");
    if (!deltas || !deltas->is_array())
        return;
    for (const auto &item : deltas->as_array()) {
        if (!item.is_object())
            return;
    }
    QList<FlowCellDelta> accepted;
    QHash<QString, qint64> versions;
    qint64 total = 0;
    int considered = 0;
    for (const auto &item : deltas->as_array()) {
        if (++considered > CollabLimits::kMaxInboundDeltas)
            break;
        const auto &o = item.as_object();
        const auto r = collabIntValue(o.if_contains("r"));
        const auto c = collabIntValue(o.if_contains("c"));
        const auto t = json::stringAt(o, "t");
        if (!r || !c || !t)
            continue;
        const qint64 bytes = t->toUtf8().size();
        if (bytes > CollabLimits::kMaxCellBytes || *r > CollabLimits::kMaxRow || *c > CollabLimits::kMaxCol)
            continue;
        total += bytes;
        if (total > CollabLimits::kMaxBatchTextBytes)
            break;
        if (const auto v = collabIntValue(o.if_contains("v"))) {
            const QString key = cellKey(int(*r), int(*c));
            versions[key] = std::max(*v, versions.value(key, 0));
        }
        accepted.append(FlowCellDelta{int(*r), int(*c), *t});
    }
    if (accepted.isEmpty())
        return;

    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        qint64 &held = m_cellVersions[it.key()];
        held = std::max(held, it.value());
        for (QueuedDelta &queued : m_pendingDeltas) {
            if (cellKey(queued.row, queued.col) != it.key())
                continue;
            // The unsent edit stays on top: it carries a version above the
            // one just received.
            if (held < kMaxInt) {
                ++held;
                queued.version = held;
            }
            break;
        }
    }
    const auto hasQueued = [this](const FlowCellDelta &cell) {
        return std::any_of(m_pendingDeltas.cbegin(), m_pendingDeltas.cend(),
                           [&cell](const QueuedDelta &d) { return d.row == cell.row && d.col == cell.col; });
    };
    FlowDeltaBatch batch;
    batch.rev = rev;
    for (const FlowCellDelta &cell : accepted) {
        if (hasQueued(cell)) {
            // The pending update keeps the user's own text of the cell.
            const auto last = std::find_if(m_pendingDeltas.crbegin(), m_pendingDeltas.crend(), [&cell](const QueuedDelta &d) {
                return d.row == cell.row && d.col == cell.col;
            });
            if (m_pendingFullUpdate)
                m_pendingFullUpdate = applyingDelta(std::move(*m_pendingFullUpdate), cell.row, cell.col, last->text);
            continue;
        }
        if (m_pendingFullUpdate)
            m_pendingFullUpdate = applyingDelta(std::move(*m_pendingFullUpdate), cell.row, cell.col, cell.text);
        batch.deltas.append(cell);
        if (m_recoveryFlow)
            FlowGridSafety::writeCell(m_recoveryFlow->flowData, cell.row, cell.col, cell.text);
    }
    m_lastDeltaBatch = batch;
    emit deltaBatchReceived();
    if (const auto author = json::stringAt(data, "updated_by"); author && m_remoteCursors.contains(*author)) {
        RemoteCursor &cursor = m_remoteCursors[*author];
        cursor.row = accepted.last().row;
        cursor.col = accepted.last().col;
        cursor.typing = true;
        cursor.lastSeen = now();
        emit cursorsChanged();
    }
}

// ---- journal ----

std::optional<QString> FlowCollaborationManager::journalPath() const
{
    if (!m_activeCacheAccountID || m_activeCacheAccountID->isEmpty() || !m_activeFlowId)
        return std::nullopt;
    const QUuid flowUuid(*m_activeFlowId);
    auto dir = journalsDirectory(*m_activeCacheAccountID);
    if (!dir || flowUuid.isNull())
        return std::nullopt;
    return *dir + u'/' + flowIdString(flowUuid) + QStringLiteral(".json");
}

QString FlowCollaborationManager::JournalWriteRequest::bindingKey() const
{
    return userId + QChar(0x1F) + flowId + QChar(0x1F) + path;
}

RealtimeJournal FlowCollaborationManager::currentRealtimeJournal(const QString &userId, const QString &flowId) const
{
    RealtimeJournal journal;
    journal.userId = userId;
    journal.flowId = flowId;
    journal.writerId = m_writerId;
    journal.nextMutationSeq = m_nextMutationSeq;
    journal.pendingDeltas = m_pendingDeltas;
    journal.inFlightDeltas = m_inFlightDeltas.values();
    journal.inFlightDeltaMutation = m_inFlightDeltaMutation;
    // The newest queued whole-flow update carries everything the earlier
    // ones did.
    journal.pendingFullUpdate = m_pendingFullUpdate;
    journal.pendingFullUpdateBaseRev = m_pendingFullUpdateBaseRev;
    journal.pendingFullUpdateIncludesSpeechDoc = m_pendingFullUpdateIncludesSpeechDoc;
    journal.pendingFullUpdateIncludesFlowData = m_pendingFullUpdateIncludesFlowData;
    journal.inFlightFullUpdate = m_inFlightFullUpdate;
    if (hasOutstandingWrites())
        journal.recoveryFlow = m_recoveryFlow;
    journal.conflictReason = m_journalConflictReason;
    journal.updatedAt = now();
    return journal;
}

bool FlowCollaborationManager::persistRealtimeJournal(std::function<void(bool)> done)
{
    m_journalPersistDebounce.stop();
    const auto refuse = [&done] {
        if (done)
            done(false);
        return false;
    };
    if (!m_activeFlowId) {
        if (done)
            done(true); // nothing to keep
        return true;
    }
    // Without an account or a location nothing is durable, and a write that
    // waits on the journal must not go out.
    const std::optional<QString> path = journalPath();
    if (!path || (m_journalArtifactWriteBlockedPath && *m_journalArtifactWriteBlockedPath == *path))
        return refuse();
    if (done && m_journalWriteWaiters.size() >= kMaxJournalWriteWaiters)
        return refuse();
    // The file may be the one being read; the outbox goes to disk once the
    // load has decided what it holds.
    if (m_journalLoadInProgress) {
        m_persistAfterLoad = true;
        if (done)
            m_persistWaitersAfterLoad.append(std::move(done));
        return true;
    }
    JournalWriteRequest request{++m_journalWriteSequence, m_sessionEpoch, *m_activeCacheAccountID, *m_activeFlowId,
                                *path, currentRealtimeJournal(*m_activeCacheAccountID, *m_activeFlowId)};
    const QString key = request.bindingKey();
    // A newer snapshot of a file takes the place of the one still queued.
    const auto queued = std::find_if(m_pendingJournalWrites.begin(), m_pendingJournalWrites.end(),
                                     [&key](const JournalWriteRequest &r) { return r.bindingKey() == key; });
    if (queued != m_pendingJournalWrites.end())
        *queued = request;
    else if (m_pendingJournalWrites.size() >= kMaxQueuedJournalWrites)
        return refuse();
    else
        m_pendingJournalWrites.append(request);
    if (done)
        m_journalWriteWaiters.append(JournalWriteWaiter{request.sequence, key, std::move(done)});
    startNextJournalWriteIfNeeded();
    return true;
}

void FlowCollaborationManager::startNextJournalWriteIfNeeded()
{
    if (m_journalWriteInFlight || m_pendingJournalWrites.isEmpty())
        return;
    m_journalWriteInFlight = true;
    const JournalWriteRequest request = m_pendingJournalWrites.takeFirst();
    QPointer<FlowCollaborationManager> self(this);
    journalQueue().async([self, request] {
        // An account whose journals were wiped gets none back.
        bool ok = !accountWiped(request.userId) && request.journal.inFlightIndex().has_value();
        if (ok) {
            const QByteArray bytes = request.journal.encode();
            ok = bytes.size() <= RealtimeJournalLimits::kMaxFileBytes && QDir().mkpath(QFileInfo(request.path).path())
                 && bool(files::writeAtomically(request.path, bytes));
        }
        dispatch::toMain([self, request, ok] {
            if (self)
                self->finishJournalWrite(request, ok);
        });
    });
}

void FlowCollaborationManager::finishJournalWrite(const JournalWriteRequest &request, bool saved)
{
    m_journalWriteInFlight = false;
    const QString key = request.bindingKey();
    QList<std::function<void(bool)>> answered;
    for (auto it = m_journalWriteWaiters.begin(); it != m_journalWriteWaiters.end();) {
        if (it->bindingKey == key && it->sequence <= request.sequence) {
            answered.append(std::move(it->completion));
            it = m_journalWriteWaiters.erase(it);
        } else {
            ++it;
        }
    }
    QPointer<FlowCollaborationManager> self(this);
    for (const auto &completion : std::as_const(answered)) {
        completion(saved);
        if (!self)
            return;
    }
    if (!saved && request.sessionEpoch == m_sessionEpoch && m_activeCacheAccountID == request.userId
        && sameActiveFlow(request.flowId))
        setError(kJournalWriteFailed);
    startNextJournalWriteIfNeeded();
}

void FlowCollaborationManager::publishRecoveryMessage(const QString &message)
{
    setRecoveryConflictMessage(message);
    setError(message);
}

void FlowCollaborationManager::loadRealtimeJournal(const QString &flowId)
{
    const quint64 generation = ++m_journalLoadGeneration;
    m_journalLoadInProgress = true;
    m_writerId = newUuidString();
    m_nextMutationSeq = 1;
    m_pendingDeltas.clear();
    m_inFlightDeltas.clear();
    m_inFlightDeltaMutation.reset();
    m_hasServerAuthoritativeRole = false;
    m_recoveryFlow.reset();
    m_journalConflictReason.reset();
    m_journalArtifactWriteBlockedPath.reset();
    const std::optional<QString> path = journalPath();
    if (!path) {
        m_journalLoadInProgress = false;
        return;
    }
    const QString uid = *m_activeCacheAccountID;
    const QDateTime loadTime = now();
    QPointer<FlowCollaborationManager> self(this);
    journalQueue().async([self, generation, uid, flowId, file = *path, loadTime] {
        int outcome = Missing;
        std::optional<RealtimeJournal> journal;
        std::optional<QString> reason;
        QFile handle(file);
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
            outcome = Invalid;
            const QFileInfo info(file);
            if (info.isFile() && !info.isSymLink() && info.size() <= RealtimeJournalLimits::kMaxFileBytes
                && handle.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = handle.read(RealtimeJournalLimits::kMaxFileBytes + 1);
                auto decoded = RealtimeJournal::decode(bytes);
                if (decoded && (decoded->version == 1 || decoded->version == 2) && decoded->userId == uid
                    && decoded->flowId.compare(flowId, Qt::CaseInsensitive) == 0) {
                    outcome = Valid;
                    journal = std::move(*decoded);
                    if (journal->containsOutstandingWrites()) {
                        if (journal->version == 1)
                            reason = QStringLiteral("legacy_journal_missing_ancestry");
                        else if (journal->updatedAt.secsTo(loadTime) > RealtimeJournalLimits::kExpirySeconds)
                            reason = QStringLiteral("recovery_journal_expired");
                    }
                }
            }
        }
        dispatch::toMain([self, outcome, journal, reason, generation, uid, flowId, file] {
            if (self)
                self->finishRealtimeJournalLoad(outcome, journal, reason, generation, uid, flowId, file);
        });
    });
}

void FlowCollaborationManager::finishRealtimeJournalLoad(int outcome, const std::optional<RealtimeJournal> &journal,
                                                         const std::optional<QString> &protectedReason,
                                                         quint64 generation, const QString &userId,
                                                         const QString &flowId, const QString &path)
{
    if (generation != m_journalLoadGeneration || m_activeCacheAccountID != userId || !sameActiveFlow(flowId))
        return;
    m_journalLoadInProgress = false;
    const bool outboxBusy = !m_pendingDeltas.isEmpty() || !m_inFlightDeltas.isEmpty() || m_inFlightDeltaMutation
                            || m_pendingFullUpdate || m_inFlightFullUpdate;
    if (outcome == Invalid) {
        // Kept in place for manual recovery; never replayed, never overwritten.
        m_journalArtifactWriteBlockedPath = path;
        m_journalConflictReason = QStringLiteral("corrupt_journal_preserved");
        publishRecoveryMessage(QStringLiteral(
            "A damaged collaboration recovery journal was isolated before it could be replayed. The original file "
            "remains untouched on this Mac for manual recovery."));
    } else if (outcome == Valid && journal && journal->containsOutstandingWrites()
               && (outboxBusy || m_journalConflictReason)) {
        m_journalArtifactWriteBlockedPath = path;
        m_journalConflictReason = QStringLiteral("local_edit_arrived_during_journal_load");
        publishRecoveryMessage(QStringLiteral("A collaboration recovery copy and a newer local edit were both "
                                              "preserved. Review the protected copy before continuing collaboration."));
    } else if (outcome == Valid && journal && !outboxBusy) {
        m_writerId = journal->writerId;
        m_nextMutationSeq = std::max<qint64>(1, journal->nextMutationSeq);
        m_pendingDeltas = journal->pendingDeltas;
        m_inFlightDeltas = journal->inFlightIndex().value_or(QHash<QString, InFlightDelta>());
        m_inFlightDeltaMutation = journal->inFlightDeltaMutation;
        if (m_inFlightDeltaMutation)
            m_inFlightDeltaMutation->sentAt = now();
        m_pendingFullUpdate = journal->pendingFullUpdate;
        m_pendingFullUpdateBaseRev = journal->pendingFullUpdateBaseRev;
        m_pendingFullUpdateIncludesSpeechDoc = journal->pendingFullUpdateIncludesSpeechDoc;
        m_pendingFullUpdateIncludesFlowData = journal->pendingFullUpdateIncludesFlowData;
        m_inFlightFullUpdate = journal->inFlightFullUpdate;
        if (m_inFlightFullUpdate)
            m_inFlightFullUpdate->sentAt = now();
        if (journal->recoveryFlow)
            m_recoveryFlow = journal->recoveryFlow;
        // A restored edit stays above the versions the room reports later.
        for (const QueuedDelta &delta : std::as_const(m_pendingDeltas)) {
            qint64 &held = m_cellVersions[cellKey(delta.row, delta.col)];
            held = std::max(held, delta.version);
        }
        m_journalConflictReason = protectedReason ? protectedReason : journal->conflictReason;
        if (m_journalConflictReason)
            publishRecoveryMessage(QStringLiteral("An older collaboration recovery copy needs review (%1). It remains "
                                                  "protected on this Mac.")
                                       .arg(*m_journalConflictReason));
    }
    refreshPendingWriteState();
    if (m_canonicalStateReceived && !m_journalConflictReason)
        resumeOutboxAfterCanonicalState();
    if (m_persistAfterLoad) {
        m_persistAfterLoad = false;
        const QList<std::function<void(bool)>> waiters = std::exchange(m_persistWaitersAfterLoad, {});
        persistRealtimeJournal([waiters](bool ok) {
            for (const auto &waiter : waiters)
                waiter(ok);
        });
    }
    emit journalLoaded();
}

std::optional<FlowGrid> FlowCollaborationManager::gridFromFlowData(const boost::json::value *value)
{
    if (!value)
        return std::nullopt;
    const auto readRows = [](const boost::json::value &v) -> std::optional<FlowGrid> {
        if (!v.is_array() || qsizetype(v.as_array().size()) > FlowGridSafety::kMaxRows)
            return std::nullopt;
        FlowGrid grid;
        for (const auto &row : v.as_array()) {
            if (!row.is_array() || qsizetype(row.as_array().size()) > FlowGridSafety::kMaxCellsPerRow)
                return std::nullopt;
            QStringList cells;
            for (const auto &cell : row.as_array()) {
                if (!cell.is_string())
                    return std::nullopt;
                cells.append(json::toQString(cell.as_string()));
            }
            grid.append(cells);
        }
        if (!FlowGridSafety::utf8ByteCount(grid))
            return std::nullopt;
        return grid;
    };
    if (value->is_string()) {
        const auto &text = value->as_string();
        if (qint64(text.size()) > FlowGridSafety::kMaxGridBytes)
            return std::nullopt;
        auto parsed = json::parse(QByteArrayView(text.data(), qsizetype(text.size())));
        return parsed ? readRows(*parsed) : std::nullopt;
    }
    return readRows(*value);
}

Result<QString> FlowCollaborationManager::journalsDirectory(const QString &uid)
{
    auto folder = accountScopedFolder(QStringLiteral("users"), uid);
    if (!folder)
        return folder.error();
    return *folder + QStringLiteral("/realtime_journals");
}

QCoro::Task<bool> FlowCollaborationManager::wipeRealtimeJournals(QString uid)
{
    auto dir = journalsDirectory(uid);
    if (!dir)
        co_return !LocalCacheManager::accountFolderName(uid).ok();
    {
        std::lock_guard guard(g_wipedLock);
        g_wipedAccounts.insert(uid);
    }
    // Writes queued before the wipe finish first; later ones are refused.
    auto drained = awaitOnQueue(journalQueue(), [] { return true; });
    co_await drained;
    auto removal = removeAccountTreeInBackground(*dir, QStringLiteral("❌ Realtime journal wipe failed:"));
    co_return co_await removal;
}

} // namespace qs
