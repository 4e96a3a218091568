#include "DashboardModel.h"

#include "core/AuthManager.h"
#include "core/Constants.h"
#include "core/LocalCacheManager.h"
#include "core/OfflineState.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "formats/CustomFlowTemplate.h"
#include "formats/CustomTemplateStore.h"
#include "formats/DebateFormats.h"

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

} // namespace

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
    services.saveFlow = [](const SavedFlow &flow, std::function<void(bool, std::optional<QString>)> done) {
        VeruRazaraz::shared().saveFlow(flow, VeruRazaraz::shared().getUserIdFromKeychain(), true, std::move(done));
    };
    services.fetchTeamPosts = [](dashboard::TeamPostsCompletion done) {
        dashboard::fetchTeamPosts(VeruRazaraz::shared(), 0, std::move(done));
    };
    return services;
}

DashboardModel::DashboardModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(
        Notifications::flowsDidChange, this,
        [this](const Notification &note) { handleFlowsDidChange(note.object); },
        NotificationCenter::Delivery::MainThread);
    center.addObserver(
        Notifications::qsOpenFlowByID, this,
        [this](const Notification &note) { handleOpenFlowById(note.userInfo); },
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
    } else {
        const QString last = lastActiveTabByUID().value(key);
        if (!last.isEmpty() && last != m_activeTab)
            setActiveTab(last);
    }
    lastActiveTabByUID().insert(key, m_activeTab);
    loadRecentFlows();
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

void DashboardModel::loadRecentFlows()
{
    const quint64 generation = ++m_flowLoadGeneration;
    setLoading(true);
    QPointer<DashboardModel> self(this);
    m_services.fetchFlows(false, [self, generation](std::optional<QList<SavedFlow>> flows,
                                                    std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, generation, flows = std::move(flows), message = std::move(message)] {
            if (!self || generation != self->m_flowLoadGeneration)
                return;
            if (message)
                qInfo().noquote() << "⚠️ fetchAllFlows returned with error:" << *message;
            self->setLoading(false);
            self->applyFlowList(flows);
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
                if (m_services.pendingSyncIds)
                    m_pendingSyncFlowIds = m_services.pendingSyncIds();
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

void DashboardModel::setPinnedFlowIds(const QSet<QString> &ids)
{
    m_pinnedFlowIds = ids;
    emit listOptionsChanged();
}

dashboard::FlowQuery DashboardModel::flowQuery() const
{
    dashboard::FlowQuery query;
    query.page = m_activeTab;
    query.scope = m_yourFlowsScope;
    query.pinnedIds = m_pinnedFlowIds;
    query.search = m_debouncedSearchText;
    query.sort = m_sortBy;
    return query;
}

QList<SavedFlow> DashboardModel::filteredFlows() const
{
    return dashboard::filteredFlows(m_recentFlows, flowQuery());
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
    if (!format) {
        const QString stored = UserDefaults::standard().string(QStringLiteral("defaultDebateFormat")).value_or(QString());
        format = fromRawValue<BaseDebateFormat>(stored);
    }
    if (format)
        m_tempDebateConfig.baseFormat = *format;
    m_showDebateSetupModal = true;
    emit newFlowStateChanged();
    emit debateSetupRequested();
    return true;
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
    dashboard::NewFlowPlan plan;
    plan.format = rawValue(config.resolvedFormat());
    plan.side = rawValue(config.side);
    plan.topic = config.topic;
    if (config.isCustomTemplate()) {
        plan.customSegments = config.customColumns;
        plan.customDurations = config.customDurations;
    }
    plan.customPrepSeconds = config.effectivePrepSeconds();
    plan.columns = int(builtInFlowSegments(plan.format, plan.side, std::nullopt).size());
    const std::optional<UserProfile> who = profile();
    const std::optional<QString> uid = m_services.userId ? m_services.userId() : std::nullopt;
    const SavedFlow flow = dashboard::newFlowFromPlan(plan, uid.value_or(QString()),
                                                      who ? who->displayName : std::nullopt,
                                                      QDateTime::currentDateTimeUtc());
    m_isCreatingFlow = true;
    emit newFlowStateChanged();
    QPointer<DashboardModel> self(this);
    m_services.saveFlow(flow, [self, flow](bool saved, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, flow, saved, message] {
            if (!self)
                return;
            self->m_isCreatingFlow = false;
            emit self->newFlowStateChanged();
            if (!saved) {
                self->m_errorMessage = message.value_or(QStringLiteral("Failed to create flow"));
                emit self->errorRaised(self->m_errorMessage);
                return;
            }
            emit self->newFlowCreated(flow);
        });
    });
}

std::optional<UserProfile> DashboardModel::profile() const
{
    return m_services.profile ? m_services.profile() : std::nullopt;
}

} // namespace qs
