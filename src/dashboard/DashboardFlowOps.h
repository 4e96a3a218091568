#pragma once

#include "core/FlowShareCode.h"
#include "core/SavedFlow.h"
#include "core/UserProfile.h"
#include "dashboard/TeamHomeInfo.h"
#include "team/TeamWireRecords.h"
#include "formats/DebateConfiguration.h"
#include "platform/Result.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

class DashboardModel;

// The dashboard's operations on the user's flows: creating, the manual sync,
// multi-select and deleting, share codes, joining online and offline,
// duplicating, importing and exporting. Owned by DashboardModel, whose flow
// list it edits; every completion is moved to the main thread and bound to
// this object, so a reply after the dashboard is gone is dropped.
class DashboardFlowOps : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool success, std::optional<QString> message)>;
    using FlowReply = std::function<void(std::optional<SavedFlow>, std::optional<QString>)>;

    // What the operations reach outside the dashboard. Completions may run on
    // any thread. Tests replace each with a fake or with the real client
    // pointed at a loopback backend.
    struct Services {
        // The account whose local flow cache is visible; empty when none.
        std::function<QString()> contentActionAccountID;
        std::function<QString()> currentUserDisplayName;
        // Saves locally first; refused when `expectedAccount` (if given) is no
        // longer the active account.
        std::function<void(const SavedFlow &, std::optional<QString> expectedAccount, Done)> saveFlow;
        // The flow back from the backend, else its cached copy.
        std::function<void(const SavedFlow &, FlowReply)> fetchFlow;
        // "/fetch_flow" by id and owner, no cache fallback.
        std::function<void(const QUuid &, const QString &owner, FlowReply)> fetchFlowById;
        std::function<void(const SavedFlow &, const QString &expectedAccount, std::function<void(Result<SavedFlow>)>)>
            hydrate;
        std::function<void(const SavedFlow &, Done)> deleteFlow;
        std::function<void(const QString &flowId, std::function<void(std::optional<QString>, std::optional<QString>)>)>
            generateShareCode;
        std::function<void(const QString &code, std::function<void(Result<FlowJoinReceipt>)>)> joinFlow;
        // Reads a .flow file (bounded, validated).
        std::function<Result<SavedFlow>(const QString &path)> readFlowFile;
        // Whether the user's flow list holds the id; none when no list could be had.
        std::function<void(const QUuid &, std::function<void(std::optional<bool>)>)> flowListHolds;
        // Whether the active account's local cache holds the id.
        std::function<bool(const QUuid &)> cacheHolds;
        // Writes a flow's .flow document over `path` atomically.
        std::function<Status(const SavedFlow &, const QString &path)> writeFlowFile;
        // Runs work off the main thread.
        std::function<void(std::function<void()>)> background;
        // Sync: whether uploads can run now, and one run of the pending uploads.
        std::function<bool()> canUpload;
        std::function<void(std::function<void()>)> syncPendingFlows;
        std::function<bool()> isSyncing;
        // GET "/team/posts" (dashboard::fetchTeamPosts, never cached); used by
        // the coach notice and the home page's tournament info alike.
        std::function<void(dashboard::TeamPostsCompletion)> fetchTeamPosts;
        // POST "/team/prep/flow_link"; the completion's text is the error.
        std::function<void(const QString &flowId, const QString &title, Done)> addTeamPrepFlowLink;
        // Hands an offline share (empty code) or join to the flow editor.
        std::function<void(const QUuid &, const std::optional<QString> &joinCode)> scheduleOfflineAction;
    };
    static Services sharedServices();

    DashboardFlowOps(DashboardModel &model, Services services);

    // ---- creating a flow from the round setup ----
    // The new, empty flow a setup describes (pure).
    static SavedFlow flowFromSetup(const DebateConfiguration &config, const QString &owner,
                                   const std::optional<QString> &ownerDisplayName, const QDateTime &now);
    // Saves the flow for the visible account, confirms it and opens it.
    // Refused (false) while a creation runs, so a double Start makes one flow.
    bool createNewFlowFromSetup(const DebateConfiguration &config);
    static constexpr int kVerifyRetryMs = 1000;

    // ---- manual sync ----
    // Uploads pending changes when online, then the forced reload. A second
    // call while one runs returns at once (`done` still runs).
    void syncAndRefreshFlows(std::function<void()> done = {});
    bool isManualSyncRunning() const { return m_isManualSyncRunning; }
    bool headerSyncDisabled() const;

    // ---- multi-select and deleting ----
    const QSet<QUuid> &selectedFlowIds() const;
    void toggleMultiSelectMode();
    void toggleFlowSelection(const SavedFlow &flow);
    void toggleSelectAllVisible();
    // Unticks hidden flows; the number the alert asks about (0: none, and
    // multi-select mode ends).
    int confirmDeleteSelectedFlows();
    int pendingBulkDeleteCount() const { return m_pendingBulkDeleteCount; }
    bool isBulkDeleting() const { return m_isBulkDeleting; }
    void performBulkDelete();
    void deleteFlow(const SavedFlow &flow);
    static QString bulkDeleteTitle(int count);
    static QString bulkDeleteMessage(int count);
    static QString singleDeleteMessage(const QString &name);

    // ---- share codes ----
    // The user's own flows, newest first.
    QList<SavedFlow> shareableFlows() const;
    // The share hub sheet; its two choices close it at once and open the
    // share or join dialog 0.18 s later.
    bool showShareHub() const { return m_showShareHub; }
    void setShowShareHub(bool shown);
    // Opens the share dialog for `flow` (a row's Share, the hub's choice).
    void presentShare(const SavedFlow &flow);
    void openShareFromHub(const SavedFlow &flow);
    void openJoinFromHub();
    static constexpr int kPresentationSwapMs = 180;
    // The share dialog's state.
    const std::optional<SavedFlow> &flowToShare() const { return m_flowToShare; }
    QString shareCode() const { return m_shareCode; }
    bool isGeneratingShareCode() const { return m_isGeneratingShareCode; }
    bool showShareModal() const { return m_showShareModal; }
    void setShowShareModal(bool shown);
    void generateShareCode();
    void markFlowSharedLocally(const SavedFlow &flow);
    void openFlowForOfflineSharing();
    // Publishes the flow to the team's prep as a flow link.
    void addFlowToTeamPrep(const SavedFlow &flow);

    // ---- joining ----
    void performJoinFlow(const QString &code, Done completion);
    void installJoinedFlow(const FlowJoinReceipt &receipt);
    static std::optional<QString> friendlyJoinError(const std::optional<QString> &raw);
    void performOfflineJoinFlow(const QString &code, Done completion);
    static SavedFlow offlineJoinShellFlow(const QString &owner, const std::optional<QString> &ownerDisplayName,
                                          const QDateTime &now);
    static constexpr int kOfflineJoinOpenMs = 1200;

    // ---- duplicating and importing ----
    void duplicateFlow(const SavedFlow &flow);
    void importFlowFile(const QString &path);
    const std::optional<SavedFlow> &importedFlow() const { return m_importedFlow; }
    void replaceExistingFlow();
    void importAsCopy();
    void cancelImport();
    static QString importConflictMessage(const QString &name);

    // ---- the coach's tournament-info notice ----
    // Looks once per account and run for a team post newer than the one the
    // student last saw; only for a student member of a team.
    void checkForNewCoachInfo();
    const std::optional<TeamPost> &coachInfoPopupPost() const { return m_coachInfoPost; }
    bool showCoachInfoPopup() const { return m_showCoachInfoPopup; }
    void markCoachInfoSeen();
    // The popup's "Not now" (and a click on its backdrop): seen, hidden.
    void dismissCoachInfoPopup();
    // The popup's "View": seen, hidden, then the team's tournament info.
    void viewCoachInfo();
    // Team page, announcements section.
    void openTeamTournamentInfo();
    static QString coachInfoSeenKey(const QString &userId);
    static void forgetCoachInfoChecksForTesting();

    // ---- exporting ----
    static constexpr int kMaxExportFlows = 100;
    // Checks before the folder is asked for; true when the view should ask.
    bool beginExport();
    void exportSelectedFlows(const QString &folder);
    bool isBulkExporting() const { return m_isBulkExporting; }
    // The file a flow is written to in `folder`: its name made safe as one
    // component, with " 2", " 3"... before ".flow" while a file of that name
    // exists. Created empty and exclusively, so no existing file is ever
    // replaced; empty on failure.
    static Result<QString> claimExportPath(const QString &folder, const QString &flowName);

signals:
    void stateChanged();
    void shareErrorRaised(const QString &message);
    void importErrorRaised(const QString &message);
    void importConflictRaised(const QString &message);
    // Presentations the shell shows.
    void shareModalRequested();
    void coachInfoPopupRequested(const qs::TeamPost &post);
    // The team hub should show its announcements section.
    void teamTournamentInfoRequested();
    void joinModalRequested();

private:
    // Confirms a flow just saved for `account` and opens it; `creation`
    // says whether it ends the busy state of a round-setup creation.
    void verifyAndNavigateToFlow(const SavedFlow &flow, int retries, const QString &account, bool creation);
    // False, with the list unchanged, when another owner's flow holds the id.
    bool installFlowIfNoCollision(const FlowJoinReceipt &receipt);
    void raiseError(const QString &message);
    void launchOfflineJoin(const SavedFlow &flow, const QString &code, const QString &account, const Done &completion);
    void createOfflineJoinShellFlow(const QString &account, const QString &code, const Done &completion);
    void duplicateHydratedFlow(SavedFlow flow, const QString &owner, const QString &account);
    void saveImportedFlow(SavedFlow flow);
    void exportFlowBatch(QList<SavedFlow> flows, int index, QString folder, QString account, QStringList failures);
    void finishFlowExport(const QStringList &failures);
    void finalizeBulkDelete(const QSet<QUuid> &deleted, const QStringList &failures);
    QList<SavedFlow> &flows();
    std::optional<QString> signedInUserId() const;
    void after(int ms, std::function<void()> work);

    DashboardModel &m_model;
    Services m_services;
    bool m_isManualSyncRunning = false;
    int m_pendingBulkDeleteCount = 0;
    bool m_isBulkDeleting = false;
    bool m_isBulkExporting = false;
    std::optional<SavedFlow> m_flowToShare;
    QString m_shareCode;
    bool m_isGeneratingShareCode = false;
    bool m_showShareModal = false;
    // Share-code replies are fenced by the flow and the request, so a late
    // reply never fills the dialog of another flow.
    quint64 m_shareRequest = 0;
    std::optional<SavedFlow> m_importedFlow;
    std::optional<TeamPost> m_coachInfoPost;
    bool m_showCoachInfoPopup = false;
    bool m_showShareHub = false;
};

} // namespace qs
