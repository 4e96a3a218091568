#pragma once

#include <QLayout>
#include <QList>

namespace qs {

// Lays its items out left to right at their preferred sizes, in rows that
// wrap, top-left aligned. An item wider than the row gets a row of its own
// and overflows; rows are neither justified nor centred.
class LuxeWrapRow : public QLayout {
public:
    LuxeWrapRow(qreal hSpacing, qreal vSpacing, QWidget *parent = nullptr);
    ~LuxeWrapRow() override;

    // The size the items need within `availableWidth` (negative: no limit).
    // With a limit the width is that limit; without, the widest row.
    static QSizeF measure(const QList<QSizeF> &items, qreal availableWidth, qreal hSpacing, qreal vSpacing);
    // Each item's top-left corner inside `rect`.
    static QList<QPointF> place(const QList<QSizeF> &items, const QRectF &rect, qreal hSpacing, qreal vSpacing);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;

    qreal m_hSpacing;
    qreal m_vSpacing;
    QList<QLayoutItem *> m_items;
};

} // namespace qs
