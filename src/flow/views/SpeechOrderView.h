#pragma once

#include "flow/SpeechOrder.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qs {

namespace motion {
class Tween;
}

class FlowSidebarModel;
class SidebarButton;

// The speech order section: a header that shows and hides the list, with
// the count of speeches given, and one row per speech; a tap on a row starts
// that speech's countdown.
class SpeechOrderView : public QWidget {
    Q_OBJECT
public:
    explicit SpeechOrderView(FlowSidebarModel *model, QWidget *parent = nullptr);
    void setAccent(const QColor &accent, const QColor &soft);
    // The rows shown, for tests and the host's checks.
    int rowCount() const { return int(m_rows.size()); }
    SidebarButton *row(int index) const { return m_rows.value(index); }
    QScrollArea *list() const { return m_scroll; }
    // The drawn motion: the chevron's half turn (0 to 1), how far the list
    // is shown (0 to 1) and the active dot's scale.
    qreal chevronTurn() const;
    qreal listReveal() const;
    qreal dotScale() const;

private:
    void sync();
    void rebuildRows();
    void placeList(qreal reveal);

    QPointer<FlowSidebarModel> m_model;
    QColor m_accent;
    QColor m_soft;
    SidebarButton *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<SidebarButton *> m_rows;
    QList<SpeechSegment> m_segments;
    motion::Tween *m_turn = nullptr;
    motion::Tween *m_reveal = nullptr;
    motion::Tween *m_breath = nullptr;
    QTimer m_breathTimer;
};

} // namespace qs
