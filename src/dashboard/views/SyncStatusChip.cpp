#include "SyncStatusChip.h"

#include "DashboardStyle.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"

#include <QPainter>

namespace qs {

using namespace dashboardstyle;

SyncStatusChip::SyncStatusChip(QWidget *parent)
    : PaintedButton({90, 30}, {}, parent)
{
    setObjectName(QStringLiteral("SyncStatusChip"));
    setFixedHeight(30);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_chip.click == dashboard::ChipClick::probe)
            emit probeRequested();
        else if (m_chip.click == dashboard::ChipClick::sync)
            emit syncRequested();
    });
    setPainter([this](QPainter &p, const PaintedButton &) {
        p.setOpacity(m_chip.opacity);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (!m_chip.indicator) {
            p.setPen(QPen(DashboardPalette::line(), 1));
            p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        }
        qreal x = 11;
        const qreal mid = height() / 2.0;
        if (m_chip.indicator) {
            // A small progress ring stands for the indicator.
            p.setPen(QPen(withAlpha(m_chip.colour, 0.8), 1.6));
            p.drawArc(QRectF(x + 1, mid - 5, 10, 10), 90 * 16, -270 * 16);
            x += 12 + 7;
        } else {
            p.drawPixmap(QPointF(x, mid - 6), Icons::pixmap(m_chip.icon, 12, m_chip.colour, devicePixelRatioF()));
            x += 12 + 6;
        }
        QFont f = system(12, QFont::Medium);
        p.setFont(f);
        p.setPen(m_chip.colour);
        p.drawText(QRectF(x, 0, width() - x - 11, height()), Qt::AlignLeft | Qt::AlignVCenter, m_chip.text);
    });
}

void SyncStatusChip::setChip(const dashboard::SyncChip &chip)
{
    m_chip = chip;
    setEnabled(!chip.indicator && chip.enabled);
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(chip.help);
    setAccessibleName(chip.text);
    const QFontMetrics metrics(system(12, QFont::Medium));
    const int width = 11 + 12 + (chip.indicator ? 7 : 6) + metrics.horizontalAdvance(chip.text) + 11 + 1;
    setFixedWidth(width);
    setHint({width, 30});
    update();
}

} // namespace qs
