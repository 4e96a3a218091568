#pragma once

#include "dashboard/SidebarMenu.h"

#include <QAbstractButton>

namespace qs::motion {
class HoverProgress;
}

namespace qs::dashboard {

// One sidebar entry: icon, title, an optional beta badge and a trailing
// count or shortcut hint; active, hovered and idle looks.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarButton(const SidebarEntry &entry, QWidget *parent = nullptr);

    const SidebarEntry &entry() const { return m_entry; }
    void setEntry(const SidebarEntry &entry);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {200, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SidebarEntry m_entry;
    bool m_hovered = false;
    // How far the hover fill is drawn, 0 to 1.
    motion::HoverProgress *m_hover = nullptr;
};

} // namespace qs::dashboard
