#include "CommandPaletteState.h"

namespace qs {

namespace {

// Case and accents folded away, so "resume" finds "Résumé".
QString folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

} // namespace

CommandPaletteState::CommandPaletteState(std::function<bool()> isPresented, std::function<void()> close)
    : m_isPresented(std::move(isPresented))
    , m_close(std::move(close))
{
}

bool CommandPaletteState::nameMatches(const QString &name, const QString &query)
{
    return folded(name).contains(folded(query));
}

QList<CommandPaletteState::CommandAction> CommandPaletteState::filteredActions() const
{
    const QString query = m_searchText.trimmed();
    if (query.isEmpty())
        return m_actions;
    QList<CommandAction> matches;
    for (const CommandAction &command : m_actions) {
        if (nameMatches(command.name, query))
            matches.append(command);
    }
    return matches;
}

void CommandPaletteState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    selectIndex(0, true, false);
}

int CommandPaletteState::clampedSelection() const
{
    const auto count = filteredActions().size();
    return count == 0 ? 0 : std::clamp(m_selectedIndex, 0, int(count) - 1);
}

void CommandPaletteState::selectIndex(int index, bool scrollIntoView, bool animated)
{
    const auto count = filteredActions().size();
    const int target = count == 0 ? 0 : std::clamp(index, 0, int(count) - 1);
    m_selectedIndex = target;
    if (scrollIntoView) {
        m_animateNextScroll = animated;
        ++m_scrollRequest;
    }
}

void CommandPaletteState::moveSelection(int step)
{
    const int count = int(filteredActions().size());
    if (count == 0)
        return;
    selectIndex(((m_selectedIndex + step) % count + count) % count, true, true);
}

void CommandPaletteState::selectHoveredIndex(int index)
{
    m_selectedIndex = index;
}

void CommandPaletteState::activateSelection()
{
    const auto filtered = filteredActions();
    if (filtered.isEmpty())
        return;
    execute(filtered.at(clampedSelection()));
}

void CommandPaletteState::execute(const CommandAction &command)
{
    // A second activation before the palette is gone runs nothing.
    if (!m_isPresented())
        return;
    m_close();
    if (m_onCloseForCommand)
        m_onCloseForCommand();
    if (command.action)
        command.action();
}

void CommandPaletteState::dismiss()
{
    m_close();
}

QString CommandPaletteState::resultCountText() const
{
    const auto count = filteredActions().size();
    return QString::number(count) + QStringLiteral(" result") + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace qs
