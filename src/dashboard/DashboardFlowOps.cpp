#include "DashboardFlowOps.h"

#include "DashboardModel.h"
#include "TeamHomeInfo.h"

#include "core/Constants.h"
#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "flow/FlowFileTransfer.h"
#include "flow/GridModel.h"
#include "flow/OfflineFlowShareCode.h"
#include "flow/OfflineRovozEradLaunchCoordinator.h"
#include "formats/CustomFlowTemplate.h"
#include "formats/DebateFormats.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Safety.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace qs {

namespace {

QString upperId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString countedFlows(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" flow") : QStringLiteral(" flows"));
}

QCoro::Task<void> runPendingSync(std::function<void()> done)
{
    auto pending = SyncManager::shared().syncPendingFlows();
    co_await pending;
    done();
}

} // namespace

DashboardFlowOps::Services DashboardFlowOps::sharedServices()
{
    Services s;
    s.contentActionAccountID = [] { return LocalCacheManager::shared().activeUserID().value_or(QString()); };
    s.currentUserDisplayName = [] { return VeruRazaraz::shared().currentUserDisplayName(); };
    s.saveFlow = [](const SavedFlow &flow, std::optional<QString> expected, Done done) {
        VeruRazaraz::shared().saveFlow(flow, expected, false, std::move(done));
    };
    s.fetchFlow = [](const SavedFlow &flow, FlowReply reply) {
        VeruRazaraz::shared().fetchFlow(flow, true, std::move(reply));
    };
    s.fetchFlowById = [](const QUuid &id, const QString &owner, FlowReply reply) {
        VeruRazaraz::shared().fetchFlow(id, owner, false, std::move(reply));
    };
    s.hydrate = [](const SavedFlow &flow, const QString &account, std::function<void(Result<SavedFlow>)> done) {
        VeruRazaraz::shared().hydrateFlowForContentAction(flow, account, std::move(done));
    };
    s.deleteFlow = [](const SavedFlow &flow, Done done) { VeruRazaraz::shared().deleteFlow(flow, std::move(done)); };
    s.generateShareCode = [](const QString &id, std::function<void(std::optional<QString>, std::optional<QString>)> done) {
        VeruRazaraz::shared().generateShareCode(id, std::move(done));
    };
    s.joinFlow = [](const QString &code, std::function<void(Result<FlowJoinReceipt>)> done) {
        VeruRazaraz::shared().joinFlowWithCodeDetailed(code, std::move(done));
    };
    s.readFlowFile = [](const QString &path) { return VeruRazaraz::shared().importFlow(path); };
    s.flowListHolds = [](const QUuid &id, std::function<void(std::optional<bool>)> done) {
        VeruRazaraz::shared().fetchAllFlows(false, [id, done](std::optional<QList<SavedFlow>> flows, std::optional<QString>) {
            if (!flows) {
                done(std::nullopt);
                return;
            }
            done(std::any_of(flows->begin(), flows->end(), [&](const SavedFlow &f) { return f.id == id; }));
        });
    };
    s.cacheHolds = [](const QUuid &id) { return LocalCacheManager::shared().loadLocalFlow(id).has_value(); };
    s.writeFlowFile = [](const SavedFlow &flow, const QString &path) { return FlowFileTransfer::exportFlow(flow, path); };
    s.background = [](std::function<void()> work) { dispatch::background(std::move(work)); };
    s.canUpload = [] { return SyncManager::shared().isOnline() && !VeruRazaraz::shared().isOfflineMode(); };
    s.syncPendingFlows = [](std::function<void()> done) { runPendingSync(std::move(done)); };
    s.isSyncing = [] { return SyncManager::shared().syncStatus().kind == SyncStatus::Kind::Syncing; };
    s.fetchTeamPosts = [](dashboard::TeamPostsCompletion done) {
        dashboard::fetchTeamPosts(VeruRazaraz::shared(), 0, std::move(done));
    };
    s.addTeamPrepFlowLink = [](const QString &flowId, const QString &title, Done done) {
        boost::json::object body;
        body["flow_id"] = json::toJson(flowId);
        if (!title.isEmpty())
            body["title"] = json::toJson(title);
        VeruRazaraz &client = VeruRazaraz::shared();
        Result<UrlRequest> request = client.createURLRequest(QStringLiteral("/team/prep/flow_link"), "POST", body);
        if (!request) {
            done(false, request.error().description);
            return;
        }
        client.performRequest(request.value(), [done](Result<BoundedHTTPResult> result) {
            // The created item is an object; anything else is no confirmation.
            if (!result)
                done(false, result.error().description);
            else if (!json::parseObject(result->data))
                done(false, std::nullopt);
            else
                done(true, std::nullopt);
        });
    };
    s.scheduleOfflineAction = [](const QUuid &id, const std::optional<QString> &code) {
        OfflineRovozEradLaunchCoordinator::shared().schedule(
            code ? OfflineRovozEradLaunchCoordinator::Action::join(*code) : OfflineRovozEradLaunchCoordinator::Action::share(),
            id);
    };
    return s;
}

namespace {

// A model built with only some services (a view test, a screen that never
// shares) still answers every operation: a missing service fails plainly
// instead of calling an empty function.
DashboardFlowOps::Services withStandIns(DashboardFlowOps::Services s)
{
    using Done = DashboardFlowOps::Done;
    const QString unavailable = QStringLiteral("This action is not available here.");
    if (!s.contentActionAccountID)
        s.contentActionAccountID = [] { return QString(); };
    if (!s.currentUserDisplayName)
        s.currentUserDisplayName = [] { return QString(); };
    if (!s.saveFlow)
        s.saveFlow = [unavailable](const SavedFlow &, std::optional<QString>, Done done) { done(false, unavailable); };
    if (!s.fetchFlow)
        s.fetchFlow = [](const SavedFlow &, DashboardFlowOps::FlowReply reply) { reply(std::nullopt, std::nullopt); };
    if (!s.fetchFlowById)
        s.fetchFlowById = [](const QUuid &, const QString &, DashboardFlowOps::FlowReply reply) { reply(std::nullopt, std::nullopt); };
    if (!s.hydrate)
        s.hydrate = [unavailable](const SavedFlow &, const QString &, std::function<void(Result<SavedFlow>)> done) {
            done(Error(QStringLiteral("FlowContentHydration"), 1, unavailable));
        };
    if (!s.deleteFlow)
        s.deleteFlow = [unavailable](const SavedFlow &, Done done) { done(false, unavailable); };
    if (!s.generateShareCode)
        s.generateShareCode = [unavailable](const QString &, std::function<void(std::optional<QString>, std::optional<QString>)> done) {
            done(std::nullopt, unavailable);
        };
    if (!s.joinFlow)
        s.joinFlow = [unavailable](const QString &, std::function<void(Result<FlowJoinReceipt>)> done) {
            done(Error(QStringLiteral("JoinFlow"), 0, unavailable));
        };
    if (!s.readFlowFile)
        s.readFlowFile = [unavailable](const QString &) -> Result<SavedFlow> { return Error(QStringLiteral("FlowDocumentError"), 0, unavailable); };
    if (!s.flowListHolds)
        s.flowListHolds = [](const QUuid &, std::function<void(std::optional<bool>)> done) { done(std::nullopt); };
    if (!s.cacheHolds)
        s.cacheHolds = [](const QUuid &) { return false; };
    if (!s.writeFlowFile)
        s.writeFlowFile = [](const SavedFlow &flow, const QString &path) { return FlowFileTransfer::exportFlow(flow, path); };
    if (!s.background)
        s.background = [](std::function<void()> work) { dispatch::background(std::move(work)); };
    if (!s.canUpload)
        s.canUpload = [] { return false; };
    if (!s.syncPendingFlows)
        s.syncPendingFlows = [](std::function<void()> done) { done(); };
    if (!s.isSyncing)
        s.isSyncing = [] { return false; };
    return s;
}

} // namespace

DashboardFlowOps::DashboardFlowOps(DashboardModel &model, Services services)
    : QObject(&model)
    , m_model(model)
    , m_services(withStandIns(std::move(services)))
{
}

QList<SavedFlow> &DashboardFlowOps::flows()
{
    return m_model.m_recentFlows;
}

std::optional<QString> DashboardFlowOps::signedInUserId() const
{
    std::optional<QString> uid = m_model.m_services.userId ? m_model.m_services.userId() : std::nullopt;
    if (uid && uid->isEmpty())
        uid.reset();
    return uid;
}

void DashboardFlowOps::after(int ms, std::function<void()> work)
{
    m_model.m_services.schedule(ms, this, std::move(work));
}

void DashboardFlowOps::raiseError(const QString &message)
{
    m_model.m_errorMessage = message;
    emit m_model.errorRaised(message);
}

// ---- creating a flow ----

SavedFlow DashboardFlowOps::flowFromSetup(const DebateConfiguration &config, const QString &owner,
                                          const std::optional<QString> &ownerDisplayName, const QDateTime &now)
{
    const bool custom = config.isCustomTemplate();
    const QString formatKey = rawValue(config.resolvedFormat());
    const QString side = config.side == DebateSide::aff ? QStringLiteral("Affirmative") : QStringLiteral("Negative");
    const QStringList source = config.customColumns ? *config.customColumns : builtInFlowSegments(formatKey, side, std::nullopt);
    QStringList headers;
    for (qsizetype i = 0; i < source.size(); ++i)
        headers.append(GridModel::sanitizedHeader(source.at(i)).value_or(QStringLiteral("Column %1").arg(i + 1)));

    SavedFlow flow;
    flow.id = QUuid::createUuid();
    flow.name = config.topic.isEmpty() ? QStringLiteral("Untitled Ziri") : config.topic;
    if (custom) {
        const QString name = config.customTemplateName.trimmed();
        flow.format = name.isEmpty() ? QStringLiteral("Custom") : name;
        flow.customSegments = headers;
        flow.customDurations = sanitizedSpeechDurations(config.customDurations);
        if (config.customPrepSeconds)
            flow.customPrepSeconds = CustomFlowTemplate::clampedPrep(*config.customPrepSeconds);
    } else {
        flow.format = formatKey;
        flow.side = side;
        flow.startsFirst = config.speaker == SpeakerOrder::first ? QStringLiteral("True") : QStringLiteral("False");
    }
    const qint64 rows = CustomFlowTemplate::clampedRows(config.customRows.value_or(17));
    flow.flowData = FlowGrid(rows, QStringList(headers.size(), QString()));
    flow.dateCreated = now.toUTC();
    flow.lastModified = flow.dateCreated;
    flow.owner = owner;
    flow.ownerDisplayName = ownerDisplayName.value_or(QStringLiteral("User"));
    flow.status = QStringLiteral("Draft");
    return flow;
}

bool DashboardFlowOps::createNewFlowFromSetup(const DebateConfiguration &config)
{
    if (m_model.m_isCreatingFlow)
        return false; // a second Start while the first is saving
    // The flow belongs to the account whose cache is visible; without one
    // there is nobody to own it.
    const QString account = m_services.contentActionAccountID();
    if (account.isEmpty()) {
        raiseError(QStringLiteral("Your session ended. Sign in again before creating a flow."));
        return false;
    }
    const std::optional<UserProfile> profile = m_model.profile();
    const std::optional<QString> displayName = profile ? profile->displayName : std::nullopt;
    const SavedFlow flow = flowFromSetup(config, signedInUserId().value_or(account), displayName,
                                         QDateTime::currentDateTimeUtc());
    m_model.m_isCreatingFlow = true;
    emit m_model.newFlowStateChanged();
    QPointer<DashboardFlowOps> self(this);
    m_services.saveFlow(flow, account, [self, flow, account](bool saved, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, flow, account, saved, message] {
            if (!self)
                return;
            if (!saved) {
                self->m_model.m_isCreatingFlow = false;
                emit self->m_model.newFlowStateChanged();
                self->raiseError(message.value_or(QStringLiteral("Failed to create flow")));
                return;
            }
            qInfo().noquote() << "✅ Ziri saved to backend, verifying before navigation...";
            self->verifyAndNavigateToFlow(flow, 3, account, true);
        });
    });
    return true;
}

void DashboardFlowOps::verifyAndNavigateToFlow(const SavedFlow &flow, int retries, const QString &account, bool creation)
{
    // A confirmation that arrives after the account changed must not open
    // the flow in the other account's dashboard.
    const auto finish = [this, account, creation](const std::optional<SavedFlow> &open, bool reload) {
        const bool sameAccount = account == m_services.contentActionAccountID();
        if (creation) {
            m_model.m_isCreatingFlow = false;
            emit m_model.newFlowStateChanged();
        }
        if (!sameAccount || !open) {
            qInfo().noquote() << "⛔ The account changed before the new flow could open";
            return;
        }
        if (reload) {
            m_model.loadRecentFlows();
            NotificationCenter::defaultCenter().post(Notifications::flowsDidChange);
        }
        emit m_model.newFlowCreated(*open);
    };
    if (retries < 1) {
        qInfo().noquote() << "❌ Max retries reached, navigating with local flow";
        finish(flow, false);
        return;
    }
    qInfo().noquote() << QStringLiteral("🔍 Verifying flow exists in backend (attempt %1/3)...").arg(4 - retries);
    QPointer<DashboardFlowOps> self(this);
    m_services.fetchFlow(flow, [self, flow, retries, account, creation, finish](std::optional<SavedFlow> fetched,
                                                                               std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, flow, retries, account, creation, finish, fetched, message] {
            if (!self)
                return;
            if (fetched) {
                qInfo().noquote() << "✅ Ziri confirmed in backend, navigating...";
                finish(fetched, true);
                return;
            }
            qInfo().noquote() << "⏳ Ziri not found yet, retrying in 1 second... (" << message.value_or(QStringLiteral("no error")) << ")";
            self->after(kVerifyRetryMs, [self, flow, retries, account, creation] {
                if (self)
                    self->verifyAndNavigateToFlow(flow, retries - 1, account, creation);
            });
        });
    });
}

// ---- manual sync ----

void DashboardFlowOps::syncAndRefreshFlows(std::function<void()> done)
{
    if (m_isManualSyncRunning) {
        if (done)
            done();
        return;
    }
    m_isManualSyncRunning = true;
    emit stateChanged();
    QPointer<DashboardFlowOps> self(this);
    const bool upload = m_services.canUpload && m_services.canUpload();
    auto refresh = [self, upload, done] {
        if (!self)
            return;
        self->m_model.refreshFlows([self, upload, done] {
            if (!self)
                return;
            if (upload)
                qInfo().noquote() << "✅ Manual sync+refresh finished";
            self->m_isManualSyncRunning = false;
            emit self->stateChanged();
            if (done)
                done();
        });
    };
    if (upload)
        m_services.syncPendingFlows([self, refresh] { dispatch::toMain(self.data(), refresh); });
    else
        refresh();
}

bool DashboardFlowOps::headerSyncDisabled() const
{
    return (m_services.isSyncing && m_services.isSyncing()) || m_model.isLoadingFlows() || m_isManualSyncRunning;
}

// ---- multi-select and deleting ----

const QSet<QUuid> &DashboardFlowOps::selectedFlowIds() const
{
    return m_model.m_selectedFlowIds;
}

void DashboardFlowOps::toggleMultiSelectMode()
{
    if (m_model.m_isMultiSelectMode) {
        m_model.m_selectedFlowIds.clear();
        m_model.m_isMultiSelectMode = false;
    } else {
        m_model.m_isMultiSelectMode = true;
    }
    emit m_model.listOptionsChanged();
}

void DashboardFlowOps::toggleFlowSelection(const SavedFlow &flow)
{
    QSet<QUuid> &selected = m_model.m_selectedFlowIds;
    if (!selected.remove(flow.id))
        selected.insert(flow.id);
    emit m_model.listOptionsChanged();
}

void DashboardFlowOps::toggleSelectAllVisible()
{
    QSet<QUuid> visible;
    for (const SavedFlow &flow : m_model.filteredFlows())
        visible.insert(flow.id);
    QSet<QUuid> &selected = m_model.m_selectedFlowIds;
    if (selected.contains(visible))
        selected.subtract(visible);
    else
        selected.unite(visible);
    emit m_model.listOptionsChanged();
}

int DashboardFlowOps::confirmDeleteSelectedFlows()
{
    QSet<QUuid> visible;
    for (const SavedFlow &flow : m_model.filteredFlows())
        visible.insert(flow.id);
    m_model.m_selectedFlowIds.intersect(visible);
    if (m_model.m_selectedFlowIds.isEmpty()) {
        m_model.clearMultiSelectionForContextChange();
        return 0;
    }
    m_pendingBulkDeleteCount = int(m_model.m_selectedFlowIds.size());
    emit m_model.listOptionsChanged();
    emit stateChanged();
    return m_pendingBulkDeleteCount;
}

QString DashboardFlowOps::bulkDeleteTitle(int count)
{
    return QStringLiteral("Delete ") + countedFlows(count) + u'?';
}

QString DashboardFlowOps::bulkDeleteMessage(int count)
{
    return QStringLiteral("This will permanently delete ") + countedFlows(count)
           + QStringLiteral(". This action cannot be undone.");
}

QString DashboardFlowOps::singleDeleteMessage(const QString &name)
{
    return QStringLiteral("Are you sure you want to delete '") + name + QStringLiteral("'? This action cannot be undone.");
}

void DashboardFlowOps::performBulkDelete()
{
    QList<SavedFlow> targets;
    for (const SavedFlow &flow : std::as_const(flows())) {
        if (m_model.m_selectedFlowIds.contains(flow.id))
            targets.append(flow);
    }
    if (targets.isEmpty())
        return;
    m_isBulkDeleting = true;
    emit stateChanged();
    struct Progress {
        int outstanding = 0;
        QSet<QUuid> deleted;
        QStringList failures;
    };
    auto progress = std::make_shared<Progress>();
    progress->outstanding = int(targets.size());
    QPointer<DashboardFlowOps> self(this);
    for (const SavedFlow &target : std::as_const(targets)) {
        const QUuid id = target.id;
        const QString name = target.name;
        m_services.deleteFlow(target, [self, progress, id, name](bool ok, std::optional<QString> message) {
            dispatch::toMain(self.data(), [self, progress, id, name, ok, message] {
                if (!self)
                    return;
                if (ok) {
                    progress->deleted.insert(id);
                } else {
                    progress->failures.append(name);
                    qInfo().noquote() << "❌ Bulk delete failed:" << message.value_or(QStringLiteral("unknown error"));
                }
                if (--progress->outstanding == 0)
                    self->finalizeBulkDelete(progress->deleted, progress->failures);
            });
        });
    }
}

void DashboardFlowOps::finalizeBulkDelete(const QSet<QUuid> &deleted, const QStringList &failures)
{
    flows().removeIf([&](const SavedFlow &flow) { return deleted.contains(flow.id); });
    m_model.m_selectedFlowIds.clear();
    m_model.m_isMultiSelectMode = false;
    m_isBulkDeleting = false;
    m_pendingBulkDeleteCount = 0;
    emit m_model.flowsChanged();
    emit m_model.listOptionsChanged();
    emit stateChanged();
    if (!failures.isEmpty())
        raiseError(QStringLiteral("Couldn't delete ") + countedFlows(int(failures.size())) + QStringLiteral(": ")
                   + failures.join(QStringLiteral(", ")));
}

void DashboardFlowOps::deleteFlow(const SavedFlow &flow)
{
    QPointer<DashboardFlowOps> self(this);
    const QUuid id = flow.id;
    m_services.deleteFlow(flow, [self, id](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, id, ok, message] {
            if (!self)
                return;
            if (!ok) {
                self->raiseError(message.value_or(QStringLiteral("Failed to delete flow")));
                return;
            }
            self->flows().removeIf([&](const SavedFlow &f) { return f.id == id; });
            emit self->m_model.flowsChanged();
        });
    });
}

// ---- share codes ----

QList<SavedFlow> DashboardFlowOps::shareableFlows() const
{
    QList<SavedFlow> kept;
    for (const SavedFlow &flow : m_model.m_recentFlows) {
        if (!(flow.accessType && *flow.accessType == QLatin1String("shared")))
            kept.append(flow);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SavedFlow &a, const SavedFlow &b) { return a.lastModified > b.lastModified; });
    return kept;
}

void DashboardFlowOps::setShowShareHub(bool shown)
{
    if (shown == m_showShareHub)
        return;
    m_showShareHub = shown;
    emit stateChanged();
}

void DashboardFlowOps::presentShare(const SavedFlow &flow)
{
    m_flowToShare = flow;
    m_shareCode.clear();
    // A reply still on its way belongs to the previous dialog.
    ++m_shareRequest;
    m_isGeneratingShareCode = false;
    m_showShareModal = true;
    emit stateChanged();
    emit shareModalRequested();
}

void DashboardFlowOps::openShareFromHub(const SavedFlow &flow)
{
    setShowShareHub(false);
    QPointer<DashboardFlowOps> self(this);
    after(kPresentationSwapMs, [self, flow] {
        if (self)
            self->presentShare(flow);
    });
}

void DashboardFlowOps::openJoinFromHub()
{
    setShowShareHub(false);
    QPointer<DashboardFlowOps> self(this);
    after(kPresentationSwapMs, [self] {
        if (!self)
            return;
        self->m_model.setShowJoinFlowModal(true);
        emit self->joinModalRequested();
    });
}

void DashboardFlowOps::setShowShareModal(bool shown)
{
    if (shown == m_showShareModal)
        return;
    m_showShareModal = shown;
    emit stateChanged();
}

void DashboardFlowOps::generateShareCode()
{
    if (!m_flowToShare)
        return;
    const SavedFlow flow = *m_flowToShare;
    const quint64 request = ++m_shareRequest;
    m_isGeneratingShareCode = true;
    emit stateChanged();
    QPointer<DashboardFlowOps> self(this);
    m_services.generateShareCode(upperId(flow.id), [self, flow, request](std::optional<QString> code,
                                                                        std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, flow, request, code, message] {
            if (!self || request != self->m_shareRequest || !self->m_flowToShare
                || self->m_flowToShare->id != flow.id)
                return; // another flow's dialog, or a newer request, owns the state now
            self->m_isGeneratingShareCode = false;
            if (code) {
                self->m_shareCode = *code;
                self->markFlowSharedLocally(flow);
                emit self->stateChanged();
                return;
            }
            self->m_showShareModal = false;
            emit self->stateChanged();
            const QString text = message.value_or(QStringLiteral("Failed to generate share code"));
            self->after(kPresentationSwapMs, [self, text] {
                if (self)
                    emit self->shareErrorRaised(text);
            });
        });
    });
}

void DashboardFlowOps::markFlowSharedLocally(const SavedFlow &flow)
{
    const auto mark = [](SavedFlow &f) {
        f.isShared = true;
        f.ownerId = f.routingOwnerId();
        f.flowPath = f.routingFlowPath();
        if (!f.accessType)
            f.accessType = QStringLiteral("owned");
    };
    for (SavedFlow &listed : flows()) {
        if (listed.id == flow.id) {
            mark(listed);
            emit m_model.flowsChanged();
            break;
        }
    }
    if (m_flowToShare)
        mark(*m_flowToShare);
}

void DashboardFlowOps::openFlowForOfflineSharing()
{
    QPointer<DashboardFlowOps> self(this);
    if (m_flowToShare && !isCollaborative(*m_flowToShare)) {
        const SavedFlow flow = *m_flowToShare;
        if (m_services.scheduleOfflineAction)
            m_services.scheduleOfflineAction(flow.id, std::nullopt);
        setShowShareModal(false);
        after(kPresentationSwapMs, [self, flow] {
            if (self)
                emit self->m_model.openFlowRequested(flow);
        });
        return;
    }
    setShowShareModal(false);
    after(kPresentationSwapMs, [self] {
        if (self)
            emit self->shareErrorRaised(QStringLiteral("Offline sharing is available for private local flows."));
    });
}

void DashboardFlowOps::addFlowToTeamPrep(const SavedFlow &flow)
{
    if (!m_services.addTeamPrepFlowLink)
        return;
    QPointer<DashboardFlowOps> self(this);
    m_services.addTeamPrepFlowLink(upperId(flow.id), flow.name, [self](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, ok, message] {
            if (!self)
                return;
            if (ok)
                NotificationCenter::defaultCenter().post(Notifications::flowsDidChange);
            else
                self->raiseError(message.value_or(QStringLiteral("Couldn’t add that flow to Team Prep.")));
        });
    });
}

// ---- joining online ----

std::optional<QString> DashboardFlowOps::friendlyJoinError(const std::optional<QString> &raw)
{
    if (!raw)
        return std::nullopt;
    if (*raw == QLatin1String("collab_limit_exceeded"))
        return QStringLiteral("This flow is full. Ask the owner to free up a collaborator spot.");
    if (*raw == QLatin1String("unique_collaborator_limit_exceeded"))
        return QStringLiteral("The owner has reached their limit of different collaborators. Ask them to free up a spot.");
    if (*raw == QLatin1String("email_verification_required"))
        return QStringLiteral("Your account's email isn't verified yet, so joining is locked. Check your inbox for "
                              "the Quillstone verification code, then try again.");
    return raw;
}

void DashboardFlowOps::performJoinFlow(const QString &code, Done completion)
{
    const std::optional<QString> validated = FlowShareCodeInput::validatedSubmission(code);
    if (!validated) {
        completion(false, QStringLiteral("Enter the complete share code exactly as the owner sent it."));
        return;
    }
    QPointer<DashboardFlowOps> self(this);
    m_services.joinFlow(*validated, [self, completion](Result<FlowJoinReceipt> result) {
        dispatch::toMain(self.data(), [self, completion, result] {
            if (!self)
                return;
            if (!result) {
                completion(false, friendlyJoinError(result.error().description));
                return;
            }
            const FlowJoinReceipt receipt = result.value();
            if (!self->installFlowIfNoCollision(receipt)) {
                completion(false, QStringLiteral("A different flow with the same id is already on this device, "
                                                 "so the shared flow can't be added."));
                return;
            }
            DashboardModel &model = self->m_model;
            ++model.m_searchTicket; // the pending debounce must never fire
            model.m_searchText.clear();
            model.m_debouncedSearchText.clear();
            emit model.searchTextChanged(QString());
            emit model.debouncedSearchTextChanged(QString());
            model.setYourFlowsScope(QStringLiteral("All"));
            model.setActiveTab(QStringLiteral("YourFlows"));
            completion(true, std::nullopt);
        });
    });
}

void DashboardFlowOps::installJoinedFlow(const FlowJoinReceipt &receipt)
{
    (void)installFlowIfNoCollision(receipt);
}

bool DashboardFlowOps::installFlowIfNoCollision(const FlowJoinReceipt &receipt)
{
    const std::optional<QString> uid = signedInUserId();
    const QString access = uid && *uid == receipt.ownerID ? QStringLiteral("owned") : QStringLiteral("shared");
    QList<SavedFlow> &list = flows();
    const auto listed = std::find_if(list.begin(), list.end(), [&](const SavedFlow &f) { return f.id == receipt.flowID; });
    if (listed != list.end()) {
        if (listed->routingOwnerId() != receipt.ownerID) {
            // Another owner's flow under the same id stays; joining would
            // otherwise hand the user a flow that is not the shared one.
            qInfo().noquote() << "⛔ Joined Ziri UUID collides with a different local owner";
            return false;
        }
        listed->isShared = true;
        listed->ownerId = receipt.ownerID;
        listed->flowPath = receipt.flowPath;
        listed->accessType = access;
    } else {
        SavedFlow placeholder;
        placeholder.id = receipt.flowID;
        placeholder.name = QStringLiteral("Shared Ziri");
        placeholder.format = QStringLiteral("Policy");
        placeholder.flowData = {};
        placeholder.dateCreated = QDateTime::currentDateTimeUtc();
        placeholder.lastModified = placeholder.dateCreated;
        placeholder.isShared = true;
        placeholder.owner = receipt.ownerID;
        placeholder.ownerId = receipt.ownerID;
        placeholder.flowPath = receipt.flowPath;
        placeholder.accessType = access;
        placeholder.status = QStringLiteral("Shared");
        placeholder.contentOmitted = true;
        list.prepend(placeholder);
    }
    m_model.refreshPendingAndIndex();
    emit m_model.flowsChanged();

    QPointer<DashboardFlowOps> self(this);
    const QUuid id = receipt.flowID;
    const QString owner = receipt.ownerID;
    m_services.fetchFlowById(id, owner, [self, id, owner](std::optional<SavedFlow> fetched, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, id, owner, fetched, message] {
            if (!self)
                return;
            if (!fetched || fetched->id != id || fetched->routingOwnerId() != owner || fetched->contentOmitted) {
                if (message)
                    qInfo().noquote() << "⚠️ Joined flow will hydrate on open:" << *message;
                return;
            }
            QList<SavedFlow> &list = self->flows();
            const auto sameOwner = std::find_if(list.begin(), list.end(), [&](const SavedFlow &f) {
                return f.id == id && f.routingOwnerId() == owner;
            });
            if (sameOwner != list.end())
                *sameOwner = *fetched;
            else if (std::none_of(list.begin(), list.end(), [&](const SavedFlow &f) { return f.id == id; }))
                list.prepend(*fetched);
            else
                return;
            self->m_model.refreshPendingAndIndex();
            emit self->m_model.flowsChanged();
        });
    });
    return true;
}

// ---- joining offline ----

SavedFlow DashboardFlowOps::offlineJoinShellFlow(const QString &owner, const std::optional<QString> &ownerDisplayName,
                                                 const QDateTime &now)
{
    SavedFlow flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Nearby Ziri");
    flow.format = QStringLiteral("Policy");
    const qsizetype columns = builtInFlowSegments(QStringLiteral("Policy"), QStringLiteral("Affirmative"), std::nullopt).size();
    flow.flowData = FlowGrid(17, QStringList(columns, QString()));
    flow.dateCreated = now.toUTC();
    flow.lastModified = flow.dateCreated;
    flow.owner = owner;
    flow.ownerDisplayName = ownerDisplayName.value_or(QStringLiteral("User"));
    flow.status = QStringLiteral("Draft");
    flow.side = QStringLiteral("Affirmative");
    flow.startsFirst = QStringLiteral("False");
    return flow;
}

void DashboardFlowOps::performOfflineJoinFlow(const QString &code, Done completion)
{
    const std::optional<QString> normalized = OfflineFlowShareCode::normalized(code);
    if (!normalized) {
        completion(false, QStringLiteral("Enter the complete DAZE-RIROZER share code."));
        return;
    }
    const QString account = m_services.contentActionAccountID();
    if (account.isEmpty()) {
        completion(false, QStringLiteral("Your session ended. Sign in again before joining an offline flow."));
        return;
    }
    // Always a fresh flow of its own: a guest's join replaces the flow's
    // content with the host's, which must never land in one of the user's
    // existing flows.
    createOfflineJoinShellFlow(account, *normalized, completion);
}

void DashboardFlowOps::createOfflineJoinShellFlow(const QString &account, const QString &code, const Done &completion)
{
    const std::optional<UserProfile> profile = m_model.profile();
    const SavedFlow shell = offlineJoinShellFlow(signedInUserId().value_or(account),
                                                 profile ? profile->displayName : std::nullopt,
                                                 QDateTime::currentDateTimeUtc());
    QPointer<DashboardFlowOps> self(this);
    m_services.saveFlow(shell, account, [self, shell, code, account, completion](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, shell, code, account, completion, ok, message] {
            if (!self)
                return;
            if (!ok) {
                completion(false, message.value_or(QStringLiteral("Quillstone could not create a Ziri to join into. Try again.")));
                return;
            }
            self->m_model.loadRecentFlows();
            self->launchOfflineJoin(shell, code, account, completion);
        });
    });
}

void DashboardFlowOps::launchOfflineJoin(const SavedFlow &flow, const QString &code, const QString &account,
                                         const Done &completion)
{
    if (m_services.scheduleOfflineAction)
        m_services.scheduleOfflineAction(flow.id, code);
    completion(true, std::nullopt);
    QPointer<DashboardFlowOps> self(this);
    // The join always goes into a shell made for it, so the flow is
    // confirmed like a new one before it opens.
    after(kOfflineJoinOpenMs, [self, flow, account] {
        if (self)
            self->verifyAndNavigateToFlow(flow, 3, account, false);
    });
}

// ---- duplicating and importing ----

void DashboardFlowOps::duplicateFlow(const SavedFlow &flow)
{
    const QString account = m_services.contentActionAccountID();
    const std::optional<QString> owner = signedInUserId();
    if (account.isEmpty() || !owner) {
        raiseError(QStringLiteral("Your session ended. Sign in again to duplicate this flow."));
        return;
    }
    QPointer<DashboardFlowOps> self(this);
    const QString ownerId = *owner;
    m_services.hydrate(flow, account, [self, ownerId, account](Result<SavedFlow> result) {
        dispatch::toMain(self.data(), [self, ownerId, account, result] {
            if (!self)
                return;
            if (!result) {
                self->raiseError(QStringLiteral("Couldn't load this flow before duplicating it: ") + result.error().description);
                return;
            }
            if (result->contentOmitted) {
                self->raiseError(QStringLiteral("The full flow content could not be loaded."));
                return;
            }
            self->duplicateHydratedFlow(result.value(), ownerId, account);
        });
    });
}

void DashboardFlowOps::duplicateHydratedFlow(SavedFlow copy, const QString &owner, const QString &account)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    copy.id = QUuid::createUuid();
    copy.name = copy.name + QStringLiteral(" Copy");
    copy.dateCreated = now;
    copy.lastModified = now;
    copy.owner = owner;
    copy.ownerDisplayName = m_services.currentUserDisplayName ? m_services.currentUserDisplayName() : QString();
    copy.status = QStringLiteral("Draft");
    copy.isShared = false;
    copy.sharedWith.reset();
    copy.ownerId.reset();
    copy.flowPath.reset();
    copy.accessType.reset();
    copy.lastModifiedBy.reset();
    copy.rev.reset();
    copy.generationId.reset();
    copy.collaborators.reset();
    QPointer<DashboardFlowOps> self(this);
    m_services.saveFlow(copy, account, [self](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, ok, message] {
            if (!self)
                return;
            if (!ok) {
                self->raiseError(message.value_or(QStringLiteral("Failed to duplicate flow")));
                return;
            }
            self->m_model.loadRecentFlows();
        });
    });
}

QString DashboardFlowOps::importConflictMessage(const QString &name)
{
    return QStringLiteral("A flow named '") + name
           + QStringLiteral("' already exists. Would you like to replace it or import as a copy?");
}

void DashboardFlowOps::importFlowFile(const QString &path)
{
    Result<SavedFlow> read = m_services.readFlowFile(path);
    QPointer<DashboardFlowOps> self(this);
    if (!read) {
        const QString message = read.error().description;
        dispatch::toMain(this, [self, message] {
            if (self)
                emit self->importErrorRaised(message);
        });
        return;
    }
    const SavedFlow flow = read.value();
    const auto conflict = [self, flow] {
        if (!self)
            return;
        self->m_importedFlow = flow;
        emit self->importConflictRaised(importConflictMessage(flow.name));
    };
    // The local cache answers even when the list cannot be had, so a flow
    // that exists only here is never overwritten unasked.
    if (m_services.cacheHolds && m_services.cacheHolds(flow.id)) {
        dispatch::toMain(this, conflict);
        return;
    }
    m_services.flowListHolds(flow.id, [self, flow, conflict](std::optional<bool> exists) {
        dispatch::toMain(self.data(), [self, flow, conflict, exists] {
            if (!self)
                return;
            if (exists && *exists) {
                conflict();
            } else if (exists) {
                self->saveImportedFlow(flow);
            } else {
                qInfo().noquote() << "⚠️ The flow list could not be checked; importing under a new id";
                SavedFlow fresh = flow;
                fresh.id = QUuid::createUuid();
                self->saveImportedFlow(fresh);
            }
        });
    });
}

void DashboardFlowOps::replaceExistingFlow()
{
    if (m_importedFlow)
        saveImportedFlow(*m_importedFlow);
}

void DashboardFlowOps::importAsCopy()
{
    if (!m_importedFlow)
        return;
    SavedFlow copy = *m_importedFlow;
    copy.id = QUuid::createUuid();
    copy.name += QStringLiteral(" (Copy)");
    copy.dateCreated = QDateTime::currentDateTimeUtc();
    copy.lastModified = copy.dateCreated;
    saveImportedFlow(copy);
}

void DashboardFlowOps::cancelImport()
{
    m_importedFlow.reset();
}

void DashboardFlowOps::saveImportedFlow(SavedFlow flow)
{
    if (const std::optional<QString> uid = signedInUserId())
        flow.owner = *uid;
    flow.isShared = false;
    flow.sharedWith.reset();
    flow.ownerId.reset();
    flow.flowPath.reset();
    flow.accessType.reset();
    flow.lastModifiedBy.reset();
    flow.rev.reset();
    flow.lastModified = QDateTime::currentDateTimeUtc();
    QPointer<DashboardFlowOps> self(this);
    m_services.saveFlow(flow, std::nullopt, [self, flow](bool ok, std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, flow, ok, message] {
            if (!self)
                return;
            if (!ok) {
                emit self->importErrorRaised(message.value_or(QStringLiteral("Failed to save imported flow")));
                return;
            }
            qInfo().noquote() << "✅ Ziri imported successfully";
            self->m_model.loadRecentFlows();
            self->m_importedFlow.reset();
            emit self->m_model.newFlowCreated(flow);
        });
    });
}

// ---- the coach's notice ----

namespace {

// Accounts whose posts were looked at during this run; main thread only.
QSet<QString> &coachInfoCheckedUIDs()
{
    static QSet<QString> checked;
    return checked;
}

} // namespace

QString DashboardFlowOps::coachInfoSeenKey(const QString &userId)
{
    return QStringLiteral("quillstone.team.lastSeenInfoAt.") + userId;
}

void DashboardFlowOps::forgetCoachInfoChecksForTesting()
{
    coachInfoCheckedUIDs().clear();
}

void DashboardFlowOps::checkForNewCoachInfo()
{
    const std::optional<UserProfile> profile = m_model.profile();
    if (!profile || !profile->teamId || profile->teamId->isEmpty() || profile->isCoach.value_or(false))
        return;
    const std::optional<QString> uid = signedInUserId();
    if (!uid || coachInfoCheckedUIDs().contains(*uid) || !m_services.fetchTeamPosts)
        return;
    coachInfoCheckedUIDs().insert(*uid); // before the fetch: a failure is not retried this run
    QPointer<DashboardFlowOps> self(this);
    const QString user = *uid;
    m_services.fetchTeamPosts([self, user](std::optional<QList<TeamPost>> posts, std::optional<QString>) {
        dispatch::toMain(self.data(), [self, user, posts] {
            // The posts belong to the account that asked; another account
            // signed in meanwhile never sees them.
            if (!self || self->signedInUserId() != user || !posts || posts->isEmpty())
                return;
            const std::optional<TeamPost> newest = dashboard::newestPost(*posts);
            if (!newest || !newest->createdAt)
                return;
            const double seen = UserDefaults::standard().real(coachInfoSeenKey(user), 0);
            if (seen >= dashboard::postSeconds(*newest))
                return;
            self->m_coachInfoPost = *newest;
            self->m_showCoachInfoPopup = true;
            emit self->stateChanged();
            emit self->coachInfoPopupRequested(*newest);
        });
    });
}

void DashboardFlowOps::markCoachInfoSeen()
{
    const std::optional<QString> uid = signedInUserId();
    if (!uid || !m_coachInfoPost || !m_coachInfoPost->createdAt)
        return;
    const QString key = coachInfoSeenKey(*uid);
    const double at = dashboard::postSeconds(*m_coachInfoPost);
    if (UserDefaults::standard().real(key, 0) < at)
        (void)UserDefaults::standard().set(key, at);
}

void DashboardFlowOps::dismissCoachInfoPopup()
{
    markCoachInfoSeen();
    if (!m_showCoachInfoPopup)
        return;
    // The post stays: a later check that finds a newer one replaces it.
    m_showCoachInfoPopup = false;
    emit stateChanged();
}

void DashboardFlowOps::viewCoachInfo()
{
    dismissCoachInfoPopup();
    openTeamTournamentInfo();
}

void DashboardFlowOps::openTeamTournamentInfo()
{
    m_model.setActiveTab(QStringLiteral("Team"));
    emit teamTournamentInfoRequested();
    NotificationCenter::defaultCenter().post(QStringLiteral("qsOpenTeamTournamentInfo"));
}

// ---- exporting ----

namespace {

QList<SavedFlow> selectedInListOrder(const QList<SavedFlow> &flows, const QSet<QUuid> &selected)
{
    QList<SavedFlow> kept;
    for (const SavedFlow &flow : flows) {
        if (selected.contains(flow.id))
            kept.append(flow);
    }
    return kept;
}

} // namespace

bool DashboardFlowOps::beginExport()
{
    const QList<SavedFlow> chosen = selectedInListOrder(flows(), m_model.m_selectedFlowIds);
    if (chosen.isEmpty())
        return false;
    if (chosen.size() > kMaxExportFlows) {
        raiseError(QStringLiteral("Export at most %1 flows at a time.").arg(kMaxExportFlows));
        return false;
    }
    if (m_services.contentActionAccountID().isEmpty()) {
        raiseError(QStringLiteral("Your session ended. Sign in again to export flows."));
        return false;
    }
    return true;
}

void DashboardFlowOps::exportSelectedFlows(const QString &folder)
{
    const QList<SavedFlow> chosen = selectedInListOrder(flows(), m_model.m_selectedFlowIds);
    const QString account = m_services.contentActionAccountID();
    if (chosen.isEmpty() || chosen.size() > kMaxExportFlows || account.isEmpty() || folder.isEmpty())
        return;
    m_isBulkExporting = true;
    emit stateChanged();
    exportFlowBatch(chosen, 0, folder, account, {});
}

Result<QString> DashboardFlowOps::claimExportPath(const QString &folder, const QString &flowName)
{
    QString base = flowName;
    base.replace(u'/', u'-');
    // Room for " NNNNN.flow" under the file system's name limit, so the
    // counter is never cut away by the sanitiser.
    while (base.toUtf8().size() > safety::kMaxFileNameBytes - 16) {
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    }
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        const QString name = attempt == 1 ? base + QStringLiteral(".flow")
                                           : base + QStringLiteral(" %1.flow").arg(attempt);
        Result<QString> path = safety::childPath(folder, name);
        if (!path) {
            if (base == QLatin1String("Untitled Ziri"))
                return path.error();
            base = QStringLiteral("Untitled Ziri");
            attempt = 0;
            continue;
        }
        const QByteArray native = QFile::encodeName(*path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            return *path;
        }
        if (errno != EEXIST)
            return Error(QStringLiteral("NSCocoaErrorDomain"), errno, QString::fromLocal8Bit(strerror(errno)));
    }
    return Error(QStringLiteral("NSCocoaErrorDomain"), EEXIST, QStringLiteral("Too many files with this name"));
}

void DashboardFlowOps::exportFlowBatch(QList<SavedFlow> batch, int index, QString folder, QString account,
                                       QStringList failures)
{
    if (index >= batch.size()) {
        finishFlowExport(failures);
        return;
    }
    const SavedFlow flow = batch.at(index);
    QPointer<DashboardFlowOps> self(this);
    const auto next = [self, batch, index, folder, account](QStringList failures) {
        if (self)
            self->exportFlowBatch(batch, index + 1, folder, account, std::move(failures));
    };
    m_services.hydrate(flow, account, [self, flow, folder, failures, next](Result<SavedFlow> result) {
        dispatch::toMain(self.data(), [self, flow, folder, failures, next, result]() mutable {
            if (!self)
                return;
            if (!result) {
                failures.append(flow.name);
                qInfo().noquote() << "❌ Failed to hydrate flow for export:" << result.error().description;
                next(failures);
                return;
            }
            if (result->contentOmitted) {
                failures.append(flow.name);
                next(failures);
                return;
            }
            const SavedFlow full = result.value();
            const auto write = self->m_services.writeFlowFile;
            self->m_services.background([self, full, folder, failures, next, write]() mutable {
                std::optional<QString> failure;
                Result<QString> path = claimExportPath(folder, full.name);
                if (!path) {
                    failure = path.error().description;
                } else if (Status written = write(full, *path); !written) {
                    failure = written.error().description;
                    QFile::remove(*path); // our own empty claim
                }
                dispatch::toMain(self.data(), [full, failures, next, failure]() mutable {
                    if (failure) {
                        failures.append(full.name);
                        qInfo().noquote() << "❌ Failed to export flow:" << *failure;
                    } else {
                        qInfo().noquote() << "✅ Ziri exported";
                    }
                    next(failures);
                });
            });
        });
    });
}

void DashboardFlowOps::finishFlowExport(const QStringList &failures)
{
    m_isBulkExporting = false;
    m_model.m_selectedFlowIds.clear();
    m_model.m_isMultiSelectMode = false;
    emit m_model.listOptionsChanged();
    emit stateChanged();
    if (!failures.isEmpty())
        raiseError(QStringLiteral("Couldn't export ") + countedFlows(int(failures.size())) + QStringLiteral(": ")
                   + failures.join(QStringLiteral(", ")));
}

} // namespace qs
