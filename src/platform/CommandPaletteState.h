#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qs {

// The command palette's query, filter and selection, kept apart from its
// widget so tests drive it. The host owns the commands and whether the
// palette is shown; running a command closes the palette first.
class CommandPaletteState {
public:
    struct CommandAction {
        QString id;
        QString name;
        QString icon;
        std::optional<QString> shortcut;
        std::function<void()> action;
    };

    CommandPaletteState(std::function<bool()> isPresented, std::function<void()> close);

    // The host may replace the list at any time; query and selection stay.
    void setActions(QList<CommandAction> actions) { m_actions = std::move(actions); }
    const QList<CommandAction> &actions() const { return m_actions; }

    QString searchText() const { return m_searchText; }
    // A changed query selects the first row and jumps the list to it.
    void setSearchText(const QString &text);

    // Commands whose name contains the trimmed query, ignoring case and
    // accents, in list order; every command for an empty query.
    QList<CommandAction> filteredActions() const;
    static bool nameMatches(const QString &name, const QString &query);

    int selectedIndex() const { return m_selectedIndex; }
    // The stored index limited to the filtered list.
    int clampedSelection() const;
    void moveSelection(int step);
    void selectIndex(int index, bool scrollIntoView, bool animated);
    // The pointer selects without scrolling.
    void selectHoveredIndex(int index);
    void activateSelection();
    void execute(const CommandAction &command);
    void dismiss();
    // Runs when a chosen command closes the palette, before the command:
    // the widget fades out from there (a dismissal just goes).
    void setOnCloseForCommand(std::function<void()> hook) { m_onCloseForCommand = std::move(hook); }

    // Each increment asks the list to bring the selected row into view.
    int scrollRequest() const { return m_scrollRequest; }
    bool animateNextScroll() const { return m_animateNextScroll; }

    // "1 result", "0 results", "12 results".
    QString resultCountText() const;

private:
    std::function<bool()> m_isPresented;
    std::function<void()> m_close;
    std::function<void()> m_onCloseForCommand;
    QList<CommandAction> m_actions;
    QString m_searchText;
    int m_selectedIndex = 0;
    int m_scrollRequest = 0;
    bool m_animateNextScroll = false;
};

} // namespace qs
