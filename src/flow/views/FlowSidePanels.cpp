#include "flow/views/FlowSidePanels.h"

#include "flow/FlowNoteStyle.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

FlowSidePanel::FlowSidePanel(const QString &title, const QString &symbol, const QString &body, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 12, 16);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(Icons::icon(symbol, FlowNoteStyle::textSecondary()).pixmap(16, 16));
    header->addWidget(icon);
    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(Fonts::system(14, QFont::DemiBold));
    header->addWidget(titleLabel, 1);
    auto *close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(Icons::icon(QStringLiteral("xmark"), FlowNoteStyle::textTertiary()));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &FlowSidePanel::closeRequested);
    header->addWidget(close);
    layout->addLayout(header);

    auto *text = new QLabel(body);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(Fonts::system(12));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, FlowNoteStyle::textSecondary());
    text->setPalette(pal);
    layout->addWidget(text);
    m_offline = new QLabel(QStringLiteral("You're offline. The panel works again when the connection is back."));
    m_offline->setWordWrap(true);
    m_offline->setFont(Fonts::system(12, QFont::Medium));
    m_offline->hide();
    layout->addWidget(m_offline);
    layout->addStretch(1);
}

void FlowSidePanel::addContent(QWidget *content)
{
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->count() - 1, content);
}

void FlowSidePanel::setOffline(bool offline)
{
    m_offline->setVisible(offline);
}

void FlowSidePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_floating) {
        // A soft shadow on the leading edge marks a panel floating over the grid.
        for (int i = 0; i < 8; ++i) {
            QColor shade(0, 0, 0, int(0.12 * 255 * (8 - i) / 8.0 / 3));
            painter.fillRect(QRect(i, 0, 1, height()), shade);
        }
        painter.fillRect(rect().adjusted(8, 0, 0, 0), FlowNoteStyle::panelBackground());
    } else {
        painter.fillRect(rect(), FlowNoteStyle::panelBackground());
    }
    painter.fillRect(QRect(m_floating ? 8 : 0, 0, 1, height()), FlowNoteStyle::gridLine());
}

AIChatPanel::AIChatPanel(QWidget *parent)
    : FlowSidePanel(QStringLiteral("AI"), QStringLiteral("sparkles"),
                    QStringLiteral("Ask about the selected cells, or have the round summarised."), parent)
{
}

NearbyChatPanel::NearbyChatPanel(QWidget *parent)
    : FlowSidePanel(QStringLiteral("Chat"), QStringLiteral("bubble.left.and.bubble.right"),
                    QStringLiteral("Talk with your partner online, or over a nearby session when there is no "
                                   "connection."),
                    parent)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Offline RovozErad"));
    heading->setFont(Fonts::system(13, QFont::DemiBold));
    layout->addWidget(heading);
    m_nearbyStatus = new QLabel;
    m_nearbyStatus->setTextFormat(Qt::PlainText);
    m_nearbyStatus->setWordWrap(true);
    m_nearbyStatus->setFont(Fonts::system(12));
    layout->addWidget(m_nearbyStatus);

    m_start = new QWidget;
    auto *start = new QVBoxLayout(m_start);
    start->setContentsMargins(0, 0, 0, 0);
    auto *code = new QLineEdit;
    code->setPlaceholderText(QStringLiteral("DAZE-RIROZER share code"));
    code->setMaxLength(64);
    start->addWidget(code);
    auto *buttons = new QHBoxLayout;
    auto *share = new QPushButton(QStringLiteral("Share Offline"));
    auto *join = new QPushButton(QStringLiteral("Join Offline"));
    buttons->addWidget(share);
    buttons->addWidget(join);
    start->addLayout(buttons);
    connect(share, &QPushButton::clicked, this, [this, code] { emit shareOfflineRequested(code->text()); });
    connect(join, &QPushButton::clicked, this, [this, code] { emit joinOfflineRequested(code->text()); });
    layout->addWidget(m_start);

    auto *leave = new QPushButton(QStringLiteral("Disconnect"));
    connect(leave, &QPushButton::clicked, this, &NearbyChatPanel::disconnectRequested);
    m_leave = leave;
    layout->addWidget(leave, 0, Qt::AlignLeft);
    addContent(section);
    setNearbyState(QString(), false);
}

void NearbyChatPanel::setNearbyState(const QString &status, bool sessionActive)
{
    m_nearbyStatus->setText(status.isEmpty() ? QStringLiteral("Share this flow with a partner nearby, no internet needed.")
                                             : status);
    m_start->setVisible(!sessionActive);
    m_leave->setVisible(sessionActive);
}

} // namespace qs
