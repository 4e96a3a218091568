#include "FlowRowDelegate.h"

#include "DashboardStyle.h"
#include "FlowListItemModel.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/FlowRowRules.h"
#include "platform/Icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qs {

using namespace dashboardstyle;

namespace {

// Below this row width the format and collaborator columns give way.
constexpr int kRoomyRowWidth = 685;

void drawElided(QPainter *p, const QRect &box, const QString &text, Qt::Alignment align)
{
    p->drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine,
                p->fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
}

void drawSymbol(QPainter *p, const QRectF &box, const QString &symbol, int size, const QColor &colour)
{
    p->drawPixmap(box.center() - QPointF(size / 2.0, size / 2.0), Icons::pixmap(symbol, size, colour, p->device()->devicePixelRatioF()));
}

} // namespace

FlowRowDelegate::Geometry FlowRowDelegate::geometry(const QRect &r, bool multiSelect)
{
    Geometry g;
    const int gap = 18;
    const int top = r.top();
    const int h = r.height();
    int left = r.left() + 14;
    int right = r.right() + 1 - 14;
    if (multiSelect) {
        g.mark = QRect(left, top, 24, h);
        left += 24 + gap;
    }
    g.trailing = QRect(right - 104, top, 104, h);
    right -= 104 + gap;
    g.status = QRect(right - 104, top, 104, h);
    right -= 104 + gap;
    if (r.width() >= kRoomyRowWidth) {
        g.collaborators = QRect(right - 150, top, 150, h);
        right -= 150 + gap;
        g.format = QRect(right - 142, top, 142, h);
        right -= 142 + gap;
    }
    g.tile = QRect(left, top + (h - 30) / 2, 30, 30);
    g.name = QRect(left + 30 + 12, top, std::max(0, right - left - 42), h);
    const int cy = top + (h - 26) / 2;
    g.more = QRect(g.trailing.right() + 1 - 26, cy, 26, 26);
    g.share = g.more.translated(-28, 0);
    g.star = g.share.translated(-28, 0);
    return g;
}

FlowRowDelegate::Hit FlowRowDelegate::hitTest(const QRect &rect, bool multiSelect, const QPoint &pos)
{
    if (multiSelect)
        return Hit::row;
    const Geometry g = geometry(rect, false);
    if (g.star.contains(pos))
        return Hit::star;
    if (g.share.contains(pos))
        return Hit::share;
    if (g.more.contains(pos))
        return Hit::more;
    return Hit::row;
}

QString FlowRowDelegate::toolTipAt(const QRect &rect, const QModelIndex &index, const QPoint &pos)
{
    const QVariant value = index.data(FlowListItemModel::FlowRole);
    if (!value.isValid())
        return {};
    const SavedFlow flow = value.value<SavedFlow>();
    const bool multiSelect = index.data(FlowListItemModel::MultiSelectRole).toBool();
    const bool pinned = index.data(FlowListItemModel::PinnedRole).toBool();
    switch (hitTest(rect, multiSelect, pos)) {
    case Hit::star:
        return pinned ? QStringLiteral("Unstar") : QStringLiteral("Star");
    case Hit::share:
        return QStringLiteral("Share online or with a nearby device");
    case Hit::more:
        return QStringLiteral("More actions");
    case Hit::row:
        break;
    }
    const Geometry g = geometry(rect, multiSelect);
    if (g.status.contains(pos)) {
        const bool pending = index.data(FlowListItemModel::PendingSyncRole).toBool();
        if (const std::optional<dashboard::StatusBadge> badge = dashboard::statusBadge(flow, pending))
            return badge->help;
    }
    if (!g.collaborators.isNull()) {
        const QStringList names = dashboard::collaboratorNames(flow);
        const int width = dashboard::collaboratorStackWidth(int(names.size()),
                                                            dashboard::collaboratorOverflow(flow) >= 1);
        if (!names.isEmpty() && QRect(g.collaborators.left(), g.collaborators.center().y() - 12, width, 24).contains(pos))
            return names.join(QStringLiteral(", "));
    }
    return {};
}

bool FlowRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipAt(option.rect, index, event->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

FlowRowDelegate::FlowRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

QSize FlowRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto kind = FlowListItemModel::Kind(index.data(FlowListItemModel::KindRole).toInt());
    if (kind == FlowListItemModel::Kind::groupTitle) {
        const bool gap = index.row() > 0;
        return {100, kGroupTitleHeight + (gap ? kGroupGap : 0)};
    }
    return {100, kRowHeight};
}

void FlowRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const auto kind = FlowListItemModel::Kind(index.data(FlowListItemModel::KindRole).toInt());
    if (kind == FlowListItemModel::Kind::groupTitle) {
        p->setFont(avenir(10, QFont::DemiBold, 1.5));
        p->setPen(DashboardPalette::tertiary());
        const QRect title(r.left() + 14, r.bottom() - kGroupTitleHeight + 1, r.width() - 28, kGroupTitleHeight - 2);
        p->drawText(title, Qt::AlignLeft | Qt::AlignBottom, index.data(FlowListItemModel::TitleRole).toString().toUpper());
        p->restore();
        return;
    }

    const SavedFlow flow = index.data(FlowListItemModel::FlowRole).value<SavedFlow>();
    const qreal hover = m_hover ? m_hover(index) : ((option.state & QStyle::State_MouseOver) ? 1.0 : 0.0);
    const bool multiSelect = index.data(FlowListItemModel::MultiSelectRole).toBool();
    const bool selected = index.data(FlowListItemModel::SelectedRole).toBool();
    const bool pinned = index.data(FlowListItemModel::PinnedRole).toBool();
    const bool pending = index.data(FlowListItemModel::PendingSyncRole).toBool();
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    // motion: background, date and quick actions follow the pointer over 0.12 s.
    if (selected)
        p->fillPath(rounded(QRectF(r), 10), accent.soft);
    else if (hover > 0)
        p->fillPath(rounded(QRectF(r), 10), withAlpha(DashboardPalette::hoverFill(), hover));

    const Geometry g = geometry(r, multiSelect);
    if (multiSelect) {
        const QRect markBox(g.mark.left(), g.mark.center().y() - 8, 16, 16);
        if (selected)
            drawSymbol(p, markBox, QStringLiteral("checkmark.circle.fill"), 16, accent.accent);
        else
            drawSymbol(p, markBox, QStringLiteral("circle"), 16, DashboardPalette::tertiary());
    }

    // Format tile with its monogram.
    const QString format = flow.format.wrappedValue();
    const dashboard::TintPair tint = dashboard::monogramTint(format);
    p->fillPath(rounded(QRectF(g.tile), 8), tint.soft);
    if (const std::optional<QString> code = dashboard::formatShortCode(format)) {
        p->setFont(system(9.5, QFont::Bold, 0.3));
        p->setPen(tint.deep);
        p->drawText(g.tile, Qt::AlignCenter, *code);
    } else {
        drawSymbol(p, g.tile, QStringLiteral("doc.text"), 13, tint.deep);
    }

    // Name (and star) above the owner.
    const QFont nameFont = avenir(13.5, QFont::DemiBold);
    const QFont ownerFont = system(11.5);
    const int nameH = QFontMetrics(nameFont).height();
    const int ownerH = QFontMetrics(ownerFont).height();
    const int blockTop = g.name.top() + (g.name.height() - nameH - 3 - ownerH) / 2;
    p->setFont(nameFont);
    p->setPen(DashboardPalette::primary());
    const int starRoom = pinned ? 5 + 10 : 0;
    const QString name = p->fontMetrics().elidedText(flow.name, Qt::ElideRight, std::max(0, g.name.width() - starRoom));
    const QRect nameBox(g.name.left(), blockTop, g.name.width() - starRoom, nameH);
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (pinned) {
        const int x = g.name.left() + p->fontMetrics().horizontalAdvance(name) + 5;
        drawSymbol(p, QRectF(x, blockTop + nameH / 2.0 - 5, 10, 10), QStringLiteral("star.fill"), 10,
                   DashboardPalette::starInk());
    }
    p->setFont(ownerFont);
    p->setPen(DashboardPalette::tertiary());
    drawElided(p, QRect(g.name.left(), blockTop + nameH + 3, g.name.width(), ownerH), dashboard::ownerLabel(flow),
               Qt::AlignLeft);

    if (!g.format.isNull()) {
        p->setFont(system(11.5, QFont::Medium));
        p->setPen(DashboardPalette::secondary());
        drawElided(p, g.format, dashboard::formatDisplay(format), Qt::AlignLeft);

        // Collaborators: up to three overlapping avatars and a "+n" badge.
        const QStringList names = dashboard::collaboratorNames(flow);
        if (names.isEmpty()) {
            p->setFont(system(11.5));
            p->setPen(DashboardPalette::tertiary());
            drawElided(p, g.collaborators, QStringLiteral("-"), Qt::AlignLeft);
        } else {
            const int overflow = dashboard::collaboratorOverflow(flow);
            const int cy = g.collaborators.center().y();
            const auto circle = [&](int i, const QColor &fill) {
                const QRectF disc(g.collaborators.left() + i * 18, cy - 11, 22, 22);
                p->setPen(QPen(DashboardPalette::background(), 2));
                p->setBrush(fill);
                p->drawEllipse(disc.adjusted(-1, -1, 1, 1));
                return disc;
            };
            for (int i = 0; i < std::min<int>(int(names.size()), 3); ++i) {
                const QRectF disc = circle(i, dashboard::avatarColor(names.at(i)));
                p->setFont(system(9, QFont::DemiBold));
                p->setPen(Qt::white);
                p->drawText(disc, Qt::AlignCenter, dashboard::avatarInitials(names.at(i)));
            }
            if (overflow >= 1) {
                const QRectF disc = circle(std::min<int>(int(names.size()), 3), DashboardPalette::hoverFill());
                p->setFont(system(10, QFont::Medium));
                p->setPen(DashboardPalette::secondary());
                p->drawText(disc, Qt::AlignCenter, QStringLiteral("+") + QString::number(overflow));
            }
        }
    }

    // Status: a badge for pending and live rounds, else the plain status.
    if (const std::optional<dashboard::StatusBadge> badge = dashboard::statusBadge(flow, pending)) {
        p->setPen(Qt::NoPen);
        p->setBrush(badge->colour);
        p->drawEllipse(QRectF(g.status.left(), g.status.center().y() - 2.5, 5, 5));
        p->setFont(system(11, QFont::Medium));
        p->setPen(badge->colour);
        drawElided(p, g.status.adjusted(10, 0, 0, 0), badge->text, Qt::AlignLeft);
    } else {
        p->setFont(system(11.5));
        p->setPen(DashboardPalette::tertiary());
        drawElided(p, g.status, dashboard::plainStatus(flow), Qt::AlignLeft);
    }

    // The date gives way to the quick actions while the row is hovered.
    const qreal actions = multiSelect ? 0.0 : hover;
    if (actions < 1) {
        p->setOpacity(1 - actions);
        p->setFont(system(11.5));
        p->setPen(DashboardPalette::tertiary());
        drawElided(p, g.trailing, dashboard::relativeDate(flow.lastModified, m_now(), QTimeZone::systemTimeZone()),
                   Qt::AlignRight);
    }
    if (actions > 0) {
        p->setOpacity(actions);
        drawSymbol(p, g.star, pinned ? QStringLiteral("star.fill") : QStringLiteral("star"), 12,
                   pinned ? DashboardPalette::starInk() : DashboardPalette::secondary());
        drawSymbol(p, g.share, QStringLiteral("square.and.arrow.up"), 12, DashboardPalette::secondary());
        drawSymbol(p, g.more, QStringLiteral("ellipsis"), 13, DashboardPalette::secondary());
    }
    p->restore();
}

} // namespace qs
