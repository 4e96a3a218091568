#pragma once

#include <QDateTime>
#include <QStyledItemDelegate>
#include <QTimeZone>

#include <functional>

namespace qs {

// Paints a flow row (selection mark, format tile, name and owner, format,
// collaborator avatars, status, date or the hovered row's quick actions) or
// a group title. Every text is drawn as plain text.
class FlowRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kGroupTitleHeight = 26;
    static constexpr int kGroupGap = 18;

    enum class Hit { row, star, share, more };

    // Where a row's pieces stand inside `rect`.
    struct Geometry {
        QRect mark, tile, name, format, collaborators, status, trailing;
        QRect star, share, more;
    };
    static Geometry geometry(const QRect &rect, bool multiSelect);
    // What a click at `pos` hits; the quick actions only take clicks on the
    // hovered row outside selection mode.
    static Hit hitTest(const QRect &rect, bool multiSelect, const QPoint &pos);

    explicit FlowRowDelegate(QObject *parent = nullptr);

    // The moment relative dates are taken against; tests fix it.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // How far a row is into its hover state, 0 to 1; without it the view's
    // hover flag decides at once.
    void setHoverProgress(std::function<qreal(const QModelIndex &)> progress) { m_hover = std::move(progress); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The tooltip under `pos`: a quick action's, the status badge's or every
    // collaborator's name; empty where there is none.
    static QString toolTipAt(const QRect &rect, const QModelIndex &index, const QPoint &pos);
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    std::function<QDateTime()> m_now;
    std::function<qreal(const QModelIndex &)> m_hover;
};

} // namespace qs
