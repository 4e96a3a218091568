#pragma once

#include "core/SavedFlow.h"
#include "formats/DebateFormats.h"
#include "platform/CommandPaletteState.h"

#include <QList>

#include <functional>
#include <optional>

namespace qs::dashboard {

// What the palette's commands do; the dashboard fills these with its own
// operations when it builds the list.
struct PaletteHandlers {
    std::function<void(std::optional<BaseDebateFormat>)> presentNewFlow;
    std::function<void()> presentJoinFlow;
    std::function<void()> openAI;
    std::function<void()> syncNow;
    std::function<void()> importFlow;
    std::function<void(const QString &page)> openPage;
    std::function<void()> editProfile;
    std::function<void(const SavedFlow &)> openFlow;
};

inline constexpr int kRecentFlowCommands = 15;

// The palette's commands for the current state: the fixed ones (the
// server-bound three only online), then one per most recently modified
// flow. `newShortcut` is the label shown beside "New Blank Ziri", in the
// platform's own notation for the new-flow key.
QList<CommandPaletteState::CommandAction> commandPaletteActions(bool isOffline, const QList<SavedFlow> &recentFlows,
                                                                 const PaletteHandlers &handlers,
                                                                 const QString &newShortcut);

} // namespace qs::dashboard
