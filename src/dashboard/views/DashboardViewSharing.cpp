// DashboardView's presentations of the share hub, the share dialog and the
// join dialog, and the file panels of import and export.
#include "DashboardView.h"

#include "JoinFlowDialog.h"
#include "ShareFlowDialog.h"
#include "core/OfflineState.h"
#include "dashboard/DashboardModel.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

namespace {

// Covers the dashboard with a black backdrop at 24 % that absorbs clicks
// without acting on them, with the card centred on it.
class DialogBackdrop : public QWidget {
public:
    DialogBackdrop(QWidget *card, QWidget *host)
        : QWidget(host)
    {
        setObjectName(QStringLiteral("dashboard.dialogBackdrop"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(card, 0, Qt::AlignCenter);
        setGeometry(host->rect());
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(0.24 * 255)));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

FlowShareConnectionMode initialMode()
{
    return OfflineState::shared().isOffline() ? FlowShareConnectionMode::offline : FlowShareConnectionMode::online;
}

} // namespace

QWidget *DashboardView::overlayFor(QWidget *card)
{
    auto *backdrop = new DialogBackdrop(card, this);
    backdrop->show();
    backdrop->raise();
    return backdrop;
}

void DashboardView::connectSharing()
{
    DashboardFlowOps &ops = m_model->flowOps();
    connect(&ops, &DashboardFlowOps::shareModalRequested, this, &DashboardView::presentShareDialog);
    connect(&ops, &DashboardFlowOps::stateChanged, this, [this] {
        if (m_shareOverlay && !m_model->flowOps().showShareModal())
            m_shareOverlay->deleteLater();
    });
    connect(m_model, &DashboardModel::newFlowStateChanged, this, [this] {
        if (m_model->showJoinFlowModal() && !m_joinOverlay)
            presentJoinFlow();
        else if (!m_model->showJoinFlowModal() && m_joinOverlay)
            m_joinOverlay->deleteLater();
    });
}

void DashboardView::presentShareHub()
{
    if (m_shareHubOverlay)
        return;
    DashboardFlowOps &ops = m_model->flowOps();
    QPointer<DashboardView> self(this);
    const auto closeHub = [self] {
        if (self && self->m_shareHubOverlay)
            self->m_shareHubOverlay->deleteLater();
    };
    auto *model = new ShareHubModel(
        ops.shareableFlows(), OfflineState::shared().isOffline(),
        [self, closeHub](const SavedFlow &flow) {
            closeHub();
            if (self)
                self->m_model->flowOps().openShareFromHub(flow);
        },
        [self, closeHub] {
            closeHub();
            if (self)
                self->m_model->flowOps().openJoinFromHub();
        });
    m_shareHubOverlay = overlayFor(new ShareHubDialog(model, closeHub));
}

void DashboardView::presentShareDialog()
{
    if (m_shareOverlay)
        m_shareOverlay->deleteLater();
    DashboardFlowOps &ops = m_model->flowOps();
    QPointer<DashboardFlowOps> opsRef(&ops);
    ShareDialogModel::Source source;
    source.flow = ops.flowToShare();
    source.shareCode = [opsRef] { return opsRef ? opsRef->shareCode() : QString(); };
    source.isGenerating = [opsRef] { return opsRef && opsRef->isGeneratingShareCode(); };
    // The dashboard owns no nearby session: its offline pane hands the flow
    // to the editor, where the session runs.
    source.offlineShareCode = [] { return std::optional<QString>(); };
    source.offlineSessionIsWorking = [] { return false; };
    source.onGenerate = [opsRef] {
        if (opsRef)
            opsRef->generateShareCode();
    };
    source.onOpenFlowForOffline = [opsRef] {
        if (opsRef)
            opsRef->openFlowForOfflineSharing();
    };
    source.copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    auto *model = new ShareDialogModel(source, initialMode());
    connect(&ops, &DashboardFlowOps::stateChanged, model, &ShareDialogModel::sourceChanged);
    m_shareOverlay = overlayFor(new ShareFlowDialog(model, [opsRef] {
        if (opsRef)
            opsRef->setShowShareModal(false);
    }));
}

void DashboardView::presentJoinFlow()
{
    if (m_joinOverlay)
        return;
    if (!m_model->showJoinFlowModal()) {
        m_model->setShowJoinFlowModal(true); // its change presents the dialog
        return;
    }
    QPointer<DashboardModel> model(m_model);
    JoinDialogModel::Callbacks callbacks;
    callbacks.onJoin = [model](const QString &code, JoinDialogModel::Completion done) {
        if (model)
            model->flowOps().performJoinFlow(code, std::move(done));
    };
    callbacks.onJoinOffline = [model](const QString &code, JoinDialogModel::Completion done) {
        if (model)
            model->flowOps().performOfflineJoinFlow(code, std::move(done));
    };
    callbacks.onClose = [model] {
        if (model)
            model->setShowJoinFlowModal(false);
    };
    m_joinOverlay = overlayFor(new JoinFlowDialog(new JoinDialogModel(initialMode(), std::move(callbacks))));
}

void DashboardView::importFlowFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Ziri"), QString(),
                                                      QStringLiteral("Quillstone flows (*.flow)"));
    if (path.isEmpty()) {
        qInfo().noquote() << "❌ Import cancelled";
        return;
    }
    m_model->flowOps().importFlowFile(path);
}

void DashboardView::exportSelectedFlows()
{
    DashboardFlowOps &ops = m_model->flowOps();
    if (!ops.beginExport())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose Export Folder"));
    if (folder.isEmpty())
        return;
    ops.exportSelectedFlows(folder);
}

} // namespace qs
