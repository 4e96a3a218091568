#pragma once

#include "dashboard/FlowsPageControls.h"

#include <QWidget>

class QLabel;

namespace qs {

class PaintedButton;

// The floating bar of a multi-selection: the count (or the running delete),
// Export, Delete and leaving selection mode. It draws the state it is given.
class MultiSelectActionBar : public QWidget {
    Q_OBJECT
public:
    explicit MultiSelectActionBar(QWidget *parent = nullptr);

    void setState(const dashboard::ActionBarState &state);
    const dashboard::ActionBarState &state() const { return m_state; }
    QLabel *statusLabel() const { return m_status; }
    PaintedButton *exportButton() const { return m_export; }
    PaintedButton *deleteButton() const { return m_delete; }
    PaintedButton *closeButton() const { return m_close; }

signals:
    void exportRequested();
    void deleteRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    dashboard::ActionBarState m_state;
    QWidget *m_spinner = nullptr;
    QLabel *m_status = nullptr;
    PaintedButton *m_export = nullptr;
    PaintedButton *m_delete = nullptr;
    PaintedButton *m_close = nullptr;
};

} // namespace qs
