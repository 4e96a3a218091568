#include "DashboardModel.h"

#include "core/AuthManager.h"
#include "core/Constants.h"
#include "core/LocalCacheManager.h"
#include "core/OfflineState.h"
#include "core/FlowShareCode.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "formats/CustomFlowTemplate.h"
#include "formats/CustomTemplateStore.h"
#include "formats/DebateFormats.h"
#include "dashboard/CommandPaletteActions.h"

#include <QKeySequence>

#include <QDebug>
#include <QTimer>

namespace qs {

namespace {

// Page memory for the whole process, per account key; only the main thread
// touches it.
QHash<QString, QString> &lastActiveTabByUID()
{
    static QHash<QString, QString> pages;
    return pages;
}

QSet<QString> &startupTabAppliedUIDs()
{
    static QSet<QString> applied;
    return applied;
}

DashboardModel::StartPageSource &startPageSource()
{
    static DashboardModel::StartPageSource source;
    return source;
}

QString welcomeTourKey(const QString &uid)
{
    return QStringLiteral("hasSeenWelcomeTour_") + uid;
}

} // namespace

void DashboardModel::installStartPageSource(StartPageSource source)
{
    startPageSource() = std::move(source);
}

DashboardModel::Services DashboardModel::sharedServices(AuthManager &auth)
{
    Services services;
    services.fetchFlows = [](bool force, FlowListCompletion completion) {
        VeruRazaraz::shared().fetchAllFlows(force, std::move(completion));
    };
    services.pendingSyncIds = [] {
        const QList<QUuid> ids = LocalCacheManager::shared().getFlowsNeedingSync();
        return QSet<QUuid>(ids.begin(), ids.end());
    };
    services.schedule = [](int ms, QObject *context, std::function<void()> work) {
        QTimer::singleShot(ms, context, std::move(work));
    };
    QPointer<AuthManager> manager(&auth);
    services.userId = [manager]() -> std::optional<QString> {
        if (manager && manager->authState().isAuthenticated() && !manager->authState().userId.isEmpty())
            return manager->authState().userId;
        return VeruRazaraz::shared().getUserIdFromKeychain();
    };
    services.profile = [manager]() -> std::optional<UserProfile> {
        return manager ? manager->userProfile() : std::nullopt;
    };
    services.loadCachedFlows = [](std::function<void(std::optional<QList<SavedFlow>>)> done) {
        dispatch::background([done = std::move(done)] {
            std::optional<CachedFlowList> cached = LocalCacheManager::shared().loadLocalFlowListMetadata(std::nullopt);
            done(cached ? std::optional<QList<SavedFlow>>(cached->flows) : std::nullopt);
        });
    };
    services.background = [](std::function<void()> work) { dispatch::background(std::move(work)); };
    services.flowOps = DashboardFlowOps::sharedServices();
    // The library keeps no document records of its own yet, so a document
    // link only brings up the library page.
    services.openLibraryDocument = [](const QUuid &) { return false; };
    services.startupTab = [] {
        const StartPageSource &source = startPageSource();
        return source.startupTab ? source.startupTab() : QString();
    };
    services.watchAccountPreferences = [](QObject *context, std::function<void()> changed) {
        const StartPageSource &source = startPageSource();
        if (source.watchRevision)
            source.watchRevision(context, std::move(changed));
    };
    services.hasSeenWelcomeTour = [](const QString &uid) {
        return UserDefaults::standard().boolValue(welcomeTourKey(uid));
    };
    services.markWelcomeTourSeen = [](const QString &uid) {
        (void)UserDefaults::standard().set(welcomeTourKey(uid), true);
    };
    services.isOffline = [] { return OfflineState::shared().isOffline(); };
    return services;
}

DashboardModel::DashboardModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_indexBuilder = new flowquery::SearchIndexBuilder(this, m_services.background);
    connect(m_indexBuilder, &flowquery::SearchIndexBuilder::indexBuilt, this, [this](const flowquery::SearchIndex &index) {
        m_searchIndex = index;
        emit listOptionsChanged();
    });
    m_flowOps = new DashboardFlowOps(*this, m_services.flowOps);
    m_sheets = new DashboardSheets(this);
    m_alerts = new DashboardAlerts(this);
    // Every alert the operations raise goes through the one presenter, and
    // each alert's buttons hand back to the operation that raised it.
    connect(this, &DashboardModel::errorRaised, m_alerts, &DashboardAlerts::showError);
    connect(m_flowOps, &DashboardFlowOps::shareErrorRaised, m_alerts, &DashboardAlerts::showShareError);
    connect(m_flowOps, &DashboardFlowOps::importErrorRaised, m_alerts,
            [this](const QString &message) { m_alerts->showImportError(message); });
    connect(m_flowOps, &DashboardFlowOps::importConflictRaised, m_alerts, [this] {
        if (const std::optional<SavedFlow> &flow = m_flowOps->importedFlow())
            m_alerts->askImportConflict(*flow);
    });
    QPointer<DashboardFlowOps> ops(m_flowOps);
    DashboardAlerts::Actions &actions = m_alerts->actions();
    actions.deleteFlow = [ops](const SavedFlow &flow) {
        if (ops)
            ops->deleteFlow(flow);
    };
    actions.performBulkDelete = [ops] {
        if (ops)
            ops->performBulkDelete();
    };
    actions.replaceExistingFlow = [ops] {
        if (ops)
            ops->replaceExistingFlow();
    };
    actions.importAsCopy = [ops] {
        if (ops)
            ops->importAsCopy();
    };
    actions.cancelImport = [ops] {
        if (ops)
            ops->cancelImport();
    };
    if (m_services.watchAccountPreferences)
        m_services.watchAccountPreferences(this, [this] { refreshStartPage(); });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(
        Notifications::flowsDidChange, this,
        [this](const Notification &note) { handleFlowsDidChange(note.object); },
        NotificationCenter::Delivery::MainThread);
    center.addObserver(
        Notifications::qsOpenFlowByID, this,
        [this](const Notification &note) { handleOpenFlowById(note.userInfo); },
        NotificationCenter::Delivery::MainThread);
    // A message notification was clicked: the team page. The team hub has no
    // messages section to jump to yet, so it opens on its first page.
    center.addObserver(
        Notifications::qsOpenMessages, this, [this](const Notification &) { setActiveTab(QStringLiteral("Team")); },
        NotificationCenter::Delivery::MainThread);
    center.addObserver(
        Notifications::qsOpenPrepLibraryDoc, this,
        [this](const Notification &note) { handleOpenPrepLibraryDoc(note.userInfo); },
        NotificationCenter::Delivery::MainThread);
}

DashboardModel::~DashboardModel()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

QString DashboardModel::accountKey() const
{
    const std::optional<QString> uid = m_services.userId ? m_services.userId() : std::nullopt;
    return uid && !uid->isEmpty() ? *uid : QStringLiteral("offline_user");
}

void DashboardModel::forgetSessionTabState()
{
    lastActiveTabByUID().clear();
    startupTabAppliedUIDs().clear();
}

void DashboardModel::setActiveTab(const QString &requested)
{
    const QString page = dashboard::normalizedPage(requested);
    lastActiveTabByUID().insert(accountKey(), page);
    const bool changed = page != m_activeTab;
    m_activeTab = page;
    if (!changed)
        return;
    clearMultiSelectionForContextChange();
    if (page == QLatin1String("Home") && !m_searchText.isEmpty()) {
        ++m_searchTicket; // the pending debounce must never fire
        m_searchText.clear();
        m_debouncedSearchText.clear();
        emit searchTextChanged(m_searchText);
        emit debouncedSearchTextChanged(m_debouncedSearchText);
    }
    emit activeTabChanged(page);
}

void DashboardModel::pressMenuEntry(const dashboard::SidebarEntry &entry)
{
    if (entry.opensCoachConsole) {
        // The root view shows a coach the team hub while this is set.
        (void)UserDefaults::standard().set(QStringLiteral("coachConsoleMode"), true);
        return;
    }
    if (entry.page == QLatin1String("AI")) {
        if (OfflineState::shared().isOffline())
            return; // checked again at press time: it may have gone offline since drawing
        m_aiStarterPrompt.clear();
    }
    if (!entry.page.isEmpty())
        setActiveTab(entry.page);
}

void DashboardModel::appear()
{
    const QString key = accountKey();
    if (!startupTabAppliedUIDs().contains(key)) {
        startupTabAppliedUIDs().insert(key);
        const QString start = m_services.startupTab ? m_services.startupTab() : QString();
        if (m_activeTab == QLatin1String("Home")
            && (start == QLatin1String("YourFlows") || start == QLatin1String("Calendar")))
            setActiveTab(start);
    } else {
        const QString last = lastActiveTabByUID().value(key);
        if (!last.isEmpty() && last != m_activeTab)
            setActiveTab(last);
    }
    lastActiveTabByUID().insert(key, m_activeTab);
    loadPinnedFlowIds();
    loadRecentFlows();
    m_flowOps->checkForNewCoachInfo();

    // The tour is marked seen when it actually shows, so leaving within the
    // delay does not lose it.
    const std::optional<QString> uid = m_services.userId ? m_services.userId() : std::nullopt;
    if (uid && !uid->isEmpty() && m_services.hasSeenWelcomeTour && !m_services.hasSeenWelcomeTour(*uid)) {
        const QString user = *uid;
        m_services.schedule(kWelcomeTourDelayMs, this, [this, user] {
            if (m_services.hasSeenWelcomeTour(user))
                return;
            const std::optional<QString> now = m_services.userId ? m_services.userId() : std::nullopt;
            if (now != user)
                return; // another account signed in meanwhile
            if (m_services.markWelcomeTourSeen)
                m_services.markWelcomeTourSeen(user);
            setShowWelcomeTour(true);
        });
    }
}

void DashboardModel::refreshStartPage()
{
    if (!startupTabAppliedUIDs().contains(accountKey()) || m_activeTab != QLatin1String("Home"))
        return;
    const QString start = m_services.startupTab ? m_services.startupTab() : QString();
    if (start == QLatin1String("YourFlows") || start == QLatin1String("Calendar"))
        setActiveTab(start);
}

void DashboardModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged(text);
    if (!text.isEmpty() && m_activeTab != QLatin1String("YourFlows"))
        setActiveTab(QStringLiteral("YourFlows"));
    clearMultiSelectionForContextChange();
    const quint64 ticket = ++m_searchTicket;
    if (text.isEmpty()) {
        if (!m_debouncedSearchText.isEmpty()) {
            m_debouncedSearchText.clear();
            emit debouncedSearchTextChanged(m_debouncedSearchText);
        }
        return;
    }
    m_services.schedule(kSearchDebounceMs, this, [this, ticket, text] {
        if (ticket != m_searchTicket)
            return; // a later keystroke or a clear replaced it
        m_debouncedSearchText = text;
        emit debouncedSearchTextChanged(text);
    });
}

void DashboardModel::setLoading(bool loading)
{
    if (loading == m_isLoadingFlows)
        return;
    m_isLoadingFlows = loading;
    emit loadingChanged(loading);
}

void DashboardModel::applyFlowList(const std::optional<QList<SavedFlow>> &flows)
{
    if (flows)
        m_recentFlows = *flows;
    if (m_services.pendingSyncIds)
        m_pendingSyncFlowIds = m_services.pendingSyncIds();
    emit flowsChanged();
}

void DashboardModel::refreshPendingAndIndex()
{
    if (m_services.pendingSyncIds)
        m_pendingSyncFlowIds = m_services.pendingSyncIds();
    rebuildSearchIndex();
}

void DashboardModel::rebuildSearchIndex()
{
    m_indexBuilder->rebuild(m_recentFlows);
}

void DashboardModel::loadRecentFlows()
{
    if (m_isLoadingFlows) {
        m_queuedFlowRefresh = true;
        return;
    }
    setLoading(true);
    const quint64 generation = ++m_flowLoadGeneration;
    QPointer<DashboardModel> self(this);
    if (m_recentFlows.isEmpty() && m_services.loadCachedFlows) {
        // The cached list stands in while the server answers, but only for a
        // dashboard that has nothing yet and only for this load.
        m_services.loadCachedFlows([self, generation](std::optional<QList<SavedFlow>> cached) {
            dispatch::toMain(self.data(), [self, generation, cached = std::move(cached)] {
                if (!self || !cached || generation != self->m_flowLoadGeneration || !self->m_recentFlows.isEmpty())
                    return;
                self->m_recentFlows = *cached;
                self->refreshPendingAndIndex();
                emit self->flowsChanged();
            });
        });
    }
    m_services.fetchFlows(false, [self, generation](std::optional<QList<SavedFlow>> flows,
                                                    std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, generation, flows = std::move(flows), message = std::move(message)] {
            if (!self || generation != self->m_flowLoadGeneration)
                return;
            if (flows)
                self->m_recentFlows = *flows;
            self->setLoading(false);
            self->refreshPendingAndIndex();
            emit self->flowsChanged();
            if (message)
                qInfo().noquote() << "⚠️ fetchAllFlows:" << *message;
            qInfo().noquote() << "📊 Dashboard loaded" << self->m_recentFlows.size() << "flows";
            if (self->m_queuedFlowRefresh) {
                self->m_queuedFlowRefresh = false;
                self->loadRecentFlows();
            }
        });
    });
}

void DashboardModel::refreshFlows(std::function<void()> done)
{
    // Two fences: any load of the list started later wins, and so does any
    // later forced reload, so overlapping reloads never apply out of order.
    const quint64 generation = m_flowLoadGeneration;
    const quint64 forced = ++m_forcedReloadGeneration;
    QPointer<DashboardModel> self(this);
    m_services.fetchFlows(true, [self, generation, forced, done = std::move(done)](
                                    std::optional<QList<SavedFlow>> flows, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, generation, forced, done, flows = std::move(flows),
                                       message = std::move(message)] {
            if (!self)
                return;
            if (generation == self->m_flowLoadGeneration && forced == self->m_forcedReloadGeneration) {
                if (message)
                    qInfo().noquote() << "⚠️ fetchAllFlows returned with error:" << *message;
                self->applyFlowList(flows);
                qInfo().noquote() << "🔄 Dashboard refreshed with" << self->m_recentFlows.size()
                                  << "flows (force refresh)";
            }
            if (done)
                done();
        });
    });
}

void DashboardModel::handleFlowsDidChange(const QVariant &object)
{
    if (object.metaType() == QMetaType::fromType<SavedFlow>()) {
        qInfo().noquote() << "📨 Received flow update notification";
        const SavedFlow flow = object.value<SavedFlow>();
        for (SavedFlow &listed : m_recentFlows) {
            if (listed.id == flow.id) {
                listed = flow;
                refreshPendingAndIndex();
                emit flowsChanged();
                qInfo().noquote() << "✅ Updated flow in dashboard";
                return;
            }
        }
        qInfo().noquote() << "⚠️ Ziri not found in recentFlows, triggering full refresh";
    } else {
        qInfo().noquote() << "📨 Received generic flow change notification, refreshing all flows";
    }
    loadRecentFlows();
}

void DashboardModel::handleOpenFlowById(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("flowID"));
    if (value.metaType() != QMetaType::fromType<QString>())
        return;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return;
    setActiveTab(QStringLiteral("YourFlows"));
    for (const SavedFlow &flow : std::as_const(m_recentFlows)) {
        if (flow.id == id) {
            emit openFlowRequested(flow);
            return;
        }
    }
    refreshFlows([this, id] {
        for (const SavedFlow &flow : std::as_const(m_recentFlows)) {
            if (flow.id == id) {
                emit openFlowRequested(flow);
                return;
            }
        }
    });
}

void DashboardModel::handleOpenPrepLibraryDoc(const QVariantMap &userInfo)
{
    setActiveTab(QStringLiteral("Library"));
    const QVariant value = userInfo.value(QStringLiteral("docID"));
    if (value.metaType() != QMetaType::fromType<QString>())
        return;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull() || !m_services.openLibraryDocument)
        return;
    m_services.openLibraryDocument(id);
}

void DashboardModel::setShowCommandPalette(bool shown)
{
    if (shown == m_showCommandPalette)
        return;
    m_showCommandPalette = shown;
    emit overlaysChanged();
}

void DashboardModel::toggleCommandPalette()
{
    // The join dialog takes the keys while it shows.
    if (m_showJoinFlowModal)
        return;
    setShowCommandPalette(!m_showCommandPalette);
}

void DashboardModel::deleteSelectedFlows()
{
    const int count = m_flowOps->confirmDeleteSelectedFlows();
    if (count > 0)
        m_alerts->confirmBulkDelete(count);
}

void DashboardModel::presentJoinFlow()
{
    setShowCommandPalette(false);
    setShowJoinFlowModal(true);
}

void DashboardModel::presentTemplateEditor(const std::optional<CustomFlowTemplate> &initial)
{
    if (m_showDashboardTemplateEditor)
        return;
    m_dashboardEditingTemplate = initial;
    m_showDashboardTemplateEditor = true;
    emit overlaysChanged();
}

void DashboardModel::templateEditorSaved(const CustomFlowTemplate &edited)
{
    CustomTemplateStore::shared().upsert(edited);
    closeTemplateEditor();
}

void DashboardModel::templateEditorDeleted(const QUuid &id)
{
    // Written to disk before the editor closes.
    CustomTemplateStore::shared().deleteTemplate(id);
    closeTemplateEditor();
}

void DashboardModel::closeTemplateEditor()
{
    if (!m_showDashboardTemplateEditor)
        return;
    m_showDashboardTemplateEditor = false;
    m_dashboardEditingTemplate.reset();
    emit overlaysChanged();
}

void DashboardModel::setShowWelcomeTour(bool shown)
{
    if (shown == m_showWelcomeTour)
        return;
    m_showWelcomeTour = shown;
    emit overlaysChanged();
}

QList<CommandPaletteState::CommandAction> DashboardModel::commandPaletteActions()
{
    QPointer<DashboardModel> self(this);
    dashboard::PaletteHandlers h;
    h.presentNewFlow = [self](std::optional<BaseDebateFormat> format) {
        if (self)
            self->presentNewFlow(format);
    };
    h.presentJoinFlow = [self] {
        if (self)
            self->presentJoinFlow();
    };
    h.openAI = [self] {
        if (!self)
            return;
        self->m_aiStarterPrompt.clear();
        self->setActiveTab(QStringLiteral("AI"));
    };
    h.syncNow = [self] {
        if (self)
            self->m_flowOps->syncAndRefreshFlows();
    };
    h.importFlow = [self] {
        if (self)
            emit self->importFlowRequested();
    };
    h.openPage = [self](const QString &page) {
        if (self)
            self->setActiveTab(page);
    };
    h.editProfile = [self] {
        if (self)
            self->m_sheets->setShowProfileEditor(true);
    };
    h.openFlow = [self](const SavedFlow &flow) {
        if (self)
            emit self->openFlowRequested(flow);
    };
    const bool offline = m_services.isOffline ? m_services.isOffline() : OfflineState::shared().isOffline();
    return dashboard::commandPaletteActions(offline, m_recentFlows, h,
                                            QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText));
}

void DashboardModel::setSortBy(dashboard::SortOption option)
{
    if (option == m_sortBy)
        return;
    m_sortBy = option;
    emit listOptionsChanged();
}

void DashboardModel::setYourFlowsScope(const QString &scope)
{
    if (scope == m_yourFlowsScope)
        return;
    m_yourFlowsScope = scope;
    emit listOptionsChanged();
}

QString DashboardModel::pinnedFlowDefaultsKey() const
{
    const std::optional<QString> uid = m_services.userId ? m_services.userId() : std::nullopt;
    return flowquery::pinnedDefaultsKey(uid.value_or(QString()));
}

void DashboardModel::loadPinnedFlowIds()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = pinnedFlowDefaultsKey();
    const std::optional<QByteArray> own = defaults.data(key);
    if (own && own->size() <= flowquery::kMaxStoredStarBytes) {
        m_pinnedFlowIdsData = *own;
    } else if (const std::optional<QByteArray> legacy = defaults.data(flowquery::kLegacyPinnedKey);
               !own && legacy && !legacy->isEmpty() && legacy->size() <= flowquery::kMaxStoredStarBytes) {
        m_pinnedFlowIdsData = *legacy;
        (void)defaults.set(key, *legacy);
        (void)defaults.remove(flowquery::kLegacyPinnedKey);
    } else {
        // An over-long per-account value stays stored untouched.
        m_pinnedFlowIdsData.clear();
    }
    emit listOptionsChanged();
}

void DashboardModel::setPinnedFlowIds(const QStringList &ids)
{
    m_pinnedFlowIdsData = flowquery::encodeStars(ids);
    (void)UserDefaults::standard().set(pinnedFlowDefaultsKey(), m_pinnedFlowIdsData);
    emit listOptionsChanged();
}

void DashboardModel::togglePin(const SavedFlow &flow)
{
    QStringList stars = pinnedFlowIds();
    const QString key = flowquery::starKey(flow.id);
    if (stars.removeOne(key)) {
        setPinnedFlowIds(stars);
        return;
    }
    if (!m_recentFlows.isEmpty()) {
        QSet<QString> listed;
        for (const SavedFlow &f : std::as_const(m_recentFlows))
            listed.insert(flowquery::starKey(f.id));
        stars.removeIf([&](const QString &star) { return !listed.contains(star); });
    }
    if (stars.size() >= flowquery::kMaxStars) {
        m_errorMessage = QStringLiteral("You can star up to %1 flows. Unstar one before adding another.").arg(flowquery::kMaxStars);
        emit errorRaised(m_errorMessage);
        return;
    }
    stars.append(key);
    setPinnedFlowIds(stars);
}

int DashboardModel::starredFlowsCount() const
{
    return flowquery::starredCount(m_recentFlows, pinnedFlowIds());
}

int DashboardModel::sharedFlowsCount() const
{
    return flowquery::sharedCount(m_recentFlows);
}

int DashboardModel::sharedByYouCount() const
{
    return flowquery::sharedByYouCount(m_recentFlows);
}

int DashboardModel::sharedWithYouCount() const
{
    return flowquery::sharedWithYouCount(m_recentFlows);
}

bool DashboardModel::isSharedScopeActive() const
{
    return flowquery::isSharedScopeActive(m_activeTab, m_yourFlowsScope);
}

QString DashboardModel::recentFilesSectionTitle() const
{
    return flowquery::sectionTitle(m_activeTab);
}

std::optional<flowquery::EmptyTexts> DashboardModel::emptyStateForActiveTab() const
{
    return flowquery::emptyStateFor(m_activeTab, m_yourFlowsScope);
}

QList<SavedFlow> DashboardModel::pinnedFlows() const
{
    return flowquery::splitByStars(filteredFlows(), pinnedFlowIds()).pinned;
}

QList<SavedFlow> DashboardModel::unpinnedFlows() const
{
    return flowquery::splitByStars(filteredFlows(), pinnedFlowIds()).unpinned;
}

dashboard::FlowQuery DashboardModel::flowQuery() const
{
    dashboard::FlowQuery query;
    query.page = m_activeTab;
    query.scope = m_yourFlowsScope;
    const QStringList stars = pinnedFlowIds();
    query.pinnedIds = QSet<QString>(stars.begin(), stars.end());
    query.search = m_debouncedSearchText;
    query.sort = m_sortBy;
    return query;
}

QList<SavedFlow> DashboardModel::filteredFlows() const
{
    flowquery::Query query;
    query.activeTab = m_activeTab;
    query.yourFlowsScope = m_yourFlowsScope;
    query.stars = pinnedFlowIds();
    query.search = m_debouncedSearchText;
    query.sort = m_sortBy;
    return flowquery::filteredFlows(m_recentFlows, query, m_searchIndex);
}

dashboard::FlowGroups DashboardModel::flowGroups() const
{
    return dashboard::groupFlows(filteredFlows(), flowQuery(), m_searchText);
}

dashboard::FlowListState DashboardModel::listState() const
{
    return dashboard::flowListState(m_isLoadingFlows, m_recentFlows.isEmpty(), filteredFlows().isEmpty());
}

std::optional<SavedFlow> DashboardModel::continueFlow() const
{
    return dashboard::continueFlow(m_recentFlows, {m_activeTab, m_searchText, m_isMultiSelectMode});
}

bool DashboardModel::heroReturnKeyActive() const
{
    return !(m_showDebateSetupModal || m_showCommandPalette || m_isCreatingFlow || m_showJoinFlowModal
             || m_flowOps->showShareModal() || m_flowOps->showShareHub() || m_sheets->showProfileEditor()
             || m_flowOps->showCoachInfoPopup() || m_showWelcomeTour || m_showDashboardTemplateEditor);
}

void DashboardModel::clearMultiSelectionForContextChange()
{
    if (!m_isMultiSelectMode && m_selectedFlowIds.isEmpty())
        return;
    m_isMultiSelectMode = false;
    m_selectedFlowIds.clear();
    emit listOptionsChanged();
}

void DashboardModel::setShowJoinFlowModal(bool shown)
{
    if (shown == m_showJoinFlowModal)
        return;
    m_showJoinFlowModal = shown;
    if (shown) {
        // The dialog starts offline (nearby joining) when the app is offline as it opens.
        const bool offline = m_services.isOffline ? m_services.isOffline() : OfflineState::shared().isOffline();
        m_joinConnectionMode = offline ? FlowShareConnectionMode::offline : FlowShareConnectionMode::online;
    }
    emit newFlowStateChanged();
}

bool DashboardModel::presentNewFlow(std::optional<BaseDebateFormat> format)
{
    // A second request while setup or a creation is up would reset the
    // pending round or create it twice.
    if (m_showDebateSetupModal || m_isCreatingFlow || m_showJoinFlowModal
        || dashboard::isFullWindowPage(m_activeTab))
        return false;
    m_tempDebateConfig = DebateConfiguration();
    if (!format)
        format = baseFormat(UserDefaults::standard().string(QStringLiteral("defaultDebateFormat")));
    if (format)
        m_tempDebateConfig.baseFormat = *format;
    m_showDebateSetupModal = true;
    emit newFlowStateChanged();
    emit debateSetupRequested();
    return true;
}

std::optional<BaseDebateFormat> DashboardModel::baseFormat(const std::optional<QString> &setting)
{
    if (setting == QLatin1String("PF"))
        return BaseDebateFormat::publicForum;
    if (setting == QLatin1String("LD"))
        return BaseDebateFormat::lincolnDouglas;
    if (setting == QLatin1String("Policy"))
        return BaseDebateFormat::policy;
    return std::nullopt;
}

QList<CommandPaletteState::CommandAction> DashboardModel::newFlowPaletteActions()
{
    QPointer<DashboardModel> self(this);
    const auto present = [self](std::optional<BaseDebateFormat> format) {
        return [self, format] {
            if (self)
                self->presentNewFlow(format);
        };
    };
    return {{QStringLiteral("new.blank"), QStringLiteral("New Blank Ziri"), QStringLiteral("plus"), QStringLiteral("Ctrl+N"),
             present(std::nullopt)},
            {QStringLiteral("new.policy"), QStringLiteral("New Policy Ziri"), QStringLiteral("rectangle.grid.3x2"),
             std::nullopt, present(BaseDebateFormat::policy)},
            {QStringLiteral("new.ld"), QStringLiteral("New Lincoln-Douglas Ziri"), QStringLiteral("person.2"), std::nullopt,
             present(BaseDebateFormat::lincolnDouglas)},
            {QStringLiteral("new.pf"), QStringLiteral("New Public Forum Ziri"), QStringLiteral("message"), std::nullopt,
             present(BaseDebateFormat::publicForum)}};
}

bool DashboardModel::presentNewFlowFromTemplate(const QString &templateId)
{
    if (templateId == QLatin1String("policy"))
        return presentNewFlow(BaseDebateFormat::policy);
    if (templateId == QLatin1String("ld"))
        return presentNewFlow(BaseDebateFormat::lincolnDouglas);
    if (templateId == QLatin1String("pf"))
        return presentNewFlow(BaseDebateFormat::publicForum);
    if (templateId.startsWith(QLatin1String("custom:"))) {
        const QUuid id = QUuid::fromString(templateId.mid(7));
        for (const CustomFlowTemplate &custom : CustomTemplateStore::shared().templates()) {
            if (!id.isNull() && custom.id == id) {
                if (!presentNewFlow())
                    return false;
                m_tempDebateConfig = DebateConfiguration();
                m_tempDebateConfig.selectCustomTemplate(custom);
                return true;
            }
        }
    }
    return presentNewFlow();
}

void DashboardModel::finishDebateSetup(bool started, const DebateConfiguration &config)
{
    if (!m_showDebateSetupModal)
        return;
    m_showDebateSetupModal = false;
    m_tempDebateConfig = config;
    if (!started) {
        emit newFlowStateChanged();
        return;
    }
    emit newFlowStateChanged();
    m_flowOps->createNewFlowFromSetup(config);
}

std::optional<UserProfile> DashboardModel::profile() const
{
    return m_services.profile ? m_services.profile() : std::nullopt;
}

} // namespace qs
