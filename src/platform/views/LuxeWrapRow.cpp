#include "LuxeWrapRow.h"

#include <QWidget>

namespace qs {

LuxeWrapRow::LuxeWrapRow(qreal hSpacing, qreal vSpacing, QWidget *parent)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

LuxeWrapRow::~LuxeWrapRow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF LuxeWrapRow::measure(const QList<QSizeF> &items, qreal availableWidth, qreal hSpacing, qreal vSpacing)
{
    const bool limited = availableWidth >= 0;
    if (items.isEmpty())
        return {limited ? availableWidth : 0, 0};
    qreal x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF &item : items) {
        if (x > 0 && limited && x + item.width() > availableWidth) {
            y += rowHeight + vSpacing;
            rowHeight = 0;
            x = 0;
        }
        x += item.width() + hSpacing;
        rowHeight = qMax(rowHeight, item.height());
        widest = qMax(widest, x - hSpacing);
    }
    return {limited ? availableWidth : widest, y + rowHeight};
}

QList<QPointF> LuxeWrapRow::place(const QList<QSizeF> &items, const QRectF &rect, qreal hSpacing, qreal vSpacing)
{
    QList<QPointF> origins;
    qreal x = rect.left(), y = rect.top(), rowHeight = 0;
    for (const QSizeF &item : items) {
        if (x > rect.left() && x + item.width() > rect.right()) {
            x = rect.left();
            y += rowHeight + vSpacing;
            rowHeight = 0;
        }
        origins.append({x, y});
        x += item.width() + hSpacing;
        rowHeight = qMax(rowHeight, item.height());
    }
    return origins;
}

void LuxeWrapRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *LuxeWrapRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> LuxeWrapRow::itemSizes() const
{
    QList<QSizeF> sizes;
    for (const QLayoutItem *item : m_items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

int LuxeWrapRow::heightForWidth(int width) const
{
    return qCeil(measure(itemSizes(), width, m_hSpacing, m_vSpacing).height());
}

QSize LuxeWrapRow::sizeHint() const
{
    return measure(itemSizes(), -1, m_hSpacing, m_vSpacing).toSize();
}

QSize LuxeWrapRow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void LuxeWrapRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QSizeF> sizes = itemSizes();
    const QList<QPointF> origins = place(sizes, QRectF(rect), m_hSpacing, m_vSpacing);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRectF(origins[i], sizes[i]).toRect());
}

} // namespace qs
