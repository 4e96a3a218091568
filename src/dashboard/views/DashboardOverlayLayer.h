#pragma once

#include "dashboard/DashboardOverlays.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace qs {

class DashboardModel;

// The overlays drawn over the whole dashboard (busy indicator, command
// palette, template editor, welcome tour, coach popup, join dialog), each
// present while its flag is set and stacked by its z-index. Round setup sits beneath this layer. While nothing
// shows, the layer is hidden and takes no input.
class DashboardOverlayLayer : public QWidget {
    Q_OBJECT
public:
    DashboardOverlayLayer(DashboardModel &model, QWidget *parent);

    // The overlays now on screen, bottom to top.
    QList<dashboard::Overlay> shownOverlays() const;
    QWidget *overlayWidget(dashboard::Overlay overlay) const { return m_widgets.value(int(overlay)); }

public slots:
    void sync();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *create(dashboard::Overlay overlay);
    void remove(dashboard::Overlay overlay);
    void updateVisibility();

    DashboardModel &m_model;
    QHash<int, QPointer<QWidget>> m_widgets;
    int m_leaving = 0;
};

} // namespace qs
