#pragma once

#include "platform/CommandPaletteState.h"

#include <QWidget>

namespace qs {

// One command in the palette: icon tile, name, and its shortcut badge or,
// while selected, the return symbol (which keeps its space when hidden).
class CommandPaletteRow : public QWidget {
    Q_OBJECT
public:
    CommandPaletteRow(CommandPaletteState::CommandAction action, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {500, 50}; }

signals:
    void hovered();
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CommandPaletteState::CommandAction m_action;
    bool m_selected = false;
};

} // namespace qs
