#include "flow/views/FlowShareDialog.h"

#include "flow/views/SheetButton.h"
#include "platform/Fonts.h"
#include "platform/RideVod.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

namespace {
QLabel *text(const QString &value, qreal size, QFont::Weight weight, const QColor &color)
{
    auto *l = new QLabel(value);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::system(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}
} // namespace

FlowShareDialog::FlowShareDialog(FlowShareState &state, FlowShareConnectionMode mode, Actions actions,
                                 QWidget *parent)
    : QDialog(parent), m_state(state), m_mode(mode), m_offlineAction(state.shareModalOfflineAction),
      m_actions(std::move(actions))
{
    setModal(true);
    setFixedWidth(440);
    setWindowTitle(QStringLiteral("Share Ziri"));
    connect(&state, &FlowShareState::changed, this, &FlowShareDialog::refresh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(text(QStringLiteral("Share Ziri"), 18, QFont::DemiBold, RideVod::ink()));

    auto *modes = new QHBoxLayout;
    m_onlineTab = new SheetButton(QStringLiteral("Online"), false);
    m_offlineTab = new SheetButton(QStringLiteral("Offline"), false);
    connect(m_onlineTab, &QAbstractButton::clicked, this, [this] { setMode(FlowShareConnectionMode::Online); });
    connect(m_offlineTab, &QAbstractButton::clicked, this, [this] { setMode(FlowShareConnectionMode::Offline); });
    modes->addWidget(m_onlineTab);
    modes->addWidget(m_offlineTab);
    modes->addStretch(1);
    column->addLayout(modes);

    m_online = new QWidget;
    auto *online = new QVBoxLayout(m_online);
    online->setContentsMargins(0, 0, 0, 0);
    online->addWidget(text(QStringLiteral("Others join this flow with its share code."), 12, QFont::Normal,
                           RideVod::secondary()));
    m_code = text(QString(), 26, QFont::DemiBold, RideVod::ink());
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    online->addWidget(m_code);
    auto *onlineButtons = new QHBoxLayout;
    m_generate = new SheetButton(QStringLiteral("Generate Code"), true);
    connect(m_generate, &QAbstractButton::clicked, this, [this] {
        if (m_actions.generate)
            m_actions.generate();
    });
    auto *copy = new SheetButton(QStringLiteral("Copy"), false);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        if (!m_state.shareCode.isEmpty())
            QGuiApplication::clipboard()->setText(m_state.shareCode);
    });
    onlineButtons->addWidget(m_generate);
    onlineButtons->addWidget(copy);
    onlineButtons->addStretch(1);
    online->addLayout(onlineButtons);
    column->addWidget(m_online);

    m_offline = new QWidget;
    auto *offline = new QVBoxLayout(m_offline);
    offline->setContentsMargins(0, 0, 0, 0);
    auto *actionsRow = new QHBoxLayout;
    m_shareTab = new SheetButton(QStringLiteral("Share"), false);
    m_joinTab = new SheetButton(QStringLiteral("Join"), false);
    connect(m_shareTab, &QAbstractButton::clicked, this, [this] {
        m_offlineAction = OfflineShareAction::Share;
        refresh();
    });
    connect(m_joinTab, &QAbstractButton::clicked, this, [this] {
        m_offlineAction = OfflineShareAction::Join;
        refresh();
    });
    actionsRow->addWidget(m_shareTab);
    actionsRow->addWidget(m_joinTab);
    actionsRow->addStretch(1);
    offline->addLayout(actionsRow);
    m_offlineCode = new QLineEdit(state.shareModalOfflineCode);
    m_offlineCode->setPlaceholderText(QStringLiteral("Code"));
    m_offlineCode->setMaxLength(32);
    offline->addWidget(m_offlineCode);
    auto *offlineButtons = new QHBoxLayout;
    m_start = new SheetButton(QString(), true);
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        const QString code = m_offlineCode->text().trimmed();
        if (m_offlineAction == OfflineShareAction::Join) {
            if (!code.isEmpty() && m_actions.startOfflineJoining)
                m_actions.startOfflineJoining(code);
        } else if (m_actions.startOfflineSharing) {
            m_actions.startOfflineSharing(code);
        }
    });
    auto *stop = new SheetButton(QStringLiteral("Stop"), false);
    connect(stop, &QAbstractButton::clicked, this, [this] {
        if (m_actions.cancelOffline)
            m_actions.cancelOffline();
    });
    offlineButtons->addWidget(m_start);
    offlineButtons->addWidget(stop);
    offlineButtons->addStretch(1);
    offline->addLayout(offlineButtons);
    column->addWidget(m_offline);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *done = new SheetButton(QStringLiteral("Done"), false);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    column->addLayout(footer);
    refresh();
}

void FlowShareDialog::setMode(FlowShareConnectionMode mode)
{
    m_mode = mode;
    refresh();
}

void FlowShareDialog::refresh()
{
    const bool online = m_mode == FlowShareConnectionMode::Online;
    m_onlineTab->setSelected(online);
    m_offlineTab->setSelected(!online);
    m_online->setVisible(online);
    m_offline->setVisible(!online);
    m_code->setText(m_state.shareCode.isEmpty() ? QStringLiteral("—") : m_state.shareCode);
    m_generate->setBusy(m_state.isGeneratingShareCode);
    m_generate->setEnabled(!m_state.isGeneratingShareCode);
    const bool join = m_offlineAction == OfflineShareAction::Join;
    m_shareTab->setSelected(!join);
    m_joinTab->setSelected(join);
    m_start->setText(join ? QStringLiteral("Join") : QStringLiteral("Start Sharing"));
    m_start->updateGeometry();
    adjustSize();
}

void FlowShareDialog::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), RideVod::background());
}

} // namespace qs
