#include "FlowRowDelegate.h"

#include "DashboardStyle.h"
#include "FlowListItemModel.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"

#include <QPainter>

namespace qs {

using namespace dashboardstyle;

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
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (hovered)
        p->fillPath(rounded(QRectF(r).adjusted(0, 2, 0, -2), 10), DashboardPalette::hoverFill());

    // Columns: name takes what is left; then 142, 150, 104, 104.
    const int pad = 14;
    const int updatedW = 104, statusW = 104, collabW = 150, debateW = 142;
    int right = r.right() - pad;
    const QRect updated(right - updatedW, r.top(), updatedW, r.height());
    right -= updatedW + 12;
    const QRect status(right - statusW, r.top(), statusW, r.height());
    right -= statusW + 12;
    const bool roomy = r.width() + 16 > 700; // the same rule as the column header
    QRect collab, debate;
    if (roomy) {
        collab = QRect(right - collabW, r.top(), collabW, r.height());
        right -= collabW + 12;
        debate = QRect(right - debateW, r.top(), debateW, r.height());
        right -= debateW + 12;
    }
    const QRect name(r.left() + pad, r.top(), std::max(0, right - r.left() - pad), r.height());

    // Name with a format tile.
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    const QRectF tile(name.left(), r.center().y() - 16, 32, 32);
    p->fillPath(rounded(tile, 8), accent.soft);
    p->setPen(accent.accent);
    p->setFont(system(11, QFont::DemiBold));
    p->drawText(tile, Qt::AlignCenter, dashboard::initials(flow.format.wrappedValue()));
    const QRect nameText = name.adjusted(44, 0, 0, 0);
    p->setFont(system(14, QFont::Medium));
    p->setPen(DashboardPalette::primary());
    const QString shownName = flow.name.isEmpty() ? QStringLiteral("Untitled") : flow.name;
    p->drawText(nameText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                p->fontMetrics().elidedText(shownName.simplified(), Qt::ElideRight, nameText.width()));

    p->setFont(system(13));
    p->setPen(DashboardPalette::secondary());
    if (roomy) {
        p->drawText(debate, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(flow.format.wrappedValue(), Qt::ElideRight, debate.width()));
        p->drawText(collab, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(dashboard::collaboratorsLabel(flow), Qt::ElideRight, collab.width()));
    }
    const bool pending = index.data(FlowListItemModel::PendingSyncRole).toBool();
    const QString statusText = pending ? QStringLiteral("Pending sync")
                                       : (isCollaborative(flow) ? QStringLiteral("Shared") : flow.status);
    const QColor statusInk = pending ? DashboardPalette::pendingAmber()
                                     : (isCollaborative(flow) ? DashboardPalette::teal() : DashboardPalette::secondary());
    p->setFont(system(12, QFont::Medium));
    const int statusTextW = std::min(status.width(), p->fontMetrics().horizontalAdvance(statusText) + 16);
    const QRectF chip(status.left(), r.center().y() - 11, statusTextW, 22);
    p->fillPath(rounded(chip, 11), withAlpha(statusInk, 0.10));
    p->setPen(statusInk);
    p->drawText(chip, Qt::AlignCenter, p->fontMetrics().elidedText(statusText, Qt::ElideRight, int(chip.width()) - 8));

    p->setFont(system(12.5));
    p->setPen(DashboardPalette::tertiary());
    p->drawText(updated, Qt::AlignRight | Qt::AlignVCenter,
                dashboard::relativeDate(flow.lastModified, m_now(), QTimeZone::systemTimeZone()));
    p->restore();
}

} // namespace qs
