#pragma once

#include "PaintedButton.h"
#include "dashboard/FlowsPageControls.h"

namespace qs {

// The header's sync capsule: one word or two about offline work; a click
// probes the backend (offline) or syncs and reloads. "Syncing…" is a bare
// indicator that takes no click.
class SyncStatusChip : public PaintedButton {
    Q_OBJECT
public:
    explicit SyncStatusChip(QWidget *parent = nullptr);

    void setChip(const dashboard::SyncChip &chip);
    const dashboard::SyncChip &chip() const { return m_chip; }

signals:
    void probeRequested();
    void syncRequested();

private:
    dashboard::SyncChip m_chip;
};

} // namespace qs
