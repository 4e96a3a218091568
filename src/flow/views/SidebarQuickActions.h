#pragma once

#include <QWidget>

namespace qs {

namespace motion {
class HoverScale;
}

class SidebarButton;

// The foot of the round card: a rule and Export, Import and Print. Import
// is unavailable while a nearby session shares this flow.
class SidebarQuickActions : public QWidget {
    Q_OBJECT
public:
    explicit SidebarQuickActions(QWidget *parent = nullptr);
    void setNearbySessionActive(bool active);
    SidebarButton *exportButton() const { return m_export; }
    SidebarButton *importButton() const { return m_import; }
    SidebarButton *printButton() const { return m_print; }

signals:
    void exportClicked();
    void importClicked();
    void printClicked();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SidebarButton *m_export = nullptr;
    SidebarButton *m_import = nullptr;
    SidebarButton *m_print = nullptr;
};

// The capsule that switches the grid into and out of cell-selection mode;
// the host puts it at the end of the format bar row and decides what the
// click does to the grid.
class SelectCellsToggleButton : public QWidget {
    Q_OBJECT
public:
    explicit SelectCellsToggleButton(QWidget *parent = nullptr);
    void setSelectionMode(bool on);
    bool isSelectionMode() const { return m_selectionMode; }
    void setAccent(const QColor &accent, const QColor &soft);
    QString text() const;
    QSize sizeHint() const override;
    bool isHovered() const { return m_hovered; }
    // How far the hover lift is drawn, 0 to 1.
    qreal hoverProgress() const;
    motion::HoverScale *hoverScale() const { return m_hoverScale; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void syncTooltip();

    bool m_selectionMode = false;
    bool m_hovered = false;
    motion::HoverScale *m_hoverScale = nullptr;
    QColor m_accent;
    QColor m_soft;
};

} // namespace qs
