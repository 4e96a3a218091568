#pragma once

#include "dashboard/DashboardRules.h"
#include "dashboard/SidebarMenu.h"
#include "dashboard/TeamHomeInfo.h"

#include "core/SavedFlow.h"
#include "core/UserProfile.h"
#include "formats/CustomFlowTemplate.h"
#include "formats/DebateConfiguration.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace qs {

class AuthManager;

// The signed-in main screen's state and operations. It outlives the widgets
// that draw it (pages are rebuilt, the sidebar redraws), and every completion
// and timer it starts is bound to it, so a reply that arrives after the
// dashboard is gone is dropped.
class DashboardModel : public QObject {
    Q_OBJECT
public:
    using FlowListCompletion = std::function<void(std::optional<QList<SavedFlow>>, std::optional<QString>)>;

    // What the model reaches outside itself; each has a default that uses
    // the shared services, and tests replace them.
    struct Services {
        // Loads the flow list (forced or not); the completion may run on any thread.
        std::function<void(bool force, FlowListCompletion)> fetchFlows;
        // Ids of flows whose local changes wait for upload.
        std::function<QSet<QUuid>()> pendingSyncIds;
        // Runs `work` after `ms` unless `context` is gone first.
        std::function<void(int ms, QObject *context, std::function<void()> work)> schedule;
        // The signed-in user id (authenticated state, else the stored session).
        std::function<std::optional<QString>()> userId;
        std::function<std::optional<UserProfile>()> profile;
        // Saves a new flow; the completion may run on any thread.
        std::function<void(const SavedFlow &, std::function<void(bool, std::optional<QString>)>)> saveFlow;
        // The team's coach posts, uncached; absent: nothing is fetched.
        std::function<void(dashboard::TeamPostsCompletion)> fetchTeamPosts;
    };
    static Services sharedServices(AuthManager &auth);

    explicit DashboardModel(Services services, QObject *parent = nullptr);
    ~DashboardModel() override;

    // ---- page ----
    QString activeTab() const { return m_activeTab; }
    // Unknown identifiers become "Home".
    void setActiveTab(const QString &page);
    QString accountKey() const;

    // Process-wide page memory per account; emptied when authentication ends.
    static void forgetSessionTabState();

    // A sidebar entry was pressed.
    void pressMenuEntry(const dashboard::SidebarEntry &entry);
    QString aiStarterPrompt() const { return m_aiStarterPrompt; }

    // Called each time the dashboard comes on screen.
    void appear();

    // ---- search ----
    QString searchText() const { return m_searchText; }
    QString debouncedSearchText() const { return m_debouncedSearchText; }
    void setSearchText(const QString &text);
    static constexpr int kSearchDebounceMs = 200;

    // ---- flows ----
    const QList<SavedFlow> &recentFlows() const { return m_recentFlows; }
    const QSet<QUuid> &pendingSyncFlowIds() const { return m_pendingSyncFlowIds; }
    bool isLoadingFlows() const { return m_isLoadingFlows; }
    quint64 flowLoadGeneration() const { return m_flowLoadGeneration; }
    // Loads the list; each load raises the generation, so only the newest
    // started load applies.
    void loadRecentFlows();
    // The forced reload. It applies only while no newer load or forced
    // reload has started since; `done` runs once either way (unless the
    // model is gone).
    void refreshFlows(std::function<void()> done = {});
    // "flowsDidChange": a flow in the list is replaced in place, anything else reloads.
    void handleFlowsDidChange(const QVariant &object);
    // "qsOpenFlowByID".
    void handleOpenFlowById(const QVariantMap &userInfo);

    dashboard::SortOption sortBy() const { return m_sortBy; }
    void setSortBy(dashboard::SortOption option);
    QString yourFlowsScope() const { return m_yourFlowsScope; }
    void setYourFlowsScope(const QString &scope);
    const QSet<QString> &pinnedFlowIds() const { return m_pinnedFlowIds; }
    void setPinnedFlowIds(const QSet<QString> &ids);

    dashboard::FlowQuery flowQuery() const;
    QList<SavedFlow> filteredFlows() const;
    dashboard::FlowGroups flowGroups() const;
    dashboard::FlowListState listState() const;
    std::optional<SavedFlow> continueFlow() const;

    bool isMultiSelectMode() const { return m_isMultiSelectMode; }
    void clearMultiSelectionForContextChange();

    // ---- new flow ----
    bool showDebateSetupModal() const { return m_showDebateSetupModal; }
    bool isCreatingFlow() const { return m_isCreatingFlow; }
    bool showJoinFlowModal() const { return m_showJoinFlowModal; }
    void setShowJoinFlowModal(bool shown);
    // Opens round setup with a fresh configuration (the given format, else
    // the user's default) unless setup or a creation is already up, or a
    // full-window page or the join dialog covers the content. True when it opened.
    bool presentNewFlow(std::optional<BaseDebateFormat> format = std::nullopt);
    // The same for a template id of the new-flow menu ("policy", "ld", "pf",
    // "custom:<uuid>"; anything else is a plain new round).
    bool presentNewFlowFromTemplate(const QString &templateId);
    const DebateConfiguration &pendingDebateConfig() const { return m_tempDebateConfig; }
    // Round setup closed: started with `config`, or cancelled (the
    // configuration stays pending).
    void finishDebateSetup(bool started, const DebateConfiguration &config);

    std::optional<UserProfile> profile() const;
    // The signed-in user id (authenticated state, else the stored session).
    std::optional<QString> userId() const { return m_services.userId ? m_services.userId() : std::nullopt; }
    const QSet<QUuid> &selectedFlowIds() const { return m_selectedFlowIds; }
    // Completes with no list when the model has no way to fetch them.
    void fetchTeamPosts(dashboard::TeamPostsCompletion done) const
    {
        if (m_services.fetchTeamPosts)
            m_services.fetchTeamPosts(std::move(done));
        else
            done(std::nullopt, std::nullopt);
    }

    // Texts for the error alert; shown as plain text.
    QString errorMessage() const { return m_errorMessage; }

signals:
    void activeTabChanged(const QString &page);
    void searchTextChanged(const QString &text);
    void debouncedSearchTextChanged(const QString &text);
    void flowsChanged();
    void loadingChanged(bool loading);
    void listOptionsChanged();
    void newFlowStateChanged();
    // The root view opens these.
    void openFlowRequested(const qs::SavedFlow &flow);
    void newFlowCreated(const qs::SavedFlow &flow);
    // Asks the view to show round setup.
    void debateSetupRequested();
    void errorRaised(const QString &message);
    // Hand-offs of the rows, the toolbar and the action bar to the flow
    // operations; the home page emits them.
    void togglePinRequested(const qs::SavedFlow &flow);
    void shareFlowRequested(const qs::SavedFlow &flow);
    void deleteFlowRequested(const qs::SavedFlow &flow);
    void duplicateFlowRequested(const qs::SavedFlow &flow);
    void addToTeamPrepRequested(const qs::SavedFlow &flow);
    void flowSelectionToggleRequested(const qs::SavedFlow &flow);
    void multiSelectToggleRequested();
    void selectAllVisibleRequested();
    void exportSelectedRequested();
    void deleteSelectedRequested();
    void exitSelectionRequested();
    // The custom template editor opens for this template, or for a new one.
    void templateEditorRequested(const std::optional<qs::CustomFlowTemplate> &templ);

private:
    void applyFlowList(const std::optional<QList<SavedFlow>> &flows);
    void setLoading(bool loading);

    Services m_services;
    QString m_activeTab = QStringLiteral("Home");
    QString m_searchText;
    QString m_debouncedSearchText;
    quint64 m_searchTicket = 0;
    QList<SavedFlow> m_recentFlows;
    QSet<QUuid> m_pendingSyncFlowIds;
    bool m_isLoadingFlows = false;
    quint64 m_flowLoadGeneration = 0;
    quint64 m_forcedReloadGeneration = 0;
    dashboard::SortOption m_sortBy = dashboard::SortOption::lastModified;
    QString m_yourFlowsScope = QStringLiteral("All");
    QSet<QString> m_pinnedFlowIds;
    bool m_isMultiSelectMode = false;
    QSet<QUuid> m_selectedFlowIds;
    bool m_showDebateSetupModal = false;
    bool m_isCreatingFlow = false;
    bool m_showJoinFlowModal = false;
    DebateConfiguration m_tempDebateConfig;
    QString m_errorMessage;
    QString m_aiStarterPrompt;
};

} // namespace qs
