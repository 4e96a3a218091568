#include "TemplatesSection.h"

#include "DashboardStyle.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

using namespace dashboardstyle;

TemplateCard::TemplateCard(const dashboard::Template &t, QWidget *parent)
    : QAbstractButton(parent)
    , m_template(t)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(t.name);
    setToolTip(t.subtitle);
}

void TemplateCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // motion: the hover fill and outline fade in.
    m_hovered = true;
    update();
}

void TemplateCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void TemplateCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(frame, 12), m_hovered ? withAlpha(m_template.tintSoft, 0.6) : DashboardPalette::panel());
    p.setPen(QPen(m_hovered ? withAlpha(m_template.tint, 0.35) : DashboardPalette::line(), 1));
    p.drawPath(rounded(frame, 12));

    const QRectF tile(12, (height() - 40) / 2.0, 40, 40);
    p.fillPath(rounded(tile, 10), m_template.tintSoft);
    if (!m_template.abbreviation.isEmpty()) {
        p.setPen(m_template.tint);
        p.setFont(avenir(13, QFont::DemiBold));
        p.drawText(tile, Qt::AlignCenter, m_template.abbreviation);
    } else {
        p.drawPixmap(tile.center().toPoint() - QPoint(9, 9),
                     Icons::pixmap(m_template.icon.value_or(QStringLiteral("doc")), 18, m_template.tint,
                                   devicePixelRatioF()));
    }
    const int x = 64;
    const int room = width() - x - 12;
    p.setPen(DashboardPalette::primary());
    p.setFont(avenir(14, QFont::DemiBold));
    p.drawText(QRect(x, height() / 2 - 19, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_template.name, Qt::ElideRight, room));
    p.setPen(DashboardPalette::secondary());
    p.setFont(system(12));
    p.drawText(QRect(x, height() / 2 + 1, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_template.subtitle, Qt::ElideRight, room));
}

TemplatesSection::TemplatesSection(std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("TemplatesSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("START A ZIRI"), this);
    title->setFont(avenir(11.5, QFont::DemiBold, 1.4));
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, DashboardPalette::tertiary());
    title->setPalette(colours);
    column->addWidget(title);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(14);
    column->addLayout(m_grid);
}

void TemplatesSection::setTemplates(const QList<dashboard::Template> &templates)
{
    qDeleteAll(m_cards);
    m_cards.clear();
    for (qsizetype i = 0; i < templates.size(); ++i) {
        auto *card = new TemplateCard(templates[i], this);
        const QString id = templates[i].id;
        connect(card, &TemplateCard::clicked, this, [this, id] {
            if (m_onSelect)
                m_onSelect(id);
        });
        m_grid->addWidget(card, int(i / 2), int(i % 2));
        m_cards << card;
    }
}

void TemplatesSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(frame, 16), withAlpha(DashboardPalette::panel(), 0.7));
    p.setPen(QPen(DashboardPalette::line(), 1));
    p.drawPath(rounded(frame, 16));
}

} // namespace qs
