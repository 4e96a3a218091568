#include "CommandPaletteActions.h"

#include <algorithm>

namespace qs::dashboard {

namespace {

using Action = CommandPaletteState::CommandAction;

Action command(const char *id, const char *name, const char *icon, std::function<void()> run,
               std::optional<QString> shortcut = std::nullopt)
{
    return Action{QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(icon), std::move(shortcut),
                  std::move(run)};
}

// A handler that may be missing runs as nothing.
template <typename F, typename... Args>
std::function<void()> bind(const F &f, Args... args)
{
    return [f, args...] {
        if (f)
            f(args...);
    };
}

} // namespace

QList<Action> commandPaletteActions(bool isOffline, const QList<SavedFlow> &recentFlows, const PaletteHandlers &h,
                                    const QString &newShortcut)
{
    QList<Action> list;
    list << command("new.blank", "New Blank Ziri", "plus", bind(h.presentNewFlow, std::optional<BaseDebateFormat>()),
                    newShortcut)
         << command("new.policy", "New Policy Ziri", "rectangle.grid.3x2",
                    bind(h.presentNewFlow, std::optional<BaseDebateFormat>(BaseDebateFormat::policy)))
         << command("new.ld", "New Lincoln-Douglas Ziri", "person.2",
                    bind(h.presentNewFlow, std::optional<BaseDebateFormat>(BaseDebateFormat::lincolnDouglas)))
         << command("new.pf", "New Public Forum Ziri", "message",
                    bind(h.presentNewFlow, std::optional<BaseDebateFormat>(BaseDebateFormat::publicForum)));
    if (!isOffline) {
        // These need the server; offline they are left out rather than failing.
        list << command("join.shared", "Join Shared Ziri", "person.badge.plus", bind(h.presentJoinFlow))
             << command("open.ai", "Open Quillstone AI", "sparkles", bind(h.openAI))
             << command("sync.now", "Sync Now", "arrow.triangle.2.circlepath", bind(h.syncNow));
    }
    list << command("import.flow", "Import Ziri", "square.and.arrow.down", bind(h.importFlow))
         << command("open.guide", "Open Support", "book", bind(h.openPage, QStringLiteral("Guide")))
         << command("settings", "Settings", "gearshape", bind(h.openPage, QStringLiteral("Settings")))
         << command("edit.profile", "Edit Profile", "person.crop.circle", bind(h.editProfile));

    QList<SavedFlow> newest = recentFlows;
    std::stable_sort(newest.begin(), newest.end(),
                     [](const SavedFlow &a, const SavedFlow &b) { return a.lastModified > b.lastModified; });
    const qsizetype count = std::min<qsizetype>(newest.size(), kRecentFlowCommands);
    for (qsizetype i = 0; i < count; ++i) {
        const SavedFlow flow = newest.at(i); // the record as it was when the list was built
        const QString uuid = flow.id.toString(QUuid::WithoutBraces).toUpper();
        list << Action{QStringLiteral("open.flow.") + uuid, QStringLiteral("Open: ") + flow.name,
                       QStringLiteral("doc.text"), std::nullopt, bind(h.openFlow, flow)};
    }
    return list;
}

} // namespace qs::dashboard
