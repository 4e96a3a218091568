#include "FlowRowRules.h"

#include "dashboard/DashboardPalette.h"
#include "platform/ThemeManager.h"

#include <QTextBoundaryFinder>

namespace qs::dashboard {

namespace {

bool sharedToUser(const SavedFlow &flow)
{
    return flow.accessType && *flow.accessType == QLatin1String("shared");
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

void appendUnique(QStringList &names, QStringList &normalized, const std::optional<QString> &name)
{
    if (!name)
        return;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return;
    // Canonically equivalent spellings count as one name.
    const QString key = trimmed.normalized(QString::NormalizationForm_C);
    if (normalized.contains(key))
        return;
    normalized << key;
    names << trimmed;
}

} // namespace

QString ownerLabel(const SavedFlow &flow)
{
    if (sharedToUser(flow) && flow.ownerDisplayName && !flow.ownerDisplayName->isEmpty())
        return *flow.ownerDisplayName;
    return QStringLiteral("You");
}

QString formatDisplay(const QString &format)
{
    if (format.contains(QLatin1String("Lincoln"), Qt::CaseInsensitive))
        return QStringLiteral("Lincoln-Douglas");
    if (format.contains(QLatin1String("Public Forum"), Qt::CaseInsensitive))
        return QStringLiteral("Public Forum");
    if (format.contains(QLatin1String("Policy"), Qt::CaseInsensitive))
        return QStringLiteral("Policy Debate");
    return format;
}

std::optional<QString> formatShortCode(const QString &format)
{
    const QString lower = format.toLower();
    if (lower.contains(QLatin1String("lincoln")))
        return QStringLiteral("LD");
    if (lower.contains(QLatin1String("public forum")))
        return QStringLiteral("PF");
    if (lower.contains(QLatin1String("policy")))
        return QStringLiteral("CX");
    if (lower.contains(QLatin1String("congress")))
        return QStringLiteral("CON");
    return std::nullopt;
}

TintPair monogramTint(const QString &format)
{
    const QString lower = format.toLower();
    if (lower.contains(QLatin1String("lincoln")))
        return {DashboardPalette::plum(), DashboardPalette::plumSoft()};
    if (lower.contains(QLatin1String("public forum")))
        return {DashboardPalette::bronze(), DashboardPalette::bronzeSoft()};
    if (lower.contains(QLatin1String("policy")))
        return {DashboardPalette::teal(), DashboardPalette::tealSoft()};
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    return {accent.accent, accent.soft};
}

std::optional<StatusBadge> statusBadge(const SavedFlow &flow, bool pendingSync)
{
    if (pendingSync)
        return StatusBadge{QStringLiteral("Pending"), DashboardPalette::pendingAmber(),
                           QStringLiteral("Saved locally — waiting to sync")};
    if (flow.status.contains(QLatin1String("live"), Qt::CaseInsensitive))
        return StatusBadge{QStringLiteral("Live"), DashboardPalette::live(), QStringLiteral("Round in progress")};
    return std::nullopt;
}

QString plainStatus(const SavedFlow &flow)
{
    const QString trimmed = flow.status.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Draft") : trimmed;
}

QStringList collaboratorNames(const SavedFlow &flow)
{
    QStringList names;
    if (!isCollaborative(flow))
        return names;
    QStringList normalized;
    if (flow.collaborators) {
        for (const FlowCollaborator &c : *flow.collaborators)
            appendUnique(names, normalized, c.displayName);
    } else {
        appendUnique(names, normalized, flow.ownerDisplayName);
    }
    return names;
}

int collaboratorOverflow(const SavedFlow &flow)
{
    // Every listed collaborator counts, also those whose names were blank or repeated.
    if (flow.collaborators)
        return std::max<int>(0, int(flow.collaborators->size()) - 3);
    const int n = int(collaboratorNames(flow).size());
    const int listed = (sharedToUser(flow) ? 1 : 0) + int(flow.sharedWith ? flow.sharedWith->size() : 0);
    const int total = std::max(n, listed);
    return std::max(0, total - std::min(n, 3));
}

int collaboratorStackWidth(int nameCount, bool hasBadge)
{
    return std::min(nameCount, 3) * 18 + (hasBadge ? 24 : 22);
}

QString avatarInitials(const QString &name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return leadingCharacters(name, 2).toUpper();
    return (leadingCharacters(words.at(0), 1) + leadingCharacters(words.at(1), 1)).toUpper();
}

QColor avatarColor(const QString &name)
{
    static const QColor palette[5] = {QColor(31, 111, 235), QColor(139, 92, 246), QColor(180, 83, 9),
                                      QColor(15, 118, 110), QColor(190, 18, 60)};
    qint64 sum = 0;
    for (const char32_t scalar : name.toUcs4())
        sum += scalar;
    return palette[sum % 5];
}

QList<RowMenuItem> rowMenuItems(const RowMenuOptions &options)
{
    QList<RowMenuItem> items;
    items.append({RowAction::share, QStringLiteral("Share Ziri"), QStringLiteral("square.and.arrow.up")});
    if (options.canAddToTeamPrep)
        items.append({RowAction::teamPrep, QStringLiteral("Add to Team Prep"), QStringLiteral("person.2.badge.plus")});
    if (options.canDuplicate)
        items.append({RowAction::duplicate, QStringLiteral("Duplicate Ziri"), QStringLiteral("doc.on.doc")});
    if (options.canTogglePin)
        items.append({RowAction::togglePin, options.isPinned ? QStringLiteral("Unstar") : QStringLiteral("Star Ziri"),
                      options.isPinned ? QStringLiteral("star.slash") : QStringLiteral("star")});
    items.append({RowAction::divider, {}, {}});
    items.append({RowAction::remove, QStringLiteral("Delete Ziri"), QStringLiteral("trash"), true});
    return items;
}

} // namespace qs::dashboard
