#include "DashboardSheets.h"

#include "core/OfflineState.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"

#include <QPointer>
#include <QTimer>

namespace qs {

DashboardSheets::Services DashboardSheets::sharedServices()
{
    Services services;
    services.generateShareCode = [](const QString &flowId, ShareCodeCompletion done) {
        VeruRazaraz::shared().generateShareCode(flowId, std::move(done));
    };
    services.isOffline = [] { return OfflineState::shared().isOffline(); };
    // The offline-share launch registry belongs to the flow screen; until it
    // exists the opened flow simply opens.
    services.recordPendingOfflineShare = [](const QUuid &) {};
    services.schedule = [](int ms, QObject *context, std::function<void()> work) {
        QTimer::singleShot(ms, context, std::move(work));
    };
    return services;
}

DashboardSheets::DashboardSheets(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void markSharedLocally(SavedFlow &flow)
{
    flow.isShared = true;
    flow.ownerId = flow.routingOwnerId();
    flow.flowPath = flow.routingFlowPath();
    if (!flow.accessType)
        flow.accessType = QStringLiteral("owned");
}

void DashboardSheets::setShowProfileEditor(bool shown)
{
    if (shown == m_showProfileEditor)
        return;
    m_showProfileEditor = shown;
    emit changed();
}

void DashboardSheets::setShowShareModal(bool shown)
{
    if (shown == m_showShareModal)
        return;
    if (shown)
        m_connectionMode = m_services.isOffline && m_services.isOffline() ? FlowShareConnectionMode::offline
                                                                         : FlowShareConnectionMode::online;
    m_showShareModal = shown;
    emit changed();
}

void DashboardSheets::presentShare(const SavedFlow &flow)
{
    // A new presentation: a reply still on its way for the previous one must
    // not fill this dialog.
    ++m_shareRequest;
    m_flowToShare = flow;
    m_shareCode.clear();
    m_isGeneratingShareCode = false;
    m_showShareModal = false;
    setShowShareModal(true);
}

void DashboardSheets::generateShareCode()
{
    if (!m_flowToShare)
        return;
    const quint64 request = ++m_shareRequest;
    const SavedFlow kept = *m_flowToShare;
    m_isGeneratingShareCode = true;
    emit changed();
    QPointer<DashboardSheets> self(this);
    const QString flowId = kept.id.toString(QUuid::WithoutBraces).toUpper();
    m_services.generateShareCode(flowId, [self, request, kept](std::optional<QString> code,
                                                               std::optional<QString> message) {
        dispatch::toMain(self.data(), [self, request, kept, code, message] {
            if (!self || request != self->m_shareRequest || !self->m_flowToShare
                || self->m_flowToShare->id != kept.id)
                return; // another flow or a newer request owns the dialog now
            self->m_isGeneratingShareCode = false;
            if (code) {
                self->m_shareCode = *code;
                SavedFlow shared = kept;
                markSharedLocally(shared);
                markSharedLocally(*self->m_flowToShare);
                emit self->changed();
                emit self->flowMarkedShared(shared);
                return;
            }
            const QString text = message.value_or(kShareCodeFailure);
            self->setShowShareModal(false);
            emit self->changed();
            QPointer<DashboardSheets> guard(self);
            self->m_services.schedule(kHandOverMs, self, [guard, text] {
                if (guard)
                    emit guard->shareErrorRaised(text);
            });
        });
    });
}

void DashboardSheets::openFlowForOfflineSharing()
{
    QPointer<DashboardSheets> self(this);
    if (m_flowToShare && !isCollaborative(*m_flowToShare)) {
        const SavedFlow flow = *m_flowToShare;
        if (m_services.recordPendingOfflineShare)
            m_services.recordPendingOfflineShare(flow.id);
        setShowShareModal(false);
        m_services.schedule(kHandOverMs, this, [self, flow] {
            if (self)
                emit self->openFlowRequested(flow);
        });
        return;
    }
    setShowShareModal(false);
    m_services.schedule(kHandOverMs, this, [self] {
        if (self)
            emit self->shareErrorRaised(kOfflineShareRefusal);
    });
}

} // namespace qs
