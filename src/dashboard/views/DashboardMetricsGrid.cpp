#include "DashboardMetricsGrid.h"

#include "DashboardStyle.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QGridLayout>
#include <QPainter>

namespace qs {

using namespace dashboardstyle;

DashboardStatCard::DashboardStatCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DashboardStatCard"));
    setMinimumHeight(124);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new motion::ShadowLayer(this, {QColor(0, 0, 0, qRound(0.055 * 255)), 15, {0, 8}, 13});
    new motion::ShadowLayer(this, {QColor(0, 0, 0, qRound(0.03 * 255)), 2, {0, 1}, 13});
}

void DashboardStatCard::setMetric(const dashboard::DashboardMetric &metric)
{
    m_metric = metric;
    setAccessibleName(metric.title + QStringLiteral(": ") + metric.value);
    update();
}

void DashboardStatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(frame, 13), DashboardPalette::panel());
    p.setPen(QPen(DashboardPalette::lineSoft(), 1));
    p.drawPath(rounded(frame, 13));

    const qreal left = 20, top = 17;
    const bool chart = m_metric.points.has_value();
    const qreal textRight = width() - 20 - (chart ? 76 + 12 : 0);
    // Icon badge and title.
    const QRectF badge(left, top, 28, 28);
    p.fillPath(rounded(badge, 8), m_metric.tintSoft);
    p.drawPixmap(badge.center() - QPointF(6.5, 6.5), Icons::pixmap(m_metric.icon, 13, m_metric.tint, devicePixelRatioF()));
    p.setFont(avenir(10.5, QFont::DemiBold, 1.0));
    p.setPen(DashboardPalette::tertiary());
    p.drawText(QRectF(left + 28 + 9, top, textRight - left - 37, 28), Qt::AlignLeft | Qt::AlignVCenter,
               m_metric.title.toUpper());
    // Figure and caption.
    const QFont figure = avenir(34, QFont::Bold);
    p.setFont(figure);
    p.setPen(DashboardPalette::primary());
    const int figureHeight = QFontMetrics(figure).height();
    p.drawText(QRectF(left, top + 28 + 10, textRight - left, figureHeight), Qt::AlignLeft | Qt::AlignVCenter,
               m_metric.value);
    const QFont captionFont = system(12);
    p.setFont(captionFont);
    p.setPen(DashboardPalette::secondary());
    const qreal captionTop = top + 28 + 10 + figureHeight + 10 - 8;
    p.drawText(QRectF(left, captionTop, textRight - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(captionFont).elidedText(m_metric.caption, Qt::ElideRight, int(textRight - left)));
    if (!chart)
        return;
    // The chart sits at the bottom, raised 5 from the row's bottom edge.
    const QPointF origin(width() - 20 - 76, height() - 17 - 5 - 30);
    for (const dashboard::SparklineBar &bar : dashboard::sparklineBars(*m_metric.points, 76, 30)) {
        p.fillPath(rounded(bar.rect.translated(origin), 2.5),
                   bar.highlighted ? m_metric.tint : withAlpha(m_metric.tint, 0.26));
    }
}

DashboardMetricsGrid::DashboardMetricsGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DashboardMetricsGrid"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
}

void DashboardMetricsGrid::setMetrics(const QList<dashboard::DashboardMetric> &metrics, int columns)
{
    while (m_cards.size() < metrics.size())
        m_cards << new DashboardStatCard(this);
    if (columns != m_columns) {
        for (DashboardStatCard *card : m_cards)
            m_grid->removeWidget(card);
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        for (qsizetype i = 0; i < m_cards.size(); ++i)
            m_grid->addWidget(m_cards.at(i), int(i / columns), int(i % columns));
        m_columns = columns;
    }
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        m_cards.at(i)->setVisible(i < metrics.size());
        if (i < metrics.size())
            m_cards.at(i)->setMetric(metrics.at(i));
    }
}

} // namespace qs
