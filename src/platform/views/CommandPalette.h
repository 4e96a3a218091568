#pragma once

#include "platform/CommandPaletteState.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qs {

namespace motion {
class Tween;
}

class CommandPaletteRow;

// The keyboard launcher: a card 540 px wide, 96 px below the top, over a
// dimmed backdrop that fills its host. The host creates it over its own
// content while its flag is true; the palette calls `close` to end itself
// and runs the chosen command afterwards.
class CommandPalette : public QWidget {
    Q_OBJECT
public:
    CommandPalette(QList<CommandPaletteState::CommandAction> actions, std::function<bool()> isPresented,
                   std::function<void()> close, QWidget *host);

    CommandPaletteState &state() { return m_state; }
    void setActions(QList<CommandPaletteState::CommandAction> actions);
    QLineEdit *searchField() const { return m_search; }
    QList<CommandPaletteRow *> rows() const { return m_rows; }
    QWidget *card() const { return m_card; }
    QToolButton *clearButton() const { return m_clear; }
    // 0 before the card has come in, 1 once it has.
    qreal entranceProgress() const;
    // 1 while shown, down to 0 as it fades out after a command was chosen.
    qreal exitOpacity() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildRows();
    void refreshSelection();
    void scrollToSelection();
    void fadeClearButton(bool shown);

    CommandPaletteState m_state;
    QWidget *m_card = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_footer = nullptr;
    QList<CommandPaletteRow *> m_rows;
    int m_handledScrollRequest = 0;
    motion::Tween *m_clearFade = nullptr;
    motion::Tween *m_scrollTween = nullptr;
    motion::Tween *m_entrance = nullptr;
    motion::Tween *m_exit = nullptr;
};

} // namespace qs
