#include "flow/FlowEditorModel.h"

#include "flow/AIRoundPolicy.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/FlowWorkspaceLayout.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "formats/SavedFlowSegments.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qs {

namespace {

Q_LOGGING_CATEGORY(lcFlowEditor, "qs.flow.editor")

constexpr double kCollaborativeSaveDelay = 1.0;
constexpr double kSharedRefreshInterval = 2.0;
constexpr double kDrainTimeout = 2.0;
constexpr double kNearbyFinishTimeout = 4.0;


NearbyFlowSessionManager &nearby()
{
    return NearbyFlowSessionManager::shared();
}

constexpr int kMaxRemoteRows = int(FlowGridSafety::kMaxRows);
constexpr int kMaxRemoteColumns = int(FlowGridSafety::kMaxCellsPerRow);

// A selection question is cut to what one AI turn takes.
constexpr qsizetype kQueryScalarLimit = 20000;
constexpr qsizetype kQueryUtf8Limit = 80000;
constexpr qsizetype kQueryUtf16Limit = 40000;


// The longest prefix of whole Unicode scalars within all three limits.
QString scalarProjection(const QString &text, qsizetype scalars, qsizetype utf8, qsizetype utf16)
{
    qsizetype count = 0;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t scalar = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
        const qsizetype width = pair ? 2 : 1;
        const qsizetype scalarBytes = scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
        if (count + 1 > scalars || bytes + scalarBytes > utf8 || i + width > utf16)
            break;
        ++count;
        bytes += scalarBytes;
        i += width;
    }
    return text.left(i);
}


} // namespace

FlowEditorModel::FlowEditorModel(SavedFlow savedFlow, OnBack onBack, FlowEditorServices services,
                                 std::shared_ptr<FlowEditorScheduler> scheduler, UserDefaults &defaults,
                                 QObject *parent)
    : QObject(parent)
    , originalFlow(savedFlow)
    , localAccountIDAtOpen(services.visibleAccountID ? services.visibleAccountID() : std::nullopt)
    , m_onBack(std::move(onBack))
    , m_services(std::move(services))
    , m_scheduler(std::move(scheduler))
    , m_defaults(defaults)
    , m_editableFlow(std::move(savedFlow))
{
    m_hasUnsavedChanges = m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id);
    m_saveStatus = m_hasUnsavedChanges ? SaveStatus::Unsaved : SaveStatus::Saved;
    // A restored split view opens with the sidebar collapsed for it.
    isSplitView = m_defaults.boolValue(QString::fromLatin1(FlowWorkspaceLayout::kSplitViewKey), false);
    isSidebarCollapsed = isSplitView;
    sidebarAutoCollapsedForSplit = isSplitView;
    sidebarWidth = FlowWorkspaceLayout::storedSidebarWidth(m_defaults);
}

FlowEditorModel::~FlowEditorModel()
{
    *m_alive = false;
    stopTimers();
    if (m_collaborativeSaveWorkItem)
        m_collaborativeSaveWorkItem->stop();
    if (m_registered)
        ActiveFlowSessionCoordinator::shared().unregisterSession(activeFlowSessionToken);
}

void FlowEditorModel::dismissAlert()
{
    alert.reset();
    nearbyStartError.reset();
    nearbyCopyResult.reset();
    emit alertChanged();
}

void FlowEditorModel::setAIDisabledForRound(bool disabled)
{
    if (m_isAIDisabledForRound == disabled)
        return;
    m_isAIDisabledForRound = disabled;
    AIRoundPolicy::setDisabled(disabled, m_editableFlow.id);
    emit changed();
}

// MARK: Lifecycle

void FlowEditorModel::handleFlowViewAppear()
{
    m_isFlowViewDisappearing = false;
    configureAgentBridge();
    if (m_nearbyGuestOriginalFlow && !nearby().role())
        restoreNearbyGuestFlowIfNeeded();
    if (ownsNearbySession() && !nearby().isFinishing())
        installNearbyCallbacksIfOwned();
    registerWithCoordinator();
    m_isAIDisabledForRound = AIRoundPolicy::isDisabled(m_editableFlow.id);
    fetchLatestFlow();
    setupPresenceTracking();
    if (!isCollaborative(m_editableFlow)) {
        if (!(ownsNearbySession() && nearby().isGuestSession()))
            startAutoSave();
    } else {
        m_services.connect();
        m_services.join(m_editableFlow, m_services.currentUserDisplayName());
        startPeriodicRefresh();
    }
    emit changed();
}

void FlowEditorModel::registerWithCoordinator()
{
    QPointer<FlowEditorModel> self(this);
    ActiveFlowSessionCoordinator::shared().registerSession(
        activeFlowSessionToken,
        [self]() -> std::optional<SavedFlow> {
            return self ? self->captureSoloFlowForApplicationTermination() : std::nullopt;
        },
        [self] { return self && !self->m_nearbyGuestOriginalFlow && self->m_structuralEditEpoch != 0; },
        [self]() -> std::optional<NearbyApplicationTerminationPlan> {
            return self ? self->captureNearbyApplicationTerminationPlan() : std::nullopt;
        });
    m_registered = true;
}

void FlowEditorModel::handleFlowViewDisappear(std::function<void(bool)> done)
{
    m_isFlowViewDisappearing = true;
    m_nearbyGuestPreparationID.reset();

    const bool shared = isCollaborative(m_editableFlow);
    auto finish = [this, shared] {
        if (shared)
            m_activeUsers.clear();
        stopTimers();
        if (ownsNearbySession()) {
            nearby().onRemoteDocument = nullptr;
            nearby().onRemoteDelta = nullptr;
        }
        finishOwnedNearbySessionForDisappear();
        ActiveFlowSessionCoordinator::shared().unregisterSession(activeFlowSessionToken);
        m_registered = false;
        emit changed();
    };

    const bool guestPath = (ownsNearbySession() && nearby().isGuestSession()) || m_nearbyGuestOriginalFlow
        || m_isNearbyGuestTeardown;
    if (guestPath) {
        // The flow on screen is the host's: nothing of it is saved.
        m_isNearbyGuestTeardown = true;
        flushPendingFlowEditorState();
        finish();
        if (done)
            done(true);
        return;
    }
    if (shared) {
        qCInfo(lcFlowEditor).noquote() << "👋 FlowView disappearing - draining shared realtime edits";
        if (m_collaborativeSaveWorkItem)
            m_collaborativeSaveWorkItem->stop();
        m_collaborativeSaveWorkItem.reset();
        flushPendingFlowEditorState();
        m_services.flushPendingWrites();
        startSharedDrain(m_editableFlow.id);
        finish();
        if (done)
            done(true);
        return;
    }

    qCInfo(lcFlowEditor).noquote() << "👋 FlowView disappearing - final save...";
    // The final save of a private flow is the only copy of the last edits:
    // the editor leaves only once the local write holds them.
    stopTimers();
    QPointer<FlowEditorModel> self(this);
    saveCurrentFlow([self, finish, done](bool ok, std::optional<QString> message) {
        if (!self)
            return;
        if (!self->m_isFlowViewDisappearing) {
            // Shown again meanwhile: the new appearance owns the editor now.
            if (done)
                done(false);
            return;
        }
        if (ok) {
            finish();
        } else {
            self->m_isFlowViewDisappearing = false;
            if (self->canAutosave())
                self->startAutoSave();
            self->showSaveFailedAlert(message);
        }
        if (done)
            done(ok);
    });
}

void FlowEditorModel::handleBack()
{
    if (ownsNearbySession() && nearby().isGuestSession()) {
        if (nearby().isFinishing())
            return;
        flushPendingFlowEditorState();
        const SavedFlow toReturn = m_nearbyGuestOriginalFlow.value_or(originalFlow);
        m_isFlowViewDisappearing = true;
        m_isNearbyGuestTeardown = true;
        QPointer<FlowEditorModel> self(this);
        nearby().finishGuestSession(activeFlowSessionToken, m_editableFlow.id, kNearbyFinishTimeout,
                                    [self, toReturn] {
                                        if (self && self->m_onBack)
                                            self->m_onBack(toReturn);
                                    });
        return;
    }
    qCInfo(lcFlowEditor).noquote() << "🔙 Back button pressed - saving changes...";
    if (m_isBackNavigationInFlight)
        return;
    m_isBackNavigationInFlight = true;
    runBack();
}

QCoro::Task<void> FlowEditorModel::runBack()
{
    QPointer<FlowEditorModel> self(this);
    const QUuid flowID = m_editableFlow.id;
    auto capturing = SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(flowID);
    const SpeechDraftCaptureOutcome outcome = co_await capturing;
    if (!self)
        co_return;
    if (outcome == SpeechDraftCaptureOutcome::Failed) {
        m_isBackNavigationInFlight = false;
        alert = FlowEditorAlert{
            QStringLiteral("Quillstone couldn't prepare your latest speech edits"),
            QStringLiteral("The flow stayed open so the newest speech document changes were not discarded. Try "
                           "again after other document processing finishes."),
            QStringLiteral("Keep Ziri Open")};
        emit alertChanged();
        co_return;
    }
    saveCurrentFlow([self](bool ok, std::optional<QString> message) {
        if (!self)
            return;
        if (!ok) {
            // A write that did not land (full disk, account gone) keeps the
            // editor open rather than dropping the last edits silently.
            self->m_isBackNavigationInFlight = false;
            self->showSaveFailedAlert(message);
            return;
        }
        if (self->m_onBack)
            self->m_onBack(self->m_editableFlow);
    });
}

void FlowEditorModel::showSaveFailedAlert(const std::optional<QString> &message)
{
    QString text = QStringLiteral("The flow stayed open so your latest edits were not discarded. Check free disk "
                                  "space, then try again.");
    if (message && !message->isEmpty())
        text += QStringLiteral("\n\n") + *message;
    alert = FlowEditorAlert{QStringLiteral("Quillstone couldn't save this flow"), text,
                            QStringLiteral("Keep Ziri Open")};
    emit alertChanged();
}

void FlowEditorModel::stopTimers()
{
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    m_autoSaveTimer.reset();
    if (m_refreshTimer)
        m_refreshTimer->stop();
    m_refreshTimer.reset();
}

void FlowEditorModel::startSharedDrain(const QUuid &flowID)
{
    // A newer drain replaces this one: only the latest ends the room.
    const quint64 drain = ++m_drainGeneration;
    QPointer<FlowEditorModel> self(this);
    auto endSession = m_services.endSession;
    m_services.drainPendingWrites(flowID, kDrainTimeout, [self, drain, flowID, endSession] {
        if (self && self->m_drainGeneration != drain)
            return;
        if (endSession)
            endSession(flowID);
    });
}

// MARK: Edits

void FlowEditorModel::localEdit()
{
    if (m_isApplyingRemoteUpdate)
        return;
    if (isCollaborative(m_editableFlow)) {
        // Queued once the edits pause (the debounced save), not per keystroke:
        // a whole-flow update carries every earlier edit.
        m_hasUnsavedChanges = true;
        m_localEditsUnqueued = true;
        scheduleCollaborativeAutosave();
        return;
    }
    m_hasUnsavedChanges = true;
    if (m_saveStatus != SaveStatus::Nearby)
        m_saveStatus = SaveStatus::Unsaved;
    emit changed();
}

void FlowEditorModel::setCell(int row, int col, const QString &text)
{
    if (row < 0 || col < 0)
        return;
    FlowGrid &grid = m_editableFlow.flowData;
    if (row < grid.size() && col < grid[row].size() && grid[row][col] == text)
        return;
    const bool grew = FlowGridSafety::writeCell(grid, row, col, text);
    if (ownsNearbySession())
        nearby().sendLocalCellEdit(row, col, text, activeFlowSessionToken, m_editableFlow.id);
    localEdit();
    if (grew)
        onStructuralEdit();
}

void FlowEditorModel::addRow()
{
    const int columns = m_editableFlow.flowData.isEmpty() ? 0 : int(m_editableFlow.flowData.first().size());
    QStringList row;
    for (int i = 0; i < columns; ++i)
        row.append(QString());
    m_editableFlow.flowData.append(row);
    localEdit();
    onStructuralEdit();
}

void FlowEditorModel::removeLastRow()
{
    if (m_editableFlow.flowData.isEmpty())
        return;
    m_editableFlow.flowData.removeLast();
    localEdit();
    onStructuralEdit();
}

void FlowEditorModel::setColumns(const QStringList &segments, const FlowGrid &grid)
{
    if (m_editableFlow.customSegments == segments && m_editableFlow.flowData == grid)
        return;
    m_editableFlow.customSegments = segments;
    m_editableFlow.flowData = grid;
    localEdit();
    onStructuralEdit();
}

void FlowEditorModel::setFlowName(const QString &name)
{
    if (m_editableFlow.name == name)
        return;
    m_editableFlow.name = name;
    localEdit();
    sendNearbyHostSnapshot();
}

void FlowEditorModel::onStructuralEdit()
{
    ++m_structuralEditEpoch;
    sendNearbyHostSnapshot();
    emit changed();
}

void FlowEditorModel::replaceEditableFlow(const SavedFlow &flow)
{
    const FlowSessionIdentity before = sessionIdentity();
    m_editableFlow = flow;
    const FlowSessionIdentity after = sessionIdentity();
    if (before != after)
        transitionFlowSession(before, after);
    sendNearbyHostSnapshot();
    emit changed();
}

void FlowEditorModel::transitionFlowSession(const FlowSessionIdentity &from, const FlowSessionIdentity &to)
{
    if (from == to)
        return;
    if (nearby().isOwned(activeFlowSessionToken, from.id)) {
        nearby().forceStop();
        restoreNearbyGuestFlowIfNeeded();
    }
    flushPendingFlowEditorState();
    if (m_collaborativeSaveWorkItem)
        m_collaborativeSaveWorkItem->stop();
    m_collaborativeSaveWorkItem.reset();
    ++m_flowFetchGeneration;
    m_isRESTRefreshInFlight = false;
    if (isCollaborative(m_editableFlow))
        m_activeUsers.clear();
    stopTimers();
    if (from.isCollaborative) {
        m_services.flushPendingWrites();
        startSharedDrain(from.id);
    }
    if (from.id != to.id) {
        selectedCells.clear();
        isSelectionMode = false;
        focusedCell.reset();
        showCommentsPanel = false;
        aiSelectionQuery.reset();
        // Structural edits belong to the flow they were made in; a flow
        // turning shared keeps them for its next save.
        m_structuralEditEpoch = 0;
    }
    m_isAIDisabledForRound = AIRoundPolicy::isDisabled(to.id);
    // A flow turning shared hands its unsaved edits to the room.
    m_localEditsUnqueued = to.isCollaborative && m_hasUnsavedChanges;
    configureAgentBridge();
    if (to.isCollaborative) {
        setupPresenceTracking();
        m_services.connect();
        m_services.join(m_editableFlow, m_services.currentUserDisplayName());
        startPeriodicRefresh();
    } else {
        startAutoSave();
    }
}

void FlowEditorModel::flushPendingFlowEditorState()
{
    // Cell editors write into the grid, the grid into the flow: in that order.
    PasteOptionsTextEditor::flushPendingEditors();
    FlowGridFlushCoordinator::shared().flushNow();
    if (flushGridEdits)
        flushGridEdits();
}

// MARK: Saving

void FlowEditorModel::saveCurrentFlow(std::function<void(bool, std::optional<QString>)> done)
{
    if (!dispatch::isMainThread()) {
        QPointer<FlowEditorModel> self(this);
        dispatch::toMain(this, [self, done] {
            if (self)
                self->saveCurrentFlow(done);
        });
        return;
    }
    flushPendingFlowEditorState();
    const bool guest = (ownsNearbySession() && nearby().isGuestSession()) || m_nearbyGuestOriginalFlow
        || m_isNearbyGuestTeardown;
    if (guest) {
        // Another user's flow: the guest's own flow was kept as a safety copy.
        m_saveStatus = SaveStatus::Nearby;
        emit changed();
        if (done)
            done(true, std::nullopt);
        return;
    }
    if (ownsNearbySession() && nearby().role() == NearbyFlowRole::Host
        && nearby().phase() == NearbyFlowPhase::Connected)
        nearby().sendHostDocument(NearbyFlowDocument(m_editableFlow), activeFlowSessionToken, m_editableFlow.id);
    if (isCollaborative(m_editableFlow)) {
        // Never the private save: the room carries a shared flow.
        if (m_services.canEdit && !m_services.canEdit()) {
            m_hasUnsavedChanges = m_services.hasPendingWrites();
        } else {
            m_services.queueWholeFlowUpdate(m_editableFlow);
            m_localEditsUnqueued = false;
            m_services.flushPendingWrites();
            m_hasUnsavedChanges = m_services.hasPendingWrites()
                || (m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id));
        }
        m_saveStatus = m_hasUnsavedChanges ? SaveStatus::Saving : SaveStatus::Saved;
        emit changed();
        if (done)
            done(true, std::nullopt);
        return;
    }
    runPrivateSave(std::move(done));
}

void FlowEditorModel::runPrivateSave(std::function<void(bool, std::optional<QString>)> done)
{
    const bool structural = m_structuralEditEpoch != 0;
    m_hasUnsavedChanges = false;
    m_saveStatus = SaveStatus::Saving;
    const quint64 generation = ++m_soloSaveGeneration;
    const QUuid flowID = m_editableFlow.id;
    emit changed();

    QPointer<FlowEditorModel> self(this);
    auto completion = [self, generation, flowID, done](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, generation, flowID, done, ok, message] {
            if (!self)
                return;
            if (generation == self->m_soloSaveGeneration && flowID == self->m_editableFlow.id) {
                if (ok) {
                    qCInfo(lcFlowEditor).noquote() << "✅ Successfully saved flow to backend";
                    // Saved means nothing waits in the cache either: a save
                    // that only reached the local cache (offline) is unsaved.
                    const bool pending = self->m_services.isFlowPendingSync
                        && self->m_services.isFlowPendingSync(flowID);
                    self->m_saveStatus =
                        (self->m_hasUnsavedChanges || pending) ? SaveStatus::Unsaved : SaveStatus::Saved;
                } else {
                    qCWarning(lcFlowEditor).noquote()
                        << "❌ Failed to save flow: " << message.value_or(QStringLiteral("Unknown error"));
                    self->m_hasUnsavedChanges = true;
                    self->m_saveStatus = SaveStatus::Unsaved;
                }
                emit self->changed();
            }
            if (done)
                done(ok, message);
        });
    };
    m_services.saveFlow(m_editableFlow, localAccountIDAtOpen, structural, std::move(completion));
}

void FlowEditorModel::refreshSaveStatusFromCache()
{
    if (isCollaborative(m_editableFlow) || m_hasUnsavedChanges || m_saveStatus != SaveStatus::Unsaved)
        return;
    if (m_services.isFlowPendingSync && !m_services.isFlowPendingSync(m_editableFlow.id)) {
        m_saveStatus = SaveStatus::Saved;
        emit changed();
    }
}

double FlowEditorModel::autoSaveInterval(const UserDefaults &defaults)
{
    const double stored = defaults.real(QStringLiteral("autoSaveInterval"), 0);
    if (std::isfinite(stored) && stored > 0)
        return std::clamp(stored, 2.0, 300.0);
    return 10.0;
}

bool FlowEditorModel::canAutosave() const
{
    return !isCollaborative(m_editableFlow) && !(ownsNearbySession() && nearby().isGuestSession())
        && !m_nearbyGuestOriginalFlow && !m_nearbyGuestPreparationID;
}

void FlowEditorModel::startAutoSave()
{
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    QPointer<FlowEditorModel> self(this);
    m_autoSaveTimer = m_scheduler->repeating(autoSaveInterval(m_defaults), [self] {
        if (self && self->m_hasUnsavedChanges)
            self->saveCurrentFlow();
    });
}

void FlowEditorModel::scheduleCollaborativeAutosave()
{
    if (!isCollaborative(m_editableFlow))
        return;
    if (m_collaborativeSaveWorkItem)
        m_collaborativeSaveWorkItem->stop();
    m_saveStatus = SaveStatus::Saving;
    emit changed();
    QPointer<FlowEditorModel> self(this);
    m_collaborativeSaveWorkItem = m_scheduler->once(kCollaborativeSaveDelay, [self] {
        if (!self)
            return;
        self->flushPendingFlowEditorState();
        if (!isCollaborative(self->m_editableFlow))
            return;
        FlowEditorServices &services = self->m_services;
        // This user's edits are queued once they pause (here), journalled
        // whether or not the room can take them now.
        if (self->m_localEditsUnqueued && !(services.canEdit && !services.canEdit())) {
            services.queueWholeFlowUpdate(self->m_editableFlow);
            self->m_localEditsUnqueued = false;
        }
        if (!services.isConnectedAndJoined()) {
            self->m_hasUnsavedChanges = true;
            self->m_saveStatus = SaveStatus::Unsaved;
            emit self->changed();
            return;
        }
        services.flushPendingWrites();
        if (services.hasPendingWrites()) {
            self->m_hasUnsavedChanges = true;
            self->m_saveStatus = SaveStatus::Saving;
        } else if (services.isFlowPendingSync && services.isFlowPendingSync(self->m_editableFlow.id)) {
            self->m_hasUnsavedChanges = true;
            self->m_saveStatus = SaveStatus::Unsaved;
            if (services.triggerManualSync)
                services.triggerManualSync();
        } else {
            self->m_hasUnsavedChanges = false;
            self->m_saveStatus = SaveStatus::Saved;
        }
        emit self->changed();
    });
}

void FlowEditorModel::startPeriodicRefresh()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
    QPointer<FlowEditorModel> self(this);
    m_refreshTimer = m_scheduler->repeating(kSharedRefreshInterval, [self] {
        if (!self)
            return;
        if (self->m_services.isConnectedAndJoined())
            self->m_services.requestCanonicalState();
        else
            self->fetchLatestSharedFlowOverREST();
    });
}

bool FlowEditorModel::anythingLocalPending() const
{
    return m_hasUnsavedChanges || m_services.hasPendingWrites()
        || (m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id));
}

void FlowEditorModel::fetchLatestFlow()
{
    if (isCollaborative(m_editableFlow) || ownsNearbySession() || m_services.isOfflineMode()
        || !m_services.isOnline() || m_hasUnsavedChanges || m_isApplyingRemoteUpdate
        || m_services.hasPendingWrites()
        || (m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id)))
        return;
    const quint64 generation = ++m_flowFetchGeneration;
    const QUuid flowID = m_editableFlow.id;
    QPointer<FlowEditorModel> self(this);
    m_services.fetchFlow(m_editableFlow, [self, generation, flowID](std::optional<SavedFlow> flow,
                                                                     std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, generation, flowID, flow, message] {
            if (self)
                self->applyFetchedFlow(generation, flowID, flow, message);
        });
    });
}

void FlowEditorModel::fetchLatestSharedFlowOverREST()
{
    if (!isCollaborative(m_editableFlow) || m_isRESTRefreshInFlight || m_services.isOfflineMode()
        || !m_services.isOnline() || m_hasUnsavedChanges || m_isApplyingRemoteUpdate
        || m_services.hasPendingWrites()
        || (m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id)))
        return;
    const quint64 generation = ++m_flowFetchGeneration;
    const QUuid flowID = m_editableFlow.id;
    m_isRESTRefreshInFlight = true;
    QPointer<FlowEditorModel> self(this);
    m_services.fetchSharedFlow(m_editableFlow, [self, generation, flowID](std::optional<SavedFlow> flow,
                                                                           std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, generation, flowID, flow, message] {
            if (self)
                self->applySharedRefresh(generation, flowID, flow, message);
        });
    });
}

namespace {
// An older server copy never replaces a newer local one; a missing
// revision on either side cannot be compared and is applied.
bool isOlderOnServer(const SavedFlow &server, const SavedFlow &local)
{
    return server.rev && local.rev && *server.rev < *local.rev;
}
} // namespace

void FlowEditorModel::applyFetchedFlow(quint64 generation, const QUuid &flowID, const std::optional<SavedFlow> &fetched,
                                       const std::optional<QString> &message)
{
    if (generation != m_flowFetchGeneration || m_editableFlow.id != flowID || ownsNearbySession()
        || anythingLocalPending())
        return;
    if (!fetched) {
        qCInfo(lcFlowEditor).noquote() << "⚠️ Could not fetch latest flow: "
                                       << message.value_or(QStringLiteral("unknown"));
        return;
    }
    // A list summary without its grid is no copy of the flow.
    if (fetched->id != flowID || fetched->contentOmitted || isOlderOnServer(*fetched, m_editableFlow))
        return;
    qCInfo(lcFlowEditor).noquote() << "🔄 Fetched latest flow from server";
    m_isApplyingRemoteUpdate = true;
    copyServerContent(*fetched);
    lowerRemoteUpdateFlagNextTurn();
    m_hasUnsavedChanges = false;
    emit changed();
}

void FlowEditorModel::applySharedRefresh(quint64 generation, const QUuid &flowID,
                                         const std::optional<SavedFlow> &fetched,
                                         const std::optional<QString> &message)
{
    // A session change raised the generation and already cleared the flag.
    if (generation != m_flowFetchGeneration || m_editableFlow.id != flowID)
        return;
    m_isRESTRefreshInFlight = false;
    if (m_services.isConnectedAndJoined()) {
        // The room joined meanwhile: its canonical state takes over.
        m_services.requestCanonicalState();
        return;
    }
    if (anythingLocalPending() || !fetched) {
        if (message)
            qCInfo(lcFlowEditor).noquote() << "⚠️ REST collaboration fallback failed: " << *message;
        return;
    }
    if (fetched->id != flowID || fetched->contentOmitted || isOlderOnServer(*fetched, m_editableFlow))
        return;
    m_isApplyingRemoteUpdate = true;
    copyServerContent(*fetched);
    lowerRemoteUpdateFlagNextTurn();
    emit changed();
}

void FlowEditorModel::copyServerContent(const SavedFlow &server)
{
    m_editableFlow.flowData = server.flowData;
    m_editableFlow.name = server.name;
    m_editableFlow.format = QString(server.format); // canonical on assignment
    m_editableFlow.customSegments = server.customSegments;
    m_editableFlow.customDurations = server.customDurations;
    m_editableFlow.status = server.status;
    m_editableFlow.side = server.side;
    m_editableFlow.startsFirst = server.startsFirst;
    m_editableFlow.rev = server.rev;
    if (!SpeechDraftCaptureCoordinator::shared().hasUnflushedDraft(m_editableFlow.id))
        m_editableFlow.speechDocContent = server.speechDocContent;
}

void FlowEditorModel::lowerRemoteUpdateFlagNextTurn()
{
    QPointer<FlowEditorModel> self(this);
    m_scheduler->post([self] {
        if (self)
            self->m_isApplyingRemoteUpdate = false;
    });
}

void FlowEditorModel::setupPresenceTracking()
{
    if (isCollaborative(m_editableFlow))
        m_currentUserName = m_services.currentUserDisplayName();
    else
        qCInfo(lcFlowEditor).noquote() << "📊 Ziri is not shared - skipping presence tracking";
}

// MARK: Collaboration events

void FlowEditorModel::applyDeltaBatch(const QList<RemoteCell> &cells, std::optional<qint64> revision)
{
    if (!isCollaborative(m_editableFlow) || !m_services.isRealtimeActive
        || !m_services.isRealtimeActive(m_editableFlow.id))
        return;
    // Text still in an editor reaches the flow before the remote cells do.
    flushPendingFlowEditorState();
    m_isApplyingRemoteUpdate = true;
    for (const RemoteCell &cell : cells)
        applyRemoteDelta(cell);
    if (revision && m_services.markMutationVisible)
        m_services.markMutationVisible(*revision);
    emit changed();
    lowerRemoteUpdateFlagNextTurn();
}

void FlowEditorModel::applyRemoteDelta(const RemoteCell &cell)
{
    if (cell.row < 0 || cell.row >= kMaxRemoteRows || cell.col < 0 || cell.col >= kMaxRemoteColumns)
        return;
    FlowGrid &grid = m_editableFlow.flowData;
    if (grid.size() <= cell.row) {
        // New rows are as wide as the widest row, the cell and the format.
        int width = cell.col + 1;
        for (const QStringList &row : grid)
            width = std::max(width, int(row.size()));
        width = std::min(std::max(width, int(resolvedColumns().size())), kMaxRemoteColumns);
        while (grid.size() <= cell.row) {
            QStringList row;
            row.reserve(width);
            for (int i = 0; i < width; ++i)
                row.append(QString());
            grid.append(row);
        }
    }
    QStringList &row = grid[cell.row];
    while (row.size() <= cell.col)
        row.append(QString());
    row[cell.col] = cell.text;
    m_editableFlow.lastModified = QDateTime::currentDateTimeUtc();
}

void FlowEditorModel::raiseRevision(qint64 revision)
{
    if (!isCollaborative(m_editableFlow) || !m_services.isRealtimeActive
        || !m_services.isRealtimeActive(m_editableFlow.id))
        return;
    const std::optional<qint64> current = m_editableFlow.rev;
    if ((!current && revision >= 0) || (current && revision > *current)) {
        m_editableFlow.rev = revision;
        emit changed();
    }
}

void FlowEditorModel::adoptLiveFlow(const SavedFlow &live)
{
    if (!isCollaborative(m_editableFlow) || live.id != m_editableFlow.id)
        return;
    if (anythingLocalPending())
        return;
    m_isApplyingRemoteUpdate = true;
    copyServerContent(live);
    emit changed();
    lowerRemoteUpdateFlagNextTurn();
}

void FlowEditorModel::handlePendingWritesChanged(bool pendingWrites)
{
    if (!isCollaborative(m_editableFlow))
        return;
    if (pendingWrites) {
        m_hasUnsavedChanges = true;
        m_saveStatus = m_services.isConnectedAndJoined() ? SaveStatus::Saving : SaveStatus::Unsaved;
    } else {
        const bool pendingCache = m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id);
        m_hasUnsavedChanges = pendingCache;
        m_saveStatus = pendingCache ? SaveStatus::Unsaved : SaveStatus::Saved;
    }
    emit changed();
}

void FlowEditorModel::handleJoinedChanged(bool joined)
{
    if (joined && isCollaborative(m_editableFlow) && m_hasUnsavedChanges)
        scheduleCollaborativeAutosave();
}

void FlowEditorModel::setActiveUsers(const QList<FlowPresenceUser> &present, const QString &signedInUserID)
{
    m_activeUsers.clear();
    for (const FlowPresenceUser &user : present)
        if (signedInUserID.isEmpty() || user.id != signedInUserID)
            m_activeUsers.append(user);
    emit changed();
}

void FlowEditorModel::handlePresence(const QList<FlowPresenceUser> &present)
{
    const std::optional<QString> me = m_services.signedInUserID ? m_services.signedInUserID() : std::nullopt;
    setActiveUsers(present, me.value_or(QString()));
}

void FlowEditorModel::handleSaveRejectedAsStale(const QUuid &flowID)
{
    if (flowID != m_editableFlow.id)
        return;
    qCInfo(lcFlowEditor).noquote() << "⛔ Server rejected our save as stale — refetching latest flow";
    fetchLatestFlow();
}

void FlowEditorModel::handleFlowsDidChange(const std::optional<SavedFlow> &flow)
{
    handleFlowsDidChange(flow ? std::optional<QUuid>(flow->id) : std::nullopt);
}

void FlowEditorModel::handleFlowsDidChange(const std::optional<QUuid> &changedID)
{
    if (changedID && *changedID != m_editableFlow.id)
        return;
    if (m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id))
        return;
    if (changedID && !m_hasUnsavedChanges)
        m_structuralEditEpoch = 0;
    if (isCollaborative(m_editableFlow)) {
        // Edits not yet queued are not saved, whatever the list says: marking
        // them saved would keep the debounced save from queueing them.
        if (!m_services.hasPendingWrites() && !m_hasUnsavedChanges) {
            m_saveStatus = SaveStatus::Saved;
            m_services.requestCanonicalState();
        }
    } else {
        refreshSaveStatusFromCache();
    }
    emit changed();
}

void FlowEditorModel::handleAIQueryFromSelection(const QString &text)
{
    if (ownsNearbySession())
        return;
    const QString trimmed =
        scalarProjection(text, kQueryScalarLimit, kQueryUtf8Limit, kQueryUtf16Limit).trimmed();
    if (trimmed.isEmpty())
        return;
    aiSelectionQuery = AISelectionQuery{QUuid::createUuid(),
                                        scalarProjection(trimmed, kQueryScalarLimit, kQueryUtf8Limit, kQueryUtf16Limit)};
    if (!aiDisclaimerAcknowledged())
        showAIDisclaimer = true;
    showAIPanel = true; // the view slides and fades the panel in
    emit changed();
}

void FlowEditorModel::connectOfflineFlowFromChat()
{
    showCommentsPanel = false; // the view springs the panel out
    emit changed();
    NotificationCenter::defaultCenter().post(kOpenOfflineSharingNotification);
}

QStringList FlowEditorModel::resolvedColumns() const
{
    return resolvedSegments(m_editableFlow);
}

// MARK: Window and application lifecycle

void FlowEditorModel::handleScenePhaseChange(ScenePhase phase)
{
    if (phase == ScenePhase::Background && ownsNearbySession() && !nearby().isFinishing()) {
        finishNearbySession();
    }
    if (!isCollaborative(m_editableFlow))
        return;
    if (phase == ScenePhase::Background) {
        qCInfo(lcFlowEditor).noquote() << "📱 App backgrounded - pausing presence tracking";
        if (m_collaborativeSaveWorkItem)
            m_collaborativeSaveWorkItem->stop();
        m_collaborativeSaveWorkItem.reset();
        flushPendingFlowEditorState();
        m_services.flushPendingWrites();
        if (m_autoSaveTimer)
            m_autoSaveTimer->stop();
        m_autoSaveTimer.reset();
        // The 1.5 s drain then leaves the room; the refresh timer keeps
        // running and falls back to plain requests once the socket is closed.
        const quint64 drain = ++m_drainGeneration;
        QPointer<FlowEditorModel> self(this);
        const QUuid flowID = m_editableFlow.id;
        auto endSession = m_services.endSession;
        m_services.drainPendingWrites(flowID, 1.5, [self, drain, flowID, endSession] {
            if (!self || self->m_drainGeneration != drain)
                return;
            if (endSession)
                endSession(flowID);
        });
    } else if (phase == ScenePhase::Active) {
        qCInfo(lcFlowEditor).noquote() << "📱 App foregrounded - resuming presence tracking";
        ++m_drainGeneration; // a drain still running must not close the returning session
        setupPresenceTracking();
        startPeriodicRefresh();
        if (!m_services.isConnectedAndJoined()) {
            m_services.connect();
            m_services.join(m_editableFlow, m_services.currentUserDisplayName());
        }
    }
}

void FlowEditorModel::handleOfflineChanged(bool offline)
{
    if (!isCollaborative(m_editableFlow))
        return;
    if (offline) {
        qCInfo(lcFlowEditor).noquote() << "🛰 collab: stable offline transition → disconnecting socket";
        m_services.flushPendingWrites();
        m_services.endSession(m_editableFlow.id);
    } else {
        qCInfo(lcFlowEditor).noquote() << "🛰 collab: stable online transition → reconnecting socket";
        m_services.connect();
        m_services.join(m_editableFlow, m_services.currentUserDisplayName());
    }
}

bool FlowEditorModel::aiDisclaimerAcknowledged() const
{
    return m_defaults.boolValue(QStringLiteral("quillstone.ai.disclaimer.acknowledged"), false);
}

void FlowEditorModel::acknowledgeAIDisclaimer()
{
    m_defaults.set(QStringLiteral("quillstone.ai.disclaimer.acknowledged"), true);
    showAIDisclaimer = false;
    emit changed();
}

void FlowEditorModel::setShowAIPanel(bool show)
{
    if (showAIPanel == show)
        return;
    showAIPanel = show;
    if (show && !aiDisclaimerAcknowledged())
        showAIDisclaimer = true;
    emit changed();
}

// MARK: Layout

void FlowEditorModel::reconcileResponsiveLayout(const FlowResponsiveLayout &layout)
{
    // The flags only say what changes; the workspace view moves the sidebar,
    // the panes and the panels to their new places.
    // Never inside a layout pass: the repair runs on the next turn.
    QPointer<FlowEditorModel> self(this);
    m_scheduler->post([self, layout] {
        if (!self)
            return;
        bool dirty = false;
        if (layout.shouldCollapseSidebar && !self->isSidebarCollapsed) {
            self->sidebarAutoCollapsedForSplit = self->isSplitView;
            self->setSidebarCollapsedProgrammatically(true);
            dirty = true;
        }
        if (self->isSplitView && !layout.splitSupported) {
            self->sidebarAutoCollapsedForSplit = false;
            self->setSplitView(false);
            dirty = true;
        }
        if (layout.shouldCloseAIForCommentsOverlay && self->showAIPanel) {
            self->showAIPanel = false;
            dirty = true;
        }
        if (dirty)
            emit self->changed();
    });
}

void FlowEditorModel::toggleSidebar()
{
    setSidebarCollapsed(!isSidebarCollapsed);
}

void FlowEditorModel::setSidebarCollapsed(bool collapsed)
{
    if (isSidebarCollapsed == collapsed)
        return;
    isSidebarCollapsed = collapsed;
    // A user toggle forgets the split's auto-collapse, so leaving split view
    // does not reopen a sidebar the user chose.
    if (!isProgrammaticSidebarChange)
        sidebarAutoCollapsedForSplit = false;
    emit changed();
}

void FlowEditorModel::setSidebarCollapsedProgrammatically(bool collapsed)
{
    // Marked as the layout's change, not the user's, until the next turn.
    isProgrammaticSidebarChange = true;
    setSidebarCollapsed(collapsed);
    QPointer<FlowEditorModel> self(this);
    m_scheduler->post([self] {
        if (self)
            self->isProgrammaticSidebarChange = false;
    });
}

void FlowEditorModel::setSplitView(bool on)
{
    if (isSplitView == on)
        return;
    isSplitView = on;
    m_defaults.set(QString::fromLatin1(FlowWorkspaceLayout::kSplitViewKey), on);
    if (on) {
        if (!isSidebarCollapsed) {
            sidebarAutoCollapsedForSplit = true;
            setSidebarCollapsedProgrammatically(true);
        }
    } else {
        if (sidebarAutoCollapsedForSplit && isSidebarCollapsed)
            setSidebarCollapsedProgrammatically(false);
        sidebarAutoCollapsedForSplit = false;
    }
    emit changed();
}

void FlowEditorModel::setSidebarWidth(double width, bool persist)
{
    sidebarWidth = FlowWorkspaceLayout::clampSidebarWidth(width);
    if (persist)
        m_defaults.set(QString::fromLatin1(FlowWorkspaceLayout::kSidebarWidthKey), sidebarWidth);
    emit changed();
}

} // namespace qs
