#include "flow/views/FlowSidePanels.h"

#include "flow/FlowNoteStyle.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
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
}

} // namespace qs
