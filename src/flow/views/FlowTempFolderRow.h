#pragma once

#include "flow/FlowTempFile.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace qs {

// One parked file in the temp folder tray: its kind's symbol, name, size and
// origin; open and remove appear while the pointer is over it; a double
// click opens it; the context menu holds every action.
class FlowTempFolderRow : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onOpen;
        std::function<void()> onSaveAs;
        std::function<void()> onPromote;
        std::function<void()> onRemove;
    };

    FlowTempFolderRow(const FlowTempFile &item, Actions actions, const QColor &accent, QWidget *parent = nullptr);

    const FlowTempFile &item() const { return m_item; }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHovered(bool hovered);
    void elideName();

    FlowTempFile m_item;
    Actions m_actions;
    bool m_hovered = false;
    QLabel *m_name = nullptr;
    QLabel *m_detail = nullptr;
    QToolButton *m_open = nullptr;
    QToolButton *m_remove = nullptr;
};

} // namespace qs
