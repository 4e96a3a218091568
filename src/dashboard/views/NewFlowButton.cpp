#include "NewFlowButton.h"

#include "DashboardStyle.h"
#include "platform/Icons.h"

#include <QPainter>

namespace qs {

using namespace dashboardstyle;

NewFlowButton::NewFlowButton(QWidget *parent)
    : QAbstractButton(parent)
{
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

void NewFlowButton::setMenuOpen(bool open)
{
    // motion: plus turns 90°, chevron 180° (spring 0.32 s, damping 0.72).
    m_menuOpen = open;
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
    p.drawPixmap(QRect(x, mid - 7, 14, 14), Icons::pixmap(QStringLiteral("plus"), 14, Qt::white, devicePixelRatioF()));
    x += 14 + 9;
    p.setPen(Qt::white);
    p.setFont(avenir(13.5, QFont::DemiBold));
    const int textW = p.fontMetrics().horizontalAdvance(text());
    p.drawText(QRect(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textW + 9 + 2;
    p.setOpacity(0.7);
    p.drawPixmap(QRect(x, mid - 5, 10, 10),
                 Icons::pixmap(m_menuOpen ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 10, Qt::white,
                               devicePixelRatioF()));
}

} // namespace qs
