#include "ContentViewState.h"

#include "app/FlowOpenCoordinator.h"
#include "core/Constants.h"
#include "core/VeruRazaraz.h"
#include "dashboard/PersonalCalendarStore.h"
#include "dashboard/TeamCalendarStore.h"
#include "formats/DebateFormats.h"
#include "messages/MessagesNotifier.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "research/TabroomAccount.h"
#include "research/TabroomOpponentScout.h"
#include "team/TeamNotifier.h"

#include <QGuiApplication>
#include <QDebug>
#include <QPointer>

namespace qs {

namespace {
constexpr int kTemplateRows = 17;
constexpr double kJoinPollIntervalSeconds = 2.0;
} // namespace

RootFlowService RootFlowService::standard()
{
    RootFlowService service;
    service.fetchFlow = [](const SavedFlow &flow, FlowCompletion completion) {
        VeruRazaraz::shared().fetchFlow(flow, true, std::move(completion));
    };
    service.fetchFlowByID = [](const QUuid &id, const std::optional<QString> &owner, FlowCompletion completion) {
        VeruRazaraz::shared().fetchFlow(id, owner, true, std::move(completion));
    };
    service.importFlow = [](const QString &path) { return VeruRazaraz::shared().importFlow(path); };
    service.saveFlow = [](const SavedFlow &flow, SaveCompletion completion) {
        VeruRazaraz::shared().saveFlow(flow, std::nullopt, false, std::move(completion));
    };
    service.hydrate = [](const SavedFlow &flow, const QString &accountID,
                         std::function<void(Result<SavedFlow>)> completion) {
        VeruRazaraz::shared().hydrateFlowForContentAction(flow, accountID, std::move(completion));
    };
    service.fetchAllFlows = [](std::function<void(std::optional<QList<SavedFlow>>)> completion) {
        VeruRazaraz::shared().fetchAllFlows(
            false, [completion](std::optional<QList<SavedFlow>> flows, std::optional<QString>) { completion(flows); });
    };
    service.listenToFlowPoll = [](const QUuid &id, double interval, FlowCompletion onChange) {
        VeruRazaraz::shared().listenToFlowPoll(id, interval, std::move(onChange));
    };
    service.stopListening = [](const QUuid &id) { VeruRazaraz::shared().stopListening(id); };
    service.userIdFromKeychain = [] { return VeruRazaraz::shared().getUserIdFromKeychain(); };
    return service;
}

ContentViewState::ContentViewState(RootFlowService service, FlowOpenCoordinator &openCoordinator, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_open(openCoordinator)
{
    connect(&m_open, &FlowOpenCoordinator::pendingCollaborationURLChanged, this,
            &ContentViewState::handlePendingCollaborationURL);
    connect(&m_open, &FlowOpenCoordinator::pendingFileURLChanged, this, &ContentViewState::handlePendingFlowFile);
    connect(&m_open, &FlowOpenCoordinator::pendingDirectFlowRequestChanged, this,
            &ContentViewState::handlePendingDirectFlowRequest);
    setMessagesStore(MessagesStore::shared());
    m_accountServices = std::make_shared<RootAccountServices>();
}

void ContentViewState::setMessagesStore(MessagesStore &store)
{
    if (m_messages)
        disconnect(m_messages, nullptr, this, nullptr);
    m_messages = &store;
    connect(m_messages, &MessagesStore::flowInvitationsChanged, this, &ContentViewState::flowInvitationsChanged);
    flowInvitationsChanged();
}

ContentViewState::~ContentViewState()
{
    stopPoll();
}

void ContentViewState::setAuthState(const AuthState &state)
{
    const AuthState previous = std::exchange(m_auth, state);
    if (!state.isAuthenticated()) {
        leaveAuthenticated();
    } else if (!previous.isAuthenticated() || previous.userId != state.userId) {
        // Another account: nothing started for the previous one may land.
        ++m_accountGeneration;
        ++m_openGeneration;
        stopPoll();
        // The signed-in content appears: take up what was queued meanwhile.
        handleAllPendingRequests();
    }
    // Every value, repeated ones too, once the window has appeared.
    if (m_fontLoaded) {
        syncTeamNotifier();
        syncTabroomOpponentScout();
    }
    emit changed();
}

void ContentViewState::setOffline(bool offline)
{
    const bool changedValue = offline != m_offline;
    m_offline = offline;
    if (changedValue && m_fontLoaded)
        syncTabroomOpponentScout();
}

void ContentViewState::setAccountServices(std::shared_ptr<RootAccountServices> services)
{
    m_accountServices = std::move(services);
}

void ContentViewState::syncTeamNotifier()
{
    RootAccountServices &services = *m_accountServices;
    if (!m_auth.isAuthenticated()) {
        services.stopMessagesNotifier();
        services.deactivateMessages();
        services.stopTeamNotifier();
        services.switchTeamCalendar(std::nullopt);
        // Checking, or signed in again meanwhile: the calendar stays open.
        if (m_auth.isChecking() || m_auth.isAuthenticated())
            return;
        services.closePersonalCalendar();
        return;
    }
    const QString uid = m_auth.userId;
    services.switchMessages(uid);
    services.startMessagesNotifier();
    services.switchTeamCalendar(uid);
    services.reloadTeamCalendar();
    if (m_profile && m_profile->isCoach.value_or(false))
        services.stopTeamNotifier();
    else
        services.startTeamNotifier();
}

void ContentViewState::syncTabroomOpponentScout()
{
    RootAccountServices &services = *m_accountServices;
    if (!m_auth.isAuthenticated()) {
        services.resetScout();
        return;
    }
    const QString uid = m_auth.userId;
    services.activateScout(uid);
    const bool tabroomOff = m_profile && m_profile->tabroomEnabled == std::optional<bool>(false);
    if (services.windowActive() && !m_offline && services.tabroomConnected() && !tabroomOff)
        services.startScout(uid);
    else
        services.stopScout();
}

void ContentViewState::leaveAuthenticated()
{
    ++m_accountGeneration;
    ++m_openGeneration;
    stopPoll();
    m_selectedFlow.reset();
    m_isLoadingFlow = false;
    m_collaborationFlowId.reset();
    m_showCollaborationPrompt = false;
    m_sharedFlowOfflinePrompt.reset();
    m_flowOpenError.reset();
    m_flowFileOpenError.reset();
}

void ContentViewState::setProfile(const std::optional<UserProfile> &profile)
{
    const bool wasCoach = m_profile && m_profile->isCoach.value_or(false);
    const bool wasTabroomOff = m_profile && m_profile->tabroomEnabled == std::optional<bool>(false);
    m_profile = profile;
    const bool isCoach = m_profile && m_profile->isCoach.value_or(false);
    const bool isTabroomOff = m_profile && m_profile->tabroomEnabled == std::optional<bool>(false);
    if (m_fontLoaded && wasCoach != isCoach)
        syncTeamNotifier();
    if (m_fontLoaded && wasTabroomOff != isTabroomOff)
        syncTabroomOpponentScout();
    emit changed();
}

void ContentViewState::setCoachConsoleMode(bool on)
{
    m_coachConsoleMode = on;
    emit changed();
}

void ContentViewState::markAppeared()
{
    m_fontLoaded = true;
    handleAllPendingRequests();
    syncTeamNotifier();
    syncTabroomOpponentScout();
    emit changed();
}

// The shared services.
void RootAccountServices::stopMessagesNotifier()
{
    MessagesNotifier::shared().stop();
}

void RootAccountServices::deactivateMessages()
{
    MessagesStore::shared().deactivate(true, true);
}

void RootAccountServices::stopTeamNotifier()
{
    TeamNotifier::shared().stop();
}

void RootAccountServices::startTeamNotifier()
{
    TeamNotifier::shared().start();
}

void RootAccountServices::switchTeamCalendar(const std::optional<QString> &uid)
{
    TeamCalendarStore::shared().switchAccount(uid);
}

void RootAccountServices::reloadTeamCalendar()
{
    TeamCalendarStore::shared().reload();
}

void RootAccountServices::closePersonalCalendar()
{
    PersonalCalendarStore::shared().close();
}

void RootAccountServices::switchMessages(const QString &uid)
{
    MessagesStore::shared().switchAccount(uid);
}

void RootAccountServices::startMessagesNotifier()
{
    MessagesNotifier::shared().start();
}

void RootAccountServices::resetScout()
{
    TabroomOpponentScout::shared().resetForAccountChange();
}

void RootAccountServices::activateScout(const QString &uid)
{
    TabroomOpponentScout::shared().activateUser(uid);
}

void RootAccountServices::startScout(const QString &uid)
{
    TabroomOpponentScout::shared().start(uid);
}

void RootAccountServices::stopScout()
{
    TabroomOpponentScout::shared().stop();
}

bool RootAccountServices::tabroomConnected() const
{
    return TabroomAccount::shared().isConnected();
}

bool RootAccountServices::windowActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

RootScreen ContentViewState::screen() const
{
    return routeRootScreen({m_auth, m_profile, m_fontLoaded, m_isLoadingFlow, m_selectedFlow.has_value(),
                            m_coachConsoleMode});
}

ContentViewState::Fence ContentViewState::beginOpen()
{
    // A newer request replaces an older one, including a join poll.
    stopPoll();
    return {m_accountGeneration, ++m_openGeneration};
}

bool ContentViewState::isCurrent(const Fence &fence) const
{
    return fence.account == m_accountGeneration && fence.open == m_openGeneration && m_auth.isAuthenticated();
}

void ContentViewState::onMain(QPointer<ContentViewState> self, Fence fence, std::function<void()> work)
{
    // Static: a completion may arrive, on any thread, after the root view
    // is gone; `work` runs only while it lives and the fence holds.
    dispatch::toMain([self, fence, work = std::move(work)] {
        if (self && self->isCurrent(fence))
            work();
    });
}

void ContentViewState::stopPoll()
{
    if (const auto id = std::exchange(m_polledFlowID, std::nullopt))
        m_service.stopListening(*id);
}

QString ContentViewState::ownerID() const
{
    if (m_auth.isAuthenticated())
        return m_auth.userId;
    return m_service.userIdFromKeychain().value_or(QStringLiteral("unknown"));
}

QString ContentViewState::ownerDisplayName() const
{
    if (m_profile && m_profile->displayName)
        return *m_profile->displayName;
    return QStringLiteral("User");
}

void ContentViewState::loadFlowFromBackend(const SavedFlow &flow)
{
    if (m_offline && isCollaborative(flow)) {
        m_sharedFlowOfflinePrompt = flow;
        emit changed();
        return;
    }
    const Fence fence = beginOpen();
    m_isLoadingFlow = true;
    emit changed();
    m_service.fetchFlow(flow, [this, self = QPointer(this), fence](std::optional<SavedFlow> fetched, std::optional<QString> error) {
        onMain(self, fence, [this, fetched, error] {
            m_isLoadingFlow = false;
            if (fetched) {
                qInfo().noquote() << "✅ Fresh flow loaded from backend";
                qInfo().noquote() << "📊 Ziri has" << fetched->flowData.size() << "rows";
                m_selectedFlow = fetched;
            } else {
                qWarning().noquote() << "⚠️ Failed to fetch fresh flow:" << error.value_or(QStringLiteral("Unknown error"));
                m_flowOpenError = error.value_or(QStringLiteral("The flow couldn't be opened."));
            }
            emit changed();
        });
    });
}

void ContentViewState::handlePendingDirectFlowRequest()
{
    if (!m_auth.isAuthenticated())
        return;
    const auto request = m_open.takePendingDirectFlowRequest();
    if (!request)
        return;
    const Fence fence = beginOpen();
    m_isLoadingFlow = true;
    emit changed();
    m_service.fetchFlowByID(request->flowID, request->ownerID,
                            [this, self = QPointer(this), fence](std::optional<SavedFlow> fetched, std::optional<QString> error) {
                                onMain(self, fence, [this, fetched, error] {
                                    m_isLoadingFlow = false;
                                    if (fetched)
                                        m_selectedFlow = fetched;
                                    else
                                        m_flowOpenError =
                                            error.value_or(QStringLiteral("The submitted flow couldn't be opened."));
                                    emit changed();
                                });
                            });
}

void ContentViewState::handlePendingCollaborationURL()
{
    if (!m_auth.isAuthenticated())
        return;
    const auto url = m_open.takePendingCollaborationURL();
    if (!url)
        return;
    // Consumed from here on, even when rejected.
    if (url->scheme() != QLatin1String("ridororazu") || url->host() != QLatin1String("collaborate"))
        return;
    const QString last = url->path().section(QLatin1Char('/'), -1);
    const QUuid id = QUuid::fromString(last);
    if (id.isNull())
        return;
    m_collaborationFlowId = id;
    m_showCollaborationPrompt = true;
    emit changed();
}

SavedFlow ContentViewState::importedCopyOf(const SavedFlow &imported) const
{
    SavedFlow flow = imported;
    flow.id = QUuid::createUuid();
    flow.owner = ownerID();
    flow.ownerDisplayName = ownerDisplayName();
    flow.isShared = false;
    flow.sharedWith.reset();
    flow.ownerId.reset();
    flow.flowPath.reset();
    // A private copy carries no live-sharing access and no server identity:
    // kept, they would make it look shared or tie it to another flow's
    // revisions.
    flow.accessType.reset();
    flow.rev.reset();
    flow.generationId.reset();
    flow.collaborators.reset();
    flow.lastModified = QDateTime::currentDateTimeUtc();
    return flow;
}

void ContentViewState::handlePendingFlowFile()
{
    if (!m_auth.isAuthenticated())
        return;
    const auto url = m_open.takePendingFileURL();
    if (!url)
        return;
    const Result<SavedFlow> imported = m_service.importFlow(url->toLocalFile());
    if (!imported) {
        const QString description = imported.error().description;
        qWarning().noquote() << "❌ Failed to open .flow file:" << description;
        m_flowFileOpenError = description;
        emit changed();
        return;
    }
    const Fence fence = beginOpen();
    const SavedFlow flow = importedCopyOf(*imported);
    m_service.saveFlow(flow, [this, self = QPointer(this), fence, flow](bool success, std::optional<QString> error) {
        onMain(self, fence, [this, flow, success, error] {
            if (!success)
                qWarning().noquote() << "⚠️ Opened .flow but backend save failed:" << error.value_or(QStringLiteral("unknown"));
            m_selectedFlow = flow;
            NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(flow));
            emit changed();
        });
    });
}

void ContentViewState::handleAllPendingRequests()
{
    handlePendingCollaborationURL();
    handlePendingFlowFile();
    handlePendingDirectFlowRequest();
}

QString ContentViewState::templateFormat(const QString &key)
{
    if (key == QLatin1String("ld"))
        return QStringLiteral("Lincoln-Douglas");
    if (key == QLatin1String("pf"))
        return QStringLiteral("Public Forum");
    return QStringLiteral("Policy");
}

SavedFlow ContentViewState::templateFlow(const QString &key) const
{
    SavedFlow flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Untitled Ziri");
    flow.format = CanonicalFlowFormat(templateFormat(key));
    const QString side = QStringLiteral("Affirmative");
    const auto columns = builtInFlowSegments(flow.format.wrappedValue(), side, std::nullopt).size();
    flow.flowData = FlowGrid(kTemplateRows, QStringList(columns, QString()));
    flow.dateCreated = QDateTime::currentDateTimeUtc();
    flow.lastModified = flow.dateCreated;
    flow.owner = ownerID();
    flow.ownerDisplayName = ownerDisplayName();
    flow.status = QStringLiteral("Draft");
    flow.side = side;
    return flow;
}

void ContentViewState::createFlowFromTemplate(const QString &key)
{
    beginOpen();
    m_selectedFlow = templateFlow(key);
    emit changed();
}

SavedFlow ContentViewState::localCopyOf(const SavedFlow &source) const
{
    SavedFlow copy;
    copy.id = QUuid::createUuid();
    copy.name = source.name + QStringLiteral(" (Local Copy)");
    copy.format = CanonicalFlowFormat(source.format.wrappedValue());
    copy.customSegments = source.customSegments;
    copy.flowData = source.flowData;
    copy.dateCreated = QDateTime::currentDateTimeUtc();
    copy.lastModified = copy.dateCreated;
    copy.owner = ownerID();
    copy.ownerDisplayName = ownerDisplayName();
    copy.status = QStringLiteral("Draft");
    copy.side = source.side;
    copy.startsFirst = source.startsFirst;
    copy.speechDocContent = source.speechDocContent;
    return copy;
}

void ContentViewState::duplicateSharedFlowAsLocal(const SavedFlow &flow)
{
    const Fence fence = beginOpen();
    m_service.hydrate(flow, m_auth.userId, [this, self = QPointer(this), fence](Result<SavedFlow> result) {
        // A result from before an account change is dropped by the fence.
        onMain(self, fence, [this, fence, result] {
            if (result) {
                duplicateHydratedSharedFlowAsLocal(*result, fence);
                return;
            }
            m_flowOpenError = result.error().description;
            emit changed();
        });
    });
}

void ContentViewState::duplicateHydratedSharedFlowAsLocal(const SavedFlow &flow, Fence fence)
{
    if (flow.contentOmitted) {
        m_flowOpenError = QStringLiteral("The full flow content is not available offline.");
        emit changed();
        return;
    }
    const SavedFlow copy = localCopyOf(flow);
    m_service.saveFlow(copy, [this, self = QPointer(this), fence, copy](bool success, std::optional<QString> error) {
        onMain(self, fence, [this, copy, success, error] {
            if (success) {
                m_selectedFlow = copy;
            } else {
                const QString text = error.value_or(QStringLiteral("unknown"));
                qWarning().noquote() << "❌ Failed to duplicate shared flow locally:" << text;
                // The user asked for a copy; a silent failure would look like nothing happened.
                m_flowOpenError = error.value_or(QStringLiteral("The private copy couldn't be saved."));
            }
            emit changed();
        });
    });
}

void ContentViewState::closeFlow(const SavedFlow &flow)
{
    m_selectedFlow.reset();
    NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(flow));
    emit changed();
}

void ContentViewState::cancelSharedFlowOfflinePrompt()
{
    m_sharedFlowOfflinePrompt.reset();
    emit changed();
}

void ContentViewState::duplicateFromOfflinePrompt()
{
    const auto flow = m_sharedFlowOfflinePrompt;
    if (flow)
        duplicateSharedFlowAsLocal(*flow);
    m_sharedFlowOfflinePrompt.reset();
    emit changed();
}

void ContentViewState::cancelCollaborationPrompt()
{
    m_showCollaborationPrompt = false;
    emit changed();
}

void ContentViewState::joinCollaboration()
{
    const auto id = m_collaborationFlowId;
    m_showCollaborationPrompt = false;
    emit changed();
    if (!id)
        return;
    const Fence fence = beginOpen();
    const QUuid flowID = *id;
    m_service.fetchAllFlows([this, self = QPointer(this), fence, flowID](std::optional<QList<SavedFlow>> flows) {
        onMain(self, fence, [this, self, fence, flowID, flows] {
            if (flows) {
                for (const SavedFlow &flow : *flows) {
                    if (flow.id == flowID) {
                        loadFlowFromBackend(flow);
                        return;
                    }
                }
            }
            m_polledFlowID = flowID;
            m_service.listenToFlowPoll(
                flowID, kJoinPollIntervalSeconds,
                [self, fence, flowID](std::optional<SavedFlow> flow, std::optional<QString> error) {
                    dispatch::toMain([self, fence, flowID, flow, error] {
                        if (!self)
                            return;
                        // A poll that outlived its account or request stops here.
                        if (!self->isCurrent(fence)) {
                            self->m_service.stopListening(flowID);
                            return;
                        }
                        self->handlePollResult(flowID, flow, error);
                    });
                });
        });
    });
}

void ContentViewState::handlePollResult(const QUuid &flowID, const std::optional<SavedFlow> &flow,
                                        const std::optional<QString> &error)
{
    if (flow) {
        m_selectedFlow = flow;
        stopPoll();
        m_service.stopListening(flowID);
        emit changed();
        return;
    }
    if (!error)
        return;
    const QString lowered = error->toLower();
    if (lowered.contains(QLatin1String("timed out")) || lowered.contains(QLatin1String("session expired"))
        || lowered.contains(QLatin1String("no longer have access"))) {
        m_flowOpenError = *error;
        stopPoll();
        m_service.stopListening(flowID);
        emit changed();
    }
}

void ContentViewState::dismissFlowFileOpenError()
{
    m_flowFileOpenError.reset();
    emit changed();
}

void ContentViewState::dismissFlowOpenError()
{
    m_flowOpenError.reset();
    emit changed();
}

std::optional<FlowChatInvitation> ContentViewState::pendingFlowInvitation() const
{
    if (!m_messages)
        return std::nullopt;
    for (const FlowChatInvitation &invitation : m_messages->flowInvitations()) {
        if (!m_dismissedInvitationIDs.contains(invitation.id))
            return invitation;
    }
    return std::nullopt;
}

void ContentViewState::flowInvitationsChanged()
{
    // The set never outgrows the list: an invitation that leaves and comes
    // back is offered again.
    QSet<QString> listed;
    if (m_messages) {
        for (const FlowChatInvitation &invitation : m_messages->flowInvitations())
            listed.insert(invitation.id);
    }
    m_dismissedInvitationIDs.intersect(listed);
    emit changed();
}

void ContentViewState::closeFlowInvitationAlert()
{
    if (const auto pending = pendingFlowInvitation()) {
        m_dismissedInvitationIDs.insert(pending->id);
        emit changed();
    }
}

void ContentViewState::declineFlowInvitation()
{
    const auto pending = pendingFlowInvitation();
    if (!pending || !m_messages)
        return;
    // The answer is not looked at: the invitation stays closed here.
    m_messages->respondToFlowInvitation(*pending, false);
}

void ContentViewState::acceptFlowInvitation()
{
    const auto pending = pendingFlowInvitation();
    if (!pending || !m_messages)
        return;
    [](QPointer<MessagesStore> store, FlowChatInvitation invitation) -> QCoro::Task<void> {
        auto answering = store->respondToFlowInvitation(invitation, true);
        const std::optional<MessageConversation> conversation = co_await answering;
        if (conversation)
            NotificationCenter::defaultCenter().post(Notifications::flowsDidChange);
    }(m_messages, *pending);
}

} // namespace qs
