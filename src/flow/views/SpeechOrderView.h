#pragma once

#include "flow/SpeechOrder.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qs {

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

private:
    void sync();
    void rebuildRows();

    QPointer<FlowSidebarModel> m_model;
    QColor m_accent;
    QColor m_soft;
    SidebarButton *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<SidebarButton *> m_rows;
    QList<SpeechSegment> m_segments;
};

} // namespace qs
