#include "flow/views/FlowToolbar.h"

#include "flow/FlowNoteStyle.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace qs {

FlowToolbar::FlowToolbar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(52);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    m_back = makeButton(QStringLiteral("chevron.left"), QStringLiteral("My Flows"), QStringLiteral("Back to My Flows"));
    connect(m_back, &QToolButton::clicked, this, &FlowToolbar::backRequested);
    layout->addWidget(m_back);

    m_name = new QLabel;
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(Fonts::system(15, QFont::DemiBold));
    m_name->setMinimumWidth(80);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, FlowNoteStyle::textPrimary());
    m_name->setPalette(namePalette);
    layout->addWidget(m_name, 1);

    m_status = new QLabel;
    m_status->setFont(Fonts::system(12, QFont::Medium));
    layout->addWidget(m_status);
    layout->addSpacing(8);

    auto *save = makeButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"), QStringLiteral("Save now"));
    connect(save, &QToolButton::clicked, this, &FlowToolbar::saveRequested);
    layout->addWidget(save);
    m_split = makeButton(QStringLiteral("rectangle.split.2x1"), QStringLiteral("Split"),
                         QStringLiteral("Show the flow and documents side by side"));
    m_split->setCheckable(true);
    connect(m_split, &QToolButton::clicked, this, &FlowToolbar::splitToggled);
    layout->addWidget(m_split);
    m_comments = makeButton(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("Chat"),
                            QStringLiteral("Show the chat panel"));
    m_comments->setCheckable(true);
    connect(m_comments, &QToolButton::clicked, this, &FlowToolbar::commentsToggled);
    layout->addWidget(m_comments);
    m_ai = makeButton(QStringLiteral("sparkles"), QStringLiteral("AI"), QStringLiteral("Show the AI panel"));
    m_ai->setCheckable(true);
    connect(m_ai, &QToolButton::clicked, this, &FlowToolbar::aiToggled);
    layout->addWidget(m_ai);
    setDensity(FlowToolbarDensity::Regular);
}

QToolButton *FlowToolbar::makeButton(const QString &symbol, const QString &label, const QString &tip)
{
    auto *button = new QToolButton;
    button->setIcon(Icons::icon(symbol, FlowNoteStyle::textSecondary()));
    button->setText(label);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Fonts::system(12, QFont::Medium));
    button->setIconSize(QSize(16, 16));
    return button;
}

QString FlowToolbar::statusText(SaveStatus status)
{
    switch (status) {
    case SaveStatus::Saved:
        return QStringLiteral("Saved");
    case SaveStatus::Saving:
        return QStringLiteral("Saving…");
    case SaveStatus::Unsaved:
        return QStringLiteral("Unsaved");
    case SaveStatus::Nearby:
        return QStringLiteral("Nearby");
    }
    return {};
}

void FlowToolbar::setFlowName(const QString &name)
{
    m_name->setText(name.isEmpty() ? QStringLiteral("Untitled Ziri") : name);
}

void FlowToolbar::setSaveStatus(SaveStatus status)
{
    m_status->setText(statusText(status));
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText,
                 status == SaveStatus::Saved ? FlowNoteStyle::savedGreen() : FlowNoteStyle::textSecondary());
    m_status->setPalette(pal);
}

void FlowToolbar::setDensity(FlowToolbarDensity density)
{
    m_density = density;
    const Qt::ToolButtonStyle style =
        density == FlowToolbarDensity::Regular ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton *button : findChildren<QToolButton *>())
        button->setToolButtonStyle(style);
}

void FlowToolbar::setToggles(bool splitView, bool splitSupported, bool aiPanel, bool commentsPanel)
{
    m_split->setChecked(splitView);
    m_split->setEnabled(splitSupported || splitView);
    m_ai->setChecked(aiPanel);
    m_comments->setChecked(commentsPanel);
}

void FlowToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FlowNoteStyle::panelBackground());
    painter.fillRect(QRect(0, height() - 1, width(), 1), FlowNoteStyle::gridLine());
}

} // namespace qs
