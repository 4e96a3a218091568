#pragma once

#include "dashboard/DashboardAlerts.h"
#include "dashboard/DashboardFlowOps.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/DashboardSheets.h"
#include "dashboard/FlowListQuery.h"
#include "dashboard/JoinDialogModel.h"
#include "dashboard/SidebarMenu.h"
#include "platform/CommandPaletteState.h"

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
        // The cached list of the visible account (none when no account is
        // ready); the completion may run on any thread.
        std::function<void(std::function<void(std::optional<QList<SavedFlow>>)>)> loadCachedFlows;
        // Runs work off the main thread (the search index build).
        std::function<void(std::function<void()>)> background;
        DashboardFlowOps::Services flowOps;
        // Opens a library document by id; false when there is none.
        std::function<bool(const QUuid &docId)> openLibraryDocument;
        // The account's saved start page and the changes of its preferences.
        std::function<QString()> startupTab;
        std::function<void(QObject *context, std::function<void()> changed)> watchAccountPreferences;
        // The per-user welcome-tour flag.
        std::function<bool(const QString &uid)> hasSeenWelcomeTour;
        std::function<void(const QString &uid)> markWelcomeTourSeen;
        std::function<bool()> isOffline;
    };
    // The application's appearance store sits above the dashboard; the
    // application installs how to read its start page.
    struct StartPageSource {
        std::function<QString()> startupTab;
        std::function<void(QObject *context, std::function<void()> changed)> watchRevision;
    };
    static void installStartPageSource(StartPageSource source);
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
    // Loads the list. One load runs at a time; requests meanwhile collapse
    // into one further load after it. With an empty list the cached list is
    // shown first.
    void loadRecentFlows();
    bool queuedFlowRefresh() const { return m_queuedFlowRefresh; }
    // The forced reload. It applies only while no newer load or forced
    // reload has started since; `done` runs once either way (unless the
    // model is gone).
    void refreshFlows(std::function<void()> done = {});
    // "flowsDidChange": a flow in the list is replaced in place, anything else reloads.
    void handleFlowsDidChange(const QVariant &object);
    // "qsOpenFlowByID".
    void handleOpenFlowById(const QVariantMap &userInfo);
    // "qsOpenPrepLibraryDoc": always the library page, then the document if it is there.
    void handleOpenPrepLibraryDoc(const QVariantMap &userInfo);
    // The account's preferences changed: a start page that arrived late
    // still applies while the user is on "Home".
    void refreshStartPage();

    dashboard::SortOption sortBy() const { return m_sortBy; }
    void setSortBy(dashboard::SortOption option);
    QString yourFlowsScope() const { return m_yourFlowsScope; }
    void setYourFlowsScope(const QString &scope);
    // ---- stars (per account, in user defaults, at most three) ----
    QString pinnedFlowDefaultsKey() const;
    // Reads the account's stars, moving the legacy shared key over once.
    void loadPinnedFlowIds();
    QStringList pinnedFlowIds() const { return flowquery::decodeStars(m_pinnedFlowIdsData); }
    void setPinnedFlowIds(const QStringList &ids);
    // Refused with the error alert when three live flows are starred already.
    void togglePin(const SavedFlow &flow);
    int starredFlowsCount() const;
    int sharedFlowsCount() const;
    int sharedByYouCount() const;
    int sharedWithYouCount() const;
    bool isSharedScopeActive() const;
    QString recentFilesSectionTitle() const;
    std::optional<flowquery::EmptyTexts> emptyStateForActiveTab() const;
    QList<SavedFlow> pinnedFlows() const;
    QList<SavedFlow> unpinnedFlows() const;
    const flowquery::SearchIndex &searchIndex() const { return m_searchIndex; }
    // Starts a background build over the current list; only the newest
    // build's result is kept.
    void rebuildSearchIndex();

    dashboard::FlowQuery flowQuery() const;
    QList<SavedFlow> filteredFlows() const;
    dashboard::FlowGroups flowGroups() const;
    dashboard::FlowListState listState() const;
    std::optional<SavedFlow> continueFlow() const;
    // False while any dashboard surface is up (setup, palette, creation,
    // join, share, share hub, profile editor, coach popup, tour, template
    // editor): Return then belongs to that surface.
    bool heroReturnKeyActive() const;

    bool isMultiSelectMode() const { return m_isMultiSelectMode; }
    // The flow operations and dialogs' presenters' state.
    DashboardFlowOps &flowOps() const { return *m_flowOps; }
    void clearMultiSelectionForContextChange();
    // The action bar's Delete: the selected flows still visible, confirmed
    // by the bulk-delete alert (none left: multi-select ends).
    void deleteSelectedFlows();

    // ---- new flow ----
    bool showDebateSetupModal() const { return m_showDebateSetupModal; }
    bool isCreatingFlow() const { return m_isCreatingFlow; }
    bool showJoinFlowModal() const { return m_showJoinFlowModal; }
    void setShowJoinFlowModal(bool shown);
    // The join dialog's first mode, fixed when it opens.
    FlowShareConnectionMode joinConnectionMode() const { return m_joinConnectionMode; }
    // Opens round setup with a fresh configuration (the given format, else
    // the user's default) unless setup or a creation is already up, or a
    // full-window page or the join dialog covers the content. True when it opened.
    bool presentNewFlow(std::optional<BaseDebateFormat> format = std::nullopt);
    // The same for a template id of the new-flow menu ("policy", "ld", "pf",
    // "custom:<uuid>"; anything else is a plain new round).
    bool presentNewFlowFromTemplate(const QString &templateId);
    // The "defaultDebateFormat" setting as the settings window writes it:
    // "PF", "LD" or "Policy"; anything else is no format.
    static std::optional<BaseDebateFormat> baseFormat(const std::optional<QString> &setting);
    // The command palette's four new-flow entries, first in its list.
    QList<CommandPaletteState::CommandAction> newFlowPaletteActions();
    const DebateConfiguration &pendingDebateConfig() const { return m_tempDebateConfig; }
    // Round setup closed: started with `config`, or cancelled (the
    // configuration stays pending).
    void finishDebateSetup(bool started, const DebateConfiguration &config);

    std::optional<UserProfile> profile() const;
    // The signed-in user id (authenticated state, else the stored session).
    std::optional<QString> userId() const { return m_services.userId ? m_services.userId() : std::nullopt; }
    const QSet<QUuid> &selectedFlowIds() const { return m_selectedFlowIds; }
    // GET "/team/posts" through the flow operations' one fetch; completes
    // with no list when there is none to call.
    void fetchTeamPosts(dashboard::TeamPostsCompletion done) const
    {
        if (m_services.flowOps.fetchTeamPosts)
            m_services.flowOps.fetchTeamPosts(std::move(done));
        else
            done(std::nullopt, std::nullopt);
    }

    // ---- overlays, sheets, alerts ----
    DashboardSheets &sheets() const { return *m_sheets; }
    DashboardAlerts &alerts() const { return *m_alerts; }
    bool showCommandPalette() const { return m_showCommandPalette; }
    void setShowCommandPalette(bool shown);
    void toggleCommandPalette();
    // The palette's commands for the current state.
    QList<CommandPaletteState::CommandAction> commandPaletteActions();
    // Closes the palette, then shows the join dialog.
    void presentJoinFlow();
    // The custom-template editor over the dashboard: a template to start
    // from, or none for a new one. Saving stores it and closes; deleting
    // removes every template with that id, saves, then closes.
    bool showDashboardTemplateEditor() const { return m_showDashboardTemplateEditor; }
    const std::optional<CustomFlowTemplate> &dashboardEditingTemplate() const { return m_dashboardEditingTemplate; }
    void presentTemplateEditor(const std::optional<CustomFlowTemplate> &initial = std::nullopt);
    void templateEditorSaved(const CustomFlowTemplate &edited);
    void templateEditorDeleted(const QUuid &id);
    void closeTemplateEditor();
    bool showWelcomeTour() const { return m_showWelcomeTour; }
    void setShowWelcomeTour(bool shown);
    static constexpr int kWelcomeTourDelayMs = 800;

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
    void overlaysChanged();
    // The palette's "Import Ziri": the flow operations open the import panel.
    void importFlowRequested();
    // The action bar's Export: the view asks for the folder first.
    void exportSelectedRequested();

private:
    friend class DashboardFlowOps;
    void applyFlowList(const std::optional<QList<SavedFlow>> &flows);
    void refreshPendingAndIndex();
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
    QByteArray m_pinnedFlowIdsData;
    bool m_queuedFlowRefresh = false;
    flowquery::SearchIndex m_searchIndex;
    flowquery::SearchIndexBuilder *m_indexBuilder = nullptr;
    DashboardFlowOps *m_flowOps = nullptr;
    bool m_isMultiSelectMode = false;
    QSet<QUuid> m_selectedFlowIds;
    bool m_showDebateSetupModal = false;
    bool m_isCreatingFlow = false;
    bool m_showJoinFlowModal = false;
    FlowShareConnectionMode m_joinConnectionMode = FlowShareConnectionMode::online;
    DebateConfiguration m_tempDebateConfig;
    QString m_errorMessage;
    QString m_aiStarterPrompt;
    DashboardSheets *m_sheets = nullptr;
    DashboardAlerts *m_alerts = nullptr;
    bool m_showCommandPalette = false;
    bool m_showWelcomeTour = false;
    bool m_showDashboardTemplateEditor = false;
    std::optional<CustomFlowTemplate> m_dashboardEditingTemplate;
};

} // namespace qs
