#pragma once

#include "core/SavedFlow.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qs::dashboard {

// What one flow row shows besides the flow's own fields. Pure, so the list's
// delegate and the tests read the same values.

// The owner's display name for a flow shared with the user, else "You".
QString ownerLabel(const SavedFlow &flow);
QString formatDisplay(const QString &format);
// "LD", "PF", "CX", "CON" or none.
std::optional<QString> formatShortCode(const QString &format);

struct TintPair {
    QColor deep;
    QColor soft;
};
TintPair monogramTint(const QString &format);

struct StatusBadge {
    QString text;
    QColor colour;
    QString help;
};
std::optional<StatusBadge> statusBadge(const SavedFlow &flow, bool pendingSync);
// The plain status text shown when there is no badge.
QString plainStatus(const SavedFlow &flow);

// Distinct trimmed collaborator names, in order; empty for a flow that is
// not shared.
QStringList collaboratorNames(const SavedFlow &flow);
int collaboratorOverflow(const SavedFlow &flow);
// Width of the avatar stack: three at most, 18 apart, plus a badge.
int collaboratorStackWidth(int nameCount, bool hasBadge);

// Two letters of a name: the first of each of the first two space-separated
// words, or the first two characters of a one-word name; user-perceived
// characters, full upper-casing.
QString avatarInitials(const QString &name);
// The same name gets the same colour on every machine.
QColor avatarColor(const QString &name);

// The row's menu (context menu and the more-actions button).
enum class RowAction { share, teamPrep, duplicate, togglePin, divider, remove };
struct RowMenuItem {
    RowAction action = RowAction::share;
    QString label;
    QString symbol;
    bool destructive = false;
};
struct RowMenuOptions {
    bool isPinned = false;
    bool canTogglePin = true;
    bool canDuplicate = true;
    bool canAddToTeamPrep = true;
};
QList<RowMenuItem> rowMenuItems(const RowMenuOptions &options);

} // namespace qs::dashboard
