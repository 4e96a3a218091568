#include "flow/views/SidebarQuickActions.h"

#include "flow/views/SidebarButton.h"
#include "flow/views/SidebarStyle.h"
#include "platform/views/Motion.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

using namespace sidebarstyle;

namespace {

constexpr qreal kHoverScale = 1.03;

SidebarButton *quickActionButton(const QString &icon, const QString &title, QWidget *parent)
{
    auto *button = new SidebarButton(
        [icon, title](QPainter &p, const QRectF &r, const SidebarButton::State &state) {
            if (state.hovered)
                fillRounded(p, r, 8, hoverFill());
            const QColor ink = state.hovered ? primary() : secondary();
            const QFont font = uiFont(10, QFont::Medium);
            const qreal textHeight = QFontMetricsF(font).height();
            const qreal top = r.top() + (r.height() - (20 + 5 + textHeight)) / 2;
            drawSymbol(p, icon, QRectF(r.center().x() - 12, top, 24, 20), 15, ink);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(r.left(), top + 25, r.width(), textHeight), Qt::AlignCenter, title);
        },
        parent);
    button->setPressScale(0.96);
    button->setToolTip(title);
    button->setFixedHeight(6 + 20 + 5 + 14 + 6);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

SidebarQuickActions::SidebarQuickActions(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_export = quickActionButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Export"), this);
    m_import = quickActionButton(QStringLiteral("square.and.arrow.down.on.square"),
                                 QStringLiteral("Import"), this);
    m_print = quickActionButton(QStringLiteral("printer"), QStringLiteral("Print"), this);
    m_import->setDisabledOpacity(0.35);
    row->addWidget(m_export, 1);
    row->addWidget(m_import, 1);
    row->addWidget(m_print, 1);
    column->addLayout(row);
    connect(m_export, &QAbstractButton::clicked, this, &SidebarQuickActions::exportClicked);
    connect(m_import, &QAbstractButton::clicked, this, &SidebarQuickActions::importClicked);
    connect(m_print, &QAbstractButton::clicked, this, &SidebarQuickActions::printClicked);
}

void SidebarQuickActions::setNearbySessionActive(bool active)
{
    m_import->setEnabled(!active);
    m_import->setToolTip(active ? QStringLiteral("Unavailable during a nearby Bluetooth session")
                                : QStringLiteral("Import"));
    // A disabled widget shows no tooltip by default; this one explains itself.
    m_import->setAttribute(Qt::WA_AlwaysShowToolTips, active);
    m_import->update();
}

void SidebarQuickActions::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), 1), lineSoft());
}

// ---- selection toggle

SelectCellsToggleButton::SelectCellsToggleButton(QWidget *parent)
    : QWidget(parent), m_accent(defaultAccent()), m_soft(defaultAccentSoft())
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    syncTooltip();
    // The hover lift is a painted scale (the format bar never moves); the
    // shadow grows with it, so it repaints on every step.
    m_hoverScale = new motion::HoverScale(this, kHoverScale, motion::Curve::easeOut(0.15));
    connect(motion::ControlEffect::of(this), &motion::ControlEffect::changed, this, [this] { update(); });
}

qreal SelectCellsToggleButton::hoverProgress() const
{
    const qreal f = motion::ControlEffect::of(const_cast<SelectCellsToggleButton *>(this))->factor(motion::ControlEffect::Hover);
    return qBound(0.0, (f - 1.0) / (kHoverScale - 1.0), 1.0);
}

void SelectCellsToggleButton::setSelectionMode(bool on)
{
    m_selectionMode = on;
    syncTooltip();
    updateGeometry();
    update();
}

void SelectCellsToggleButton::setAccent(const QColor &accent, const QColor &soft)
{
    m_accent = accent;
    m_soft = soft;
    update();
}

QString SelectCellsToggleButton::text() const
{
    return m_selectionMode ? QStringLiteral("Done selecting") : QStringLiteral("Select cells");
}

void SelectCellsToggleButton::syncTooltip()
{
    setToolTip(m_selectionMode ? QStringLiteral("Exit selection mode and edit cells")
                               : QStringLiteral("Switch to selection mode to pick cells for AI actions"));
}

QSize SelectCellsToggleButton::sizeHint() const
{
    const QFont font = uiFont(12, QFont::DemiBold);
    const int textWidth = qCeil(QFontMetricsF(font).horizontalAdvance(text()));
    // Room for the shadow (radius 9, 3 down) around the capsule.
    return {14 + 14 + 6 + textWidth + 14 + 20, 6 + 16 + 6 + 16};
}

void SelectCellsToggleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = uiFont(12, QFont::DemiBold);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const QSizeF capsuleSize(14 + 14 + 6 + textWidth + 14, 28);
    QRectF capsule(QPointF(0, 0), capsuleSize);
    capsule.moveCenter(QRectF(rect()).center() - QPointF(0, 1.5));
    // Shadow: the accent, softly below the capsule.
    const qreal hover = hoverProgress();
    const qreal shadowOpacity = m_selectionMode ? 0.1 : 0.24 + (0.4 - 0.24) * hover;
    const qreal radius = 6 + (9 - 6) * hover;
    for (int i = 3; i >= 1; --i) {
        const qreal spread = radius * i / 3.0;
        fillRounded(p, capsule.translated(0, 3).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                    14 + spread / 2, withAlpha(m_accent, shadowOpacity / 3));
    }
    if (m_selectionMode) {
        fillRounded(p, capsule, 14, m_soft, withAlpha(m_accent, 0.35));
    } else {
        QLinearGradient spark(capsule.topLeft(), capsule.bottomRight());
        spark.setColorAt(0, m_accent.lighter(135));
        spark.setColorAt(0.5, m_accent);
        spark.setColorAt(1, m_accent.darker(115));
        p.setPen(Qt::NoPen);
        p.setBrush(spark);
        p.drawRoundedRect(capsule, 14, 14);
        fillRounded(p, capsule, 14, Qt::transparent, withAlpha(Qt::white, 0.18));
    }
    const QColor ink = m_selectionMode ? m_accent : QColor(Qt::white);
    const QRectF content = capsule.adjusted(14, 6, -14, -6);
    drawSymbol(p,
               m_selectionMode ? QStringLiteral("checkmark.circle.fill")
                               : QStringLiteral("plus.square.dashed"),
               QRectF(content.left(), content.top(), 14, content.height()), 12, ink);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(content.left() + 20, content.top(), textWidth + 2, content.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SelectCellsToggleButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SelectCellsToggleButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void SelectCellsToggleButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace qs
