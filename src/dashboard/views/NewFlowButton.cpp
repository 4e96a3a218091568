#include "NewFlowButton.h"

#include "DashboardStyle.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QPainter>

namespace qs {

using namespace dashboardstyle;

NewFlowButton::NewFlowButton(QWidget *parent)
    : QAbstractButton(parent)
{
    m_turn = new motion::Tween(this, motion::Curve::spring(0.32, 0.72), 0.0, [this](qreal) { update(); });
    setObjectName(QStringLiteral("NewFlowButton"));
    setText(QStringLiteral("New Ziri"));
    setToolTip(QStringLiteral("Create a new flow (%1)").arg(QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText)));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize NewFlowButton::sizeHint() const
{
    const QFontMetrics metrics(avenir(13.5, QFont::DemiBold));
    return {16 + 14 + 9 + metrics.horizontalAdvance(text()) + 9 + 12 + 16, 38};
}

qreal NewFlowButton::turn() const
{
    return m_turn->value();
}

void NewFlowButton::setMenuOpen(bool open)
{
    // The plus turns 90° and the chevron 180° on a spring as the menu opens.
    m_menuOpen = open;
    m_turn->animateTo(open ? 1.0 : 0.0);
    update();
}

void NewFlowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = rounded(frame, 10);
    QLinearGradient fill(frame.topLeft(), frame.bottomRight());
    fill.setColorAt(0, accent.gradStart);
    fill.setColorAt(0.5, accent.gradMid);
    fill.setColorAt(1, accent.gradEnd);
    p.fillPath(shape, fill);
    QRadialGradient sheen(frame.topLeft(), 110);
    sheen.setColorAt(0, QColor(255, 255, 255, 41));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    if (m_menuOpen) {
        p.setPen(QPen(QColor(255, 255, 255, 71), 1));
        p.drawPath(shape);
    }
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 20));

    int x = 16;
    const int mid = height() / 2;
    const qreal turn = m_turn->value();
    const auto turned = [&p](const QRectF &box, qreal degrees, const QPixmap &pixmap) {
        p.save();
        p.translate(box.center());
        p.rotate(degrees);
        p.drawPixmap(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), pixmap,
                     QRectF(pixmap.rect()));
        p.restore();
    };
    turned(QRectF(x, mid - 7, 14, 14), 90 * turn, Icons::pixmap(QStringLiteral("plus"), 14, Qt::white, devicePixelRatioF()));
    x += 14 + 9;
    p.setPen(Qt::white);
    p.setFont(avenir(13.5, QFont::DemiBold));
    const int textW = p.fontMetrics().horizontalAdvance(text());
    p.drawText(QRect(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textW + 9 + 2;
    p.setOpacity(0.7);
    turned(QRectF(x, mid - 5, 10, 10), 180 * turn,
           Icons::pixmap(QStringLiteral("chevron.down"), 10, Qt::white, devicePixelRatioF()));
}

} // namespace qs
