#pragma once

#include "core/UserProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace qs::dashboard {

// One entry of the sidebar menu, as drawn and pressed.
struct SidebarEntry {
    QString icon;
    QString title;
    QString page;          // empty: the entry selects no page
    std::optional<int> count;
    QString tooltip;
    bool showsBeta = false;
    bool isActive = false;
    bool enabled = true;
    bool opensCoachConsole = false;
};

struct SidebarGroup {
    QString heading; // empty for the main group
    QList<SidebarEntry> entries;
};

struct SidebarMenuInputs {
    QString activeTab;
    bool offline = false;
    bool unreadBrief = false;
    int unreadMessages = 0;
    std::optional<UserProfile> profile;
};

QList<SidebarGroup> menuItems(const SidebarMenuInputs &inputs);

} // namespace qs::dashboard
