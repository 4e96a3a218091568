#pragma once

#include "dashboard/FlowsPageControls.h"

#include <QWidget>

class QHBoxLayout;

namespace qs {

class PaintedButton;

// Above the flow list: "Join a RovozErad" on the left, the All / Starred /
// Shared scope chips in one rounded track on the right.
class YourFlowsToolbar : public QWidget {
    Q_OBJECT
public:
    explicit YourFlowsToolbar(QWidget *parent = nullptr);

    void setChips(const QList<dashboard::ScopeChip> &chips);
    PaintedButton *joinButton() const { return m_join; }
    QList<PaintedButton *> chipButtons() const { return m_chips; }

signals:
    void joinRequested();
    void scopeChosen(const QString &scope);

private:
    PaintedButton *m_join = nullptr;
    QWidget *m_track = nullptr;
    QHBoxLayout *m_trackLayout = nullptr;
    QList<PaintedButton *> m_chips;
    QList<dashboard::ScopeChip> m_state;
};

} // namespace qs
