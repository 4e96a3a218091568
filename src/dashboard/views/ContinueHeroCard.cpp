#include "ContinueHeroCard.h"
#include "DashboardStyle.h"
#include "platform/views/Motion.h"

#include <QPainter>

namespace qs {

using namespace dashboardstyle;

ContinueHeroCard::ContinueHeroCard(QWidget *parent)
    : QAbstractButton(parent)
{
    m_lift = new motion::HoverProgress(this, motion::Curve::easeInOut(0.16));
    setObjectName(QStringLiteral("ContinueHeroCard"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Reopen your most recent flow (↵)"));
    setFixedHeight(112);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ContinueHeroCard::setFlow(const SavedFlow &flow, const QString &metaText)
{
    m_flow = flow;
    m_meta = metaText;
    setAccessibleName(flow.name);
    update();
}

void ContinueHeroCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void ContinueHeroCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void ContinueHeroCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    // The card lifts under the pointer, easing over 0.16 s.
    const qreal lift = m_lift->value();
    const QRectF card = QRectF(rect()).adjusted(1, 1.5 * (1 - lift), -1, -1.5 - 1.5 * lift);
    const QPainterPath shape = rounded(card, 16);

    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, accent.gradStart);
    fill.setColorAt(0.5, accent.gradMid);
    fill.setColorAt(1, accent.gradEnd);
    p.fillPath(shape, fill);
    p.save();
    p.setClipPath(shape);
    // Two faint rings on the trailing side, cut off by the card.
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(card.right() - 60, card.top() + 10), 120, 120);
    p.drawEllipse(QPointF(card.right() - 60, card.top() + 10), 80, 80);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.drawPath(shape);

    const qreal left = card.left() + 24;
    const qreal openWidth = QFontMetricsF(avenir(12.5, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Open"));
    const qreal pillWidth = 14 + openWidth + 8 + 20 + 14;
    const QRectF pill(card.right() - 24 - pillWidth, card.center().y() - 17, pillWidth, 34);
    const qreal textRight = pill.left() - 18;

    p.setPen(QColor(255, 255, 255, 140));
    p.setFont(avenir(10.5, QFont::DemiBold, 1.6));
    p.drawText(QRectF(left, card.top() + 22, textRight - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("CONTINUE FLOWING"));
    p.setPen(Qt::white);
    p.setFont(avenir(22, QFont::DemiBold));
    const QString name = p.fontMetrics().elidedText(m_flow.name.isEmpty() ? QStringLiteral("Untitled") : m_flow.name,
                                                    Qt::ElideRight, int(textRight - left));
    p.drawText(QRectF(left, card.top() + 40, textRight - left, 30), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(avenir(13, QFont::Medium));
    const QString meta = p.fontMetrics().elidedText(m_meta, Qt::ElideRight, int(textRight - left));
    p.drawText(QRectF(left, card.top() + 72, textRight - left, 18), Qt::AlignLeft | Qt::AlignVCenter, meta);

    p.fillPath(rounded(pill, 17), Qt::white);
    p.setPen(accent.gradStart);
    p.setFont(avenir(12.5, QFont::DemiBold));
    p.drawText(QRectF(pill.left() + 14, pill.top(), openWidth + 1, pill.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Open"));
    const QRectF cap(pill.right() - 14 - 20, pill.center().y() - 9, 20, 18);
    p.setPen(QPen(withAlpha(accent.gradMid, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(cap, 4));
    p.setPen(accent.gradMid);
    p.setFont(system(11, QFont::DemiBold));
    p.drawText(cap, Qt::AlignCenter, QStringLiteral("↵"));
}

} // namespace qs
