#include "DashboardPresenters.h"

#include "DashboardStyle.h"
#include "DialogBackdrop.h"
#include "ShareFlowDialog.h"
#include "core/OfflineState.h"
#include "account/views/ProfileEditorView.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardSheets.h"
#include "platform/DesignTokens.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace qs {

using dashboard::AlertKind;
using dashboard::ButtonRole;

DashboardAlertPresenter::DashboardAlertPresenter(DashboardModel &model, QWidget *host)
    : QObject(host)
    , m_model(model)
    , m_host(host)
{
    connect(&model.alerts(), &DashboardAlerts::alertShown, this, &DashboardAlertPresenter::show);
}

void DashboardAlertPresenter::show(AlertKind kind)
{
    if (QMessageBox *open = m_boxes.value(int(kind))) {
        // Raised again while up: show the new subject.
        open->close();
        open->deleteLater();
    }
    const dashboard::AlertContent content = m_model.alerts().content(kind);
    auto *box = new QMessageBox(m_host);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(content.title);
    box->setText(content.title);
    if (content.message)
        box->setInformativeText(*content.message);
    QList<QAbstractButton *> buttons;
    for (const dashboard::AlertButton &button : content.buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == ButtonRole::cancel)
            role = QMessageBox::RejectRole;
        else if (button.role == ButtonRole::destructive)
            role = QMessageBox::DestructiveRole;
        buttons << box->addButton(button.title, role);
    }
    // Cancel is the safe default where there is one.
    for (int i = 0; i < content.buttons.size(); ++i) {
        if (content.buttons.at(i).role == ButtonRole::cancel) {
            box->setDefaultButton(qobject_cast<QPushButton *>(buttons.at(i)));
            box->setEscapeButton(buttons.at(i));
        }
    }
    QPointer<DashboardAlerts> alerts(&m_model.alerts());
    connect(box, &QMessageBox::buttonClicked, this, [alerts, kind, buttons](QAbstractButton *clicked) {
        if (alerts)
            alerts->press(kind, int(buttons.indexOf(clicked)));
    });
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    m_boxes.insert(int(kind), box);
    box->open();
}

DashboardSheetPresenter::DashboardSheetPresenter(DashboardModel &model, AuthManager *auth, QWidget *host)
    : QObject(host)
    , m_model(model)
    , m_auth(auth)
    , m_host(host)
{
    connect(&model.sheets(), &DashboardSheets::changed, this, &DashboardSheetPresenter::sync);
    connect(&model.flowOps(), &DashboardFlowOps::stateChanged, this, &DashboardSheetPresenter::syncShare);
}

void DashboardSheetPresenter::sync()
{
    DashboardSheets &sheets = m_model.sheets();
    QPointer<DashboardSheets> state(&sheets);
    if (sheets.showProfileEditor() && !m_profile && m_auth) {
        auto *sheet = new QDialog(m_host);
        sheet->setObjectName(QStringLiteral("ProfileEditorSheet"));
        sheet->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ProfileEditorView(*m_auth, [sheet] { sheet->close(); }, sheet));
        connect(sheet, &QDialog::finished, this, [state, sheet] {
            sheet->deleteLater();
            if (state)
                state->setShowProfileEditor(false);
        });
        m_profile = sheet;
        sheet->open();
    } else if (!sheets.showProfileEditor() && m_profile) {
        m_profile->close();
    }

    syncShare();
}

void DashboardSheetPresenter::syncShare()
{
    DashboardFlowOps &ops = m_model.flowOps();
    if (ops.showShareHub() && !m_shareHub)
        m_shareHub = buildShareHub();
    else if (!ops.showShareHub() && m_shareHub)
        std::exchange(m_shareHub, nullptr)->deleteLater();
    if (ops.showShareModal() && !m_share)
        m_share = buildShareDialog();
    else if (!ops.showShareModal() && m_share)
        std::exchange(m_share, nullptr)->deleteLater();
}

QWidget *DashboardSheetPresenter::present(QWidget *card)
{
    auto *backdrop = new DialogBackdrop(card, m_host);
    backdrop->show();
    backdrop->raise();
    return backdrop;
}

QWidget *DashboardSheetPresenter::buildShareHub()
{
    QPointer<DashboardFlowOps> ops(&m_model.flowOps());
    // Built anew for each presentation, with the list and the offline flag of now.
    auto *hub = new ShareHubModel(
        ops->shareableFlows(), OfflineState::shared().isOffline(),
        [ops](const SavedFlow &flow) {
            if (ops)
                ops->openShareFromHub(flow);
        },
        [ops] {
            if (ops)
                ops->openJoinFromHub();
        });
    return present(new ShareHubDialog(hub, [ops] {
        if (ops)
            ops->setShowShareHub(false);
    }));
}

QWidget *DashboardSheetPresenter::buildShareDialog()
{
    QPointer<DashboardFlowOps> ops(&m_model.flowOps());
    ShareDialogModel::Source source;
    source.flow = ops->flowToShare();
    source.shareCode = [ops] { return ops ? ops->shareCode() : QString(); };
    source.isGenerating = [ops] { return ops && ops->isGeneratingShareCode(); };
    // The dashboard owns no nearby session: its offline pane hands the flow
    // to the editor, where the session runs.
    source.offlineShareCode = [] { return std::optional<QString>(); };
    source.offlineSessionIsWorking = [] { return false; };
    source.onGenerate = [ops] {
        if (ops)
            ops->generateShareCode();
    };
    source.onOpenFlowForOffline = [ops] {
        if (ops)
            ops->openFlowForOfflineSharing();
    };
    source.copyToClipboard = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    const FlowShareConnectionMode mode =
        OfflineState::shared().isOffline() ? FlowShareConnectionMode::offline : FlowShareConnectionMode::online;
    auto *model = new ShareDialogModel(source, mode);
    connect(ops, &DashboardFlowOps::stateChanged, model, &ShareDialogModel::sourceChanged);
    return present(new ShareFlowDialog(model, [ops] {
        if (ops)
            ops->setShowShareModal(false);
    }));
}

} // namespace qs
