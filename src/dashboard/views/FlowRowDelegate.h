#pragma once

#include <QDateTime>
#include <QStyledItemDelegate>
#include <QTimeZone>

#include <functional>

namespace qs {

// Paints a flow row (name, debate, collaborators, status, updated) or a
// group title. Every text is drawn as plain text.
class FlowRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kGroupTitleHeight = 26;
    static constexpr int kGroupGap = 18;

    explicit FlowRowDelegate(QObject *parent = nullptr);

    // The moment relative dates are taken against; tests fix it.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<QDateTime()> m_now;
};

} // namespace qs
