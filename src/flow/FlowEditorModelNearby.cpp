#include "flow/FlowEditorModel.h"

#include "core/JsonDecoding.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "platform/Dispatch.h"

#include <QPointer>

// The editor's side of a nearby session: hosting, the guest's durable
// preparation and safety copy, the peer's documents and cell edits, and
// the end of the session.
namespace qs {

namespace {

constexpr double kNearbyFinishTimeout = 4.0;

const QString kSafetyCopyFailed = QStringLiteral(
    "Quillstone couldn’t create the required local safety copy. Check free disk space, then try again.");

const QString kNearbyCopySuffix = QStringLiteral(" — Nearby Copy");
constexpr qsizetype kNearbyCopyNameLimit = 500;

NearbyFlowSessionManager &nearby()
{
    return NearbyFlowSessionManager::shared();
}

bool looksLikeEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return email.size() <= 254 && at > 0 && email.indexOf(QLatin1Char('.'), at) > at + 1
        && !email.endsWith(QLatin1Char('.')) && !email.contains(QLatin1Char(' '));
}

} // namespace

bool FlowEditorModel::ownsNearbySession() const
{
    return nearby().isOwned(activeFlowSessionToken, m_editableFlow.id);
}

std::optional<SavedFlow> FlowEditorModel::captureSoloFlowForApplicationTermination()
{
    flushPendingFlowEditorState();
    if (ownsNearbySession() && nearby().isGuestSession())
        return m_nearbyGuestOriginalFlow;
    if (m_isNearbyGuestTeardown)
        return m_nearbyGuestOriginalFlow;
    return m_nearbyGuestOriginalFlow ? m_nearbyGuestOriginalFlow : std::optional<SavedFlow>(m_editableFlow);
}

std::optional<NearbyApplicationTerminationPlan> FlowEditorModel::captureNearbyApplicationTerminationPlan()
{
    if (!ownsNearbySession() || !nearby().role())
        return std::nullopt;
    flushPendingFlowEditorState();
    NearbyApplicationTerminationPlan plan;
    plan.ownerToken = activeFlowSessionToken;
    plan.localFlowID = m_editableFlow.id;
    if (nearby().isGuestSession()) {
        if (!m_nearbyGuestOriginalFlow)
            return std::nullopt;
        plan.role = NearbyFlowRole::Guest;
        plan.guestSnapshot =
            NearbyApplicationTerminationPlan::GuestSnapshot{*m_nearbyGuestOriginalFlow, m_structuralEditEpoch != 0};
        return plan;
    }
    plan.role = NearbyFlowRole::Host;
    plan.hostSnapshot = NearbyApplicationTerminationPlan::HostSnapshot{m_editableFlow, m_structuralEditEpoch != 0,
                                                                       NearbyFlowDocument(m_editableFlow)};
    return plan;
}

void FlowEditorModel::installNearbyCallbacksIfOwned()
{
    if (!ownsNearbySession())
        return;
    QPointer<FlowEditorModel> self(this);
    nearby().onRemoteDocument = [self](const NearbyFlowDocument &document) {
        if (self)
            self->applyNearbyDocument(document);
    };
    nearby().onRemoteDelta = [self](const NearbyCellDelta &delta) {
        if (self)
            self->applyNearbyDelta(delta);
    };
}

void FlowEditorModel::applyNearbyDocument(const NearbyFlowDocument &document)
{
    // Only a guest whose own flow is safely held shows the host's document.
    if (!ownsNearbySession() || !nearby().isGuestSession() || !m_nearbyGuestOriginalFlow)
        return;
    m_isApplyingRemoteUpdate = true;
    SavedFlow &flow = m_editableFlow;
    flow.name = document.name;
    flow.format = QString(document.format); // canonical on assignment
    flow.customSegments = document.customSegments;
    flow.flowData = document.flowData;
    flow.status = document.status;
    flow.side = document.side;
    flow.startsFirst = document.startsFirst;
    flow.speechDocContent = document.speechDocContent;
    m_hasUnsavedChanges = false;
    m_saveStatus = SaveStatus::Nearby;
    emit changed();
    lowerRemoteUpdateFlagNextTurn();
}

void FlowEditorModel::applyNearbyDelta(const NearbyCellDelta &delta)
{
    if (nearby().phase() != NearbyFlowPhase::Connected || !ownsNearbySession())
        return;
    flushPendingFlowEditorState();
    // The session's accepted document is the truth for the cell; the
    // delta only says which cell changed.
    const std::optional<NearbyFlowDocument> visible = nearby().visibleDocument();
    if (!visible || delta.row < 0 || delta.row >= visible->flowData.size() || delta.col < 0
        || delta.col >= visible->flowData[delta.row].size())
        return;
    m_isApplyingRemoteUpdate = true;
    applyRemoteDelta({delta.row, delta.col, visible->flowData[delta.row][delta.col]});
    if (nearby().role() == NearbyFlowRole::Host && nearby().phase() == NearbyFlowPhase::Connected) {
        m_hasUnsavedChanges = true;
        m_saveStatus = SaveStatus::Unsaved;
    }
    emit changed();
    lowerRemoteUpdateFlagNextTurn();
}

void FlowEditorModel::saveNearbyGuestCopy()
{
    const std::optional<QString> userID = m_services.signedInUserID ? m_services.signedInUserID() : std::nullopt;
    if (!userID || userID->isEmpty())
        return;
    flushPendingFlowEditorState();
    const std::optional<QString> account = m_services.visibleAccountID ? m_services.visibleAccountID() : std::nullopt;
    const std::optional<NearbyFlowDocument> visible = nearby().visibleDocument();
    if (!ownsNearbySession() || !visible) {
        nearbyCopyResult = QStringLiteral("That nearby Ziri belongs to another Quillstone window. Save the copy "
                                          "from the window that joined the offline session.");
        emit alertChanged();
        return;
    }
    SavedFlow copy;
    copy.name = visible->name;
    copy.format = QString(visible->format);
    copy.customSegments = visible->customSegments;
    copy.flowData = visible->flowData;
    copy.status = visible->status;
    copy.side = visible->side;
    copy.startsFirst = visible->startsFirst;
    copy.speechDocContent = visible->speechDocContent;
    copy.owner = *userID;
    copy.ownerId = *userID;
    if (!copy.name.contains(QStringLiteral("Nearby Copy"), Qt::CaseInsensitive))
        copy.name = decoding::prefixCharacters(copy.name + kNearbyCopySuffix, kNearbyCopyNameLimit);
    QPointer<FlowEditorModel> self(this);
    const QString name = copy.name;
    m_services.saveFlow(copy, account, false, [self, name](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, name, ok, message] {
            if (!self)
                return;
            self->nearbyCopyResult = ok ? QStringLiteral("Saved “%1” to My Flows.").arg(name)
                                        : message.value_or(QStringLiteral("The nearby copy could not be saved."));
            emit self->alertChanged();
        });
    });
}

void FlowEditorModel::sendNearbyHostSnapshot()
{
    if (!(ownsNearbySession() && nearby().role() == NearbyFlowRole::Host) || m_isApplyingRemoteUpdate)
        return;
    QPointer<FlowEditorModel> self(this);
    m_scheduler->post([self] {
        if (!self || !self->ownsNearbySession() || nearby().role() != NearbyFlowRole::Host
            || self->m_isApplyingRemoteUpdate)
            return;
        self->flushPendingFlowEditorState();
        nearby().sendHostDocument(NearbyFlowDocument(self->m_editableFlow), self->activeFlowSessionToken,
                                  self->m_editableFlow.id);
    });
}

void FlowEditorModel::startNearbyOfflineSharing(const QString &code)
{
    auto fail = [this](const QString &message) {
        nearbyStartError = message;
        emit alertChanged();
    };
    if (isCollaborative(m_editableFlow)) {
        fail(QStringLiteral("Offline RovozErad works with private local Flows. This one is a live collaboration — "
                            "use Online sharing instead."));
        return;
    }
    const std::optional<QString> email = m_services.currentUserEmail();
    if (!email || email->trimmed().isEmpty()) {
        fail(QStringLiteral("Sign in to Quillstone once on this device before sharing offline. Your account email "
                            "is what identifies you to the other device."));
        return;
    }
    showAIPanel = false;
    aiSelectionQuery.reset();
    ++m_flowFetchGeneration;
    flushPendingFlowEditorState();
    saveCurrentFlow();
    const QString name = m_services.currentUserDisplayName();
    const NearbyFlowDocument document(m_editableFlow);
    auto failWithManagerError = [&] {
        fail(nearby().error().value_or(QStringLiteral("Nearby is already active in another Quillstone window.")));
    };
    if (!nearby().canStartSession(activeFlowSessionToken)) {
        failWithManagerError();
        return;
    }
    const QString normalizedEmail = email->trimmed().toLower();
    if (!looksLikeEmail(normalizedEmail)) {
        nearby().presentStartFailure(QStringLiteral("Enter a valid Quillstone account email."));
        failWithManagerError();
        return;
    }
    const QString normalizedCode = code.trimmed().toUpper();
    if (normalizedCode.isEmpty()) {
        nearby().presentStartFailure(QStringLiteral("Enter the complete DAZE-RIROZER share code."));
        failWithManagerError();
        return;
    }
    if (!nearby().prepareOwnedSession(activeFlowSessionToken, m_editableFlow.id)) {
        nearby().presentStartFailure(
            QStringLiteral("Another nearby Ziri or document session is already active in Quillstone."));
        failWithManagerError();
        return;
    }
    nearby().configureSession(NearbyFlowRole::Host, normalizedEmail, name, normalizedCode);
    nearby().sendHostDocument(document, activeFlowSessionToken, m_editableFlow.id);
    installNearbyCallbacksIfOwned();
    emit changed();
}

void FlowEditorModel::beginNearbyGuestSession(const QString &code)
{
    if (m_nearbyGuestPreparationID)
        return;
    if (isCollaborative(m_editableFlow)) {
        nearbyStartError = QStringLiteral("Offline RovozErad works with private local Flows. This one is a live "
                                          "collaboration — use Online sharing instead.");
        emit alertChanged();
        return;
    }
    const std::optional<QString> email = m_services.currentUserEmail();
    if (!email || email->trimmed().isEmpty()) {
        nearbyStartError = QStringLiteral("Sign in to Quillstone once on this device before sharing offline. Your "
                                          "account email is what identifies you to the other device.");
        emit alertChanged();
        return;
    }
    showAIPanel = false;
    ++m_flowFetchGeneration;
    m_isNearbyGuestTeardown = false;
    flushPendingFlowEditorState();
    const QUuid preparation = QUuid::createUuid();
    m_nearbyGuestPreparationID = preparation;
    // No autosave may write the host's content over the guest's own flow.
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    m_autoSaveTimer.reset();
    emit changed();
    prepareGuestJoin(preparation, code, *email);
}

QCoro::Task<void> FlowEditorModel::prepareGuestJoin(QUuid preparationID, QString code, QString email)
{
    QPointer<FlowEditorModel> self(this);
    const QUuid flowID = m_editableFlow.id;
    auto capturing = SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(flowID);
    const SpeechDraftCaptureOutcome outcome = co_await capturing;
    if (!self)
        co_return;
    if (m_nearbyGuestPreparationID != preparationID) {
        // Abandoned (cancelled, or the editor left): the preparation stopped
        // autosave, so an editor still on screen gets it back.
        if (!m_isFlowViewDisappearing && canAutosave() && !m_autoSaveTimer)
            startAutoSave();
        co_return;
    }
    if (outcome == SpeechDraftCaptureOutcome::Failed) {
        // The speech draft is not on disk: the host's document must not
        // replace it yet.
        m_nearbyGuestPreparationID.reset();
        if (canAutosave())
            startAutoSave();
        nearbyStartError = kSafetyCopyFailed;
        emit alertChanged();
        emit changed();
        co_return;
    }
    flushPendingFlowEditorState();
    persistGuestOriginalBeforeJoining(m_editableFlow, preparationID, code, email,
                                      m_services.currentUserDisplayName(), localAccountIDAtOpen,
                                      m_structuralEditEpoch != 0);
}

void FlowEditorModel::persistGuestOriginalBeforeJoining(const SavedFlow &flow, const QUuid &preparationID,
                                                        const QString &code, const QString &email,
                                                        const QString &name, const std::optional<QString> &accountID,
                                                        bool structuralEdit)
{
    QPointer<FlowEditorModel> self(this);
    auto written = [self, flow, preparationID, code, email, name, accountID, structuralEdit](bool ok) {
        if (!self)
            return;
        if (self->m_nearbyGuestPreparationID != preparationID) {
            // Cancelled meanwhile; the cancel gave autosave back.
            if (!self->m_isFlowViewDisappearing && self->canAutosave() && !self->m_autoSaveTimer)
                self->startAutoSave();
            return;
        }
        const bool sameAccount = accountID == self->localAccountIDAtOpen
            && (!accountID || !self->m_services.isActiveUser || self->m_services.isActiveUser(*accountID));
        if (!sameAccount || self->m_editableFlow.id != flow.id) {
            // The account or the flow moved on: no session starts, and the
            // editor still saves its own flow.
            self->abandonGuestPreparation();
            return;
        }
        if (!ok) {
            self->m_nearbyGuestPreparationID.reset();
            self->nearbyStartError = kSafetyCopyFailed;
            if (!isCollaborative(self->m_editableFlow) && !self->m_isFlowViewDisappearing)
                self->startAutoSave();
            emit self->alertChanged();
            emit self->changed();
            return;
        }
        self->flushPendingFlowEditorState();
        if (NearbyFlowDocument(self->m_editableFlow) != NearbyFlowDocument(flow)) {
            // Edited while the write ran: the held copy must be what is on disk.
            self->persistGuestOriginalBeforeJoining(self->m_editableFlow, preparationID, code, email, name,
                                                    accountID, structuralEdit || self->m_structuralEditEpoch != 0);
            return;
        }
        self->m_nearbyGuestOriginalFlow = flow;
        self->m_nearbyGuestPreparationID.reset();
        self->startDurablyPreparedNearbyGuest(code, email, name);
    };
    auto onMain = [self, written](bool ok) { dispatch::toMain(self.data(), [written, ok] { written(ok); }); };
    if (m_services.saveFlowLocally)
        m_services.saveFlowLocally(flow, accountID, structuralEdit, onMain);
    else
        m_services.saveFlow(flow, accountID, structuralEdit,
                            [onMain](bool ok, std::optional<QString>) { onMain(ok); });
}

void FlowEditorModel::startDurablyPreparedNearbyGuest(const QString &code, const QString &email, const QString &name)
{
    auto &manager = nearby();
    auto fail = [&](const std::optional<QString> &reason) {
        if (reason)
            manager.presentStartFailure(*reason);
        nearbyStartError =
            manager.error().value_or(QStringLiteral("Nearby is already active in another Quillstone window."));
        restoreNearbyGuestFlowIfNeeded();
        emit alertChanged();
        emit changed();
    };
    if (!manager.canStartSession(activeFlowSessionToken))
        return fail(std::nullopt);
    const QString normalizedEmail = email.trimmed().toLower();
    if (!looksLikeEmail(normalizedEmail))
        return fail(QStringLiteral("Enter a valid Quillstone account email."));
    const QString normalizedCode = code.trimmed().toUpper();
    if (normalizedCode.isEmpty())
        return fail(QStringLiteral("Enter the complete DAZE-RIROZER share code."));
    if (const std::optional<QString> invalid = NearbyFlowSessionManager::validateName(name))
        return fail(invalid);
    if (!manager.prepareOwnedSession(activeFlowSessionToken, m_editableFlow.id))
        return fail(QStringLiteral("Another nearby Ziri or document session is already active in Quillstone."));
    manager.configureSession(NearbyFlowRole::Guest, normalizedEmail, name, normalizedCode);
    installNearbyCallbacksIfOwned();
    m_saveStatus = SaveStatus::Nearby;
    emit changed();
}

void FlowEditorModel::abandonGuestPreparation()
{
    m_nearbyGuestPreparationID.reset();
    if (canAutosave() && !m_isFlowViewDisappearing)
        startAutoSave();
    emit changed();
}

bool FlowEditorModel::finishNearbySession()
{
    flushPendingFlowEditorState();
    QPointer<FlowEditorModel> self(this);
    const bool connected = nearby().phase() == NearbyFlowPhase::Connected;
    if (nearby().isGuestSession() && connected) {
        m_isNearbyGuestTeardown = true;
        nearby().finishGuestSession(activeFlowSessionToken, m_editableFlow.id, kNearbyFinishTimeout, [self] {
            if (self)
                self->restoreNearbyGuestFlowIfNeeded();
        });
        return false;
    }
    if (nearby().role() == NearbyFlowRole::Host && connected) {
        nearby().finishHostSession(NearbyFlowDocument(m_editableFlow), activeFlowSessionToken, m_editableFlow.id,
                                   kNearbyFinishTimeout, nullptr);
        return false;
    }
    if (ownsNearbySession())
        nearby().forceStop();
    restoreNearbyGuestFlowIfNeeded();
    return true;
}

void FlowEditorModel::disconnectNearbyFromPanel()
{
    if (!ownsNearbySession()) {
        showCommentsPanel = false;
        // Cancelling a join still being prepared gives autosave back.
        if (m_nearbyGuestPreparationID)
            abandonGuestPreparation();
        emit changed();
        return;
    }
    if (nearby().isFinishing())
        return;
    ++m_flowFetchGeneration;
    if (!finishNearbySession())
        return;
    if (canAutosave() && !m_autoSaveTimer && !m_isFlowViewDisappearing)
        startAutoSave();
    emit changed();
}

void FlowEditorModel::finishOwnedNearbySessionForDisappear()
{
    if (!ownsNearbySession() || nearby().isFinishing())
        return;
    if (nearby().phase() != NearbyFlowPhase::Connected) {
        if (ownsNearbySession())
            nearby().forceStop();
        return;
    }
    if (!nearby().role())
        return;
    if (nearby().isGuestSession())
        nearby().finishGuestSession(activeFlowSessionToken, m_editableFlow.id, kNearbyFinishTimeout, [] {});
    else
        nearby().finishHostSession(NearbyFlowDocument(m_editableFlow), activeFlowSessionToken, m_editableFlow.id,
                                   kNearbyFinishTimeout, nullptr);
}

void FlowEditorModel::restoreNearbyGuestFlowIfNeeded()
{
    if (!m_nearbyGuestOriginalFlow)
        return;
    m_isNearbyGuestTeardown = true;
    flushPendingFlowEditorState();
    m_isApplyingRemoteUpdate = true;
    m_editableFlow = *m_nearbyGuestOriginalFlow;
    m_nearbyGuestOriginalFlow.reset();
    // The epoch is kept (same flow id): a save marked structural needlessly
    // is harmless, one left unmarked could lose rows in a merge.
    m_hasUnsavedChanges = m_services.isFlowPendingSync && m_services.isFlowPendingSync(m_editableFlow.id);
    m_saveStatus = m_hasUnsavedChanges ? SaveStatus::Unsaved : SaveStatus::Saved;
    emit changed();
    QPointer<FlowEditorModel> self(this);
    m_scheduler->post([self] {
        if (!self)
            return;
        self->m_isApplyingRemoteUpdate = false;
        self->m_isNearbyGuestTeardown = false;
        if (!isCollaborative(self->m_editableFlow) && !self->m_isFlowViewDisappearing)
            self->startAutoSave();
        emit self->changed();
    });
}

} // namespace qs
