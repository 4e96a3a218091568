#include "DashboardPresenters.h"

#include "DashboardStyle.h"
#include "account/views/ProfileEditorView.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardSheets.h"
#include "platform/DesignTokens.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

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

    if (sheets.showShareModal() && !m_share) {
        m_share = buildShareSheet();
        m_share->open();
    } else if (!sheets.showShareModal() && m_share) {
        m_share->close();
    }
    if (m_share)
        renderShare();
}

QDialog *DashboardSheetPresenter::buildShareSheet()
{
    QPointer<DashboardSheets> state(&m_model.sheets());
    auto *sheet = new QDialog(m_host);
    sheet->setObjectName(QStringLiteral("ShareSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumWidth(420);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(28, 24, 28, 22);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Share Ziri"), sheet);
    title->setFont(dashboardstyle::avenir(20, QFont::DemiBold));
    auto *name = new QLabel(sheet);
    name->setObjectName(QStringLiteral("ShareFlowName"));
    name->setTextFormat(Qt::PlainText);
    auto *code = new QLabel(sheet);
    code->setObjectName(QStringLiteral("ShareCode"));
    code->setTextFormat(Qt::PlainText);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setFont(dashboardstyle::avenir(26, QFont::Bold));
    auto *buttons = new QHBoxLayout;
    auto *offline = new ZazeVurora(QStringLiteral("Share Offline"), QStringLiteral("antenna.radiowaves.left.and.right"),
                                   VavaDaveviRerad::Secondary, sheet);
    offline->setObjectName(QStringLiteral("ShareOfflineButton"));
    auto *generate =
        new ZazeVurora(QStringLiteral("Generate Code"), QStringLiteral("link"), VavaDaveviRerad::Primary, sheet);
    generate->setObjectName(QStringLiteral("GenerateCodeButton"));
    auto *done = new ZazeVurora(QStringLiteral("Done"), {}, VavaDaveviRerad::Ghost, sheet);
    buttons->addWidget(done);
    buttons->addStretch(1);
    buttons->addWidget(offline);
    buttons->addWidget(generate);
    column->addWidget(title);
    column->addWidget(name);
    column->addWidget(code);
    column->addLayout(buttons);
    connect(generate, &QAbstractButton::clicked, this, [state] {
        if (state)
            state->generateShareCode();
    });
    connect(offline, &QAbstractButton::clicked, this, [state] {
        if (state)
            state->openFlowForOfflineSharing();
    });
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::close);
    connect(sheet, &QDialog::finished, this, [state, sheet] {
        sheet->deleteLater();
        if (state)
            state->setShowShareModal(false);
    });
    return sheet;
}

void DashboardSheetPresenter::renderShare()
{
    const DashboardSheets &sheets = m_model.sheets();
    auto *name = m_share->findChild<QLabel *>(QStringLiteral("ShareFlowName"));
    auto *code = m_share->findChild<QLabel *>(QStringLiteral("ShareCode"));
    auto *generate = m_share->findChild<ZazeVurora *>(QStringLiteral("GenerateCodeButton"));
    name->setText(sheets.flowToShare() ? sheets.flowToShare()->name : QString());
    code->setText(sheets.shareCode());
    code->setVisible(!sheets.shareCode().isEmpty());
    generate->setLoading(sheets.isGeneratingShareCode());
}

} // namespace qs
