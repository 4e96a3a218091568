#pragma once

#include "app/RootRouting.h"
#include "core/AuthState.h"
#include "core/SavedFlow.h"
#include "core/UserProfile.h"
#include "messages/MessagesStore.h"
#include "platform/Result.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

class FlowOpenCoordinator;

// The account services the root view keeps in step with the session: the
// messages store and notifier, the team notifier and calendars, and the
// opponent scout. standard() reaches the shared instances; tests record.
class RootAccountServices {
public:
    virtual ~RootAccountServices() = default;
    virtual void stopMessagesNotifier();
    virtual void deactivateMessages();
    virtual void stopTeamNotifier();
    virtual void startTeamNotifier();
    virtual void switchTeamCalendar(const std::optional<QString> &uid);
    virtual void reloadTeamCalendar();
    virtual void closePersonalCalendar();
    virtual void switchMessages(const QString &uid);
    virtual void startMessagesNotifier();
    virtual void resetScout();
    virtual void activateScout(const QString &uid);
    virtual void startScout(const QString &uid);
    virtual void stopScout();
    virtual bool tabroomConnected() const;
    virtual bool windowActive() const;
};

// What the root view asks of the flow service. standard() is the shared
// backend client; completions may arrive on any thread.
struct RootFlowService {
    using FlowCompletion = std::function<void(std::optional<SavedFlow>, std::optional<QString>)>;
    using SaveCompletion = std::function<void(bool, std::optional<QString>)>;

    std::function<void(const SavedFlow &, FlowCompletion)> fetchFlow;
    std::function<void(const QUuid &, const std::optional<QString> &, FlowCompletion)> fetchFlowByID;
    std::function<Result<SavedFlow>(const QString &path)> importFlow;
    std::function<void(const SavedFlow &, SaveCompletion)> saveFlow;
    std::function<void(const SavedFlow &, const QString &accountID, std::function<void(Result<SavedFlow>)>)> hydrate;
    std::function<void(std::function<void(std::optional<QList<SavedFlow>>)>)> fetchAllFlows;
    std::function<void(const QUuid &, double interval, FlowCompletion)> listenToFlowPoll;
    std::function<void(const QUuid &)> stopListening;
    std::function<std::optional<QString>()> userIdFromKeychain;

    static RootFlowService standard();
};

// The root view's state and its flow actions: which flow is open or being
// loaded, the prompts it raises, and the open requests it takes up. Every
// asynchronous result is fenced: it is dropped when the account changed
// since it started (sign-out, another sign-in) or when a newer open request
// replaced it. Main thread only.
class ContentViewState : public QObject {
    Q_OBJECT
public:
    explicit ContentViewState(RootFlowService service, FlowOpenCoordinator &openCoordinator,
                              QObject *parent = nullptr);
    ~ContentViewState() override;

    // Inputs.
    void setAuthState(const AuthState &state);
    void setProfile(const std::optional<UserProfile> &profile);
    void setOffline(bool offline);
    void setAccountServices(std::shared_ptr<RootAccountServices> services);
    // Messages, team notifier and calendars follow the session.
    void syncTeamNotifier();
    // The scout runs only for a signed-in user, in an active window, online,
    // with Tabroom connected and not turned off by the profile.
    void syncTabroomOpponentScout();
    void setCoachConsoleMode(bool on);
    void markAppeared();
    // Where pending flow-chat invitations come from; the shared store unless
    // a test hands in its own.
    void setMessagesStore(MessagesStore &store);

    RootScreen screen() const;
    AuthState authState() const { return m_auth; }
    const std::optional<UserProfile> &profile() const { return m_profile; }

    // State read by the screens and prompts.
    const std::optional<SavedFlow> &selectedFlow() const { return m_selectedFlow; }
    bool isLoadingFlow() const { return m_isLoadingFlow; }
    std::optional<QUuid> collaborationFlowId() const { return m_collaborationFlowId; }
    bool showCollaborationPrompt() const { return m_showCollaborationPrompt; }
    const std::optional<SavedFlow> &sharedFlowOfflinePrompt() const { return m_sharedFlowOfflinePrompt; }
    std::optional<QString> flowFileOpenError() const { return m_flowFileOpenError; }
    std::optional<QString> flowOpenError() const { return m_flowOpenError; }
    bool fontLoaded() const { return m_fontLoaded; }
    std::optional<QUuid> polledFlowID() const { return m_polledFlowID; }
    // The first invitation not yet closed by the user.
    std::optional<FlowChatInvitation> pendingFlowInvitation() const;
    const QSet<QString> &dismissedInvitationIDs() const { return m_dismissedInvitationIDs; }

    // Flow actions.
    void loadFlowFromBackend(const SavedFlow &flow);
    void duplicateSharedFlowAsLocal(const SavedFlow &flow);
    void createFlowFromTemplate(const QString &key);
    void handlePendingFlowFile();
    void handlePendingCollaborationURL();
    void handlePendingDirectFlowRequest();
    void handleAllPendingRequests();
    // The editor closed `flow`; posts "flowsDidChange" with it.
    void closeFlow(const SavedFlow &flow);

    // Prompt answers.
    void cancelSharedFlowOfflinePrompt();
    void duplicateFromOfflinePrompt();
    void cancelCollaborationPrompt();
    void joinCollaboration();
    void dismissFlowFileOpenError();
    void dismissFlowOpenError();
    // The invitation alert closed, by a button or otherwise: the invitation
    // then pending is not offered again while it stays listed.
    void closeFlowInvitationAlert();
    void declineFlowInvitation();
    void acceptFlowInvitation();

    // Records built here, exposed for their tests.
    static QString templateFormat(const QString &key);
    SavedFlow templateFlow(const QString &key) const;
    SavedFlow localCopyOf(const SavedFlow &source) const;
    SavedFlow importedCopyOf(const SavedFlow &imported) const;

signals:
    // Any state above changed; the view redraws.
    void changed();

private:
    struct Fence {
        quint64 account = 0;
        quint64 open = 0;
    };
    Fence beginOpen();
    bool isCurrent(const Fence &fence) const;
    // Runs `work` on the main thread if the fence still holds then.
    static void onMain(QPointer<ContentViewState> self, Fence fence, std::function<void()> work);
    void duplicateHydratedSharedFlowAsLocal(const SavedFlow &flow, Fence fence);
    void stopPoll();
    void handlePollResult(const QUuid &flowID, const std::optional<SavedFlow> &flow,
                          const std::optional<QString> &error);
    void leaveAuthenticated();
    void flowInvitationsChanged();
    QString ownerID() const;
    QString ownerDisplayName() const;

    RootFlowService m_service;
    FlowOpenCoordinator &m_open;
    AuthState m_auth;
    std::optional<UserProfile> m_profile;
    bool m_offline = false;
    bool m_coachConsoleMode = true;
    bool m_fontLoaded = false;

    std::optional<SavedFlow> m_selectedFlow;
    bool m_isLoadingFlow = false;
    std::optional<QUuid> m_collaborationFlowId;
    bool m_showCollaborationPrompt = false;
    std::optional<SavedFlow> m_sharedFlowOfflinePrompt;
    std::optional<QString> m_flowFileOpenError;
    std::optional<QString> m_flowOpenError;
    std::optional<QUuid> m_polledFlowID;
    QPointer<MessagesStore> m_messages;
    std::shared_ptr<RootAccountServices> m_accountServices;
    QSet<QString> m_dismissedInvitationIDs;

    // Moves on whenever the signed-in account changes or signs out.
    quint64 m_accountGeneration = 0;
    // Moves on with every open request, so only the newest one lands.
    quint64 m_openGeneration = 0;
};

} // namespace qs
