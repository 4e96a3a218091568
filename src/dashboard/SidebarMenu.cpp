#include "SidebarMenu.h"

namespace qs::dashboard {

namespace {

SidebarEntry entry(const QString &icon, const QString &title, const QString &page, const QString &tooltip,
                   const SidebarMenuInputs &inputs)
{
    SidebarEntry e;
    e.icon = icon;
    e.title = title;
    e.page = page;
    e.tooltip = tooltip;
    e.isActive = !page.isEmpty() && page == inputs.activeTab;
    return e;
}

// Counts show from 1 upward only.
std::optional<int> shownCount(int count)
{
    return count >= 1 ? std::optional<int>(count) : std::nullopt;
}

} // namespace

QList<SidebarGroup> menuItems(const SidebarMenuInputs &in)
{
    QList<SidebarGroup> groups;

    SidebarGroup main;
    main.entries << entry(QStringLiteral("house"), QStringLiteral("Home"), QStringLiteral("Home"), {}, in);
    main.entries << entry(QStringLiteral("square.grid.2x2"), QStringLiteral("My Flows"), QStringLiteral("YourFlows"),
                          QStringLiteral("All your flows — create, join, and filter by starred or shared"), in);
    SidebarEntry scouting = entry(
        QStringLiteral("binoculars.fill"), QStringLiteral("Round Scouting"), QStringLiteral("YourRounds"),
        QStringLiteral("Your round-day dossier — pairing, opponent form, judge paradigms, and the optional Orlith brief"),
        in);
    scouting.count = in.unreadBrief ? std::optional<int>(1) : std::nullopt;
    main.entries << scouting;
    SidebarEntry ai = entry(QStringLiteral("sparkles"), QStringLiteral("Quillstone AI"), QStringLiteral("AI"),
                            in.offline ? QStringLiteral("AI is available when online")
                                       : QStringLiteral("Open Quillstone AI"),
                            in);
    ai.showsBeta = true;
    ai.enabled = !in.offline;
    main.entries << ai;
    groups << main;

    SidebarGroup space{QStringLiteral("Your Space"), {}};
    space.entries << entry(QStringLiteral("books.vertical"), QStringLiteral("Zazo Doviduv"), QStringLiteral("Library"),
                           QStringLiteral("Zazo Doviduv — live-linked Google Docs, Word files, PDFs and OpenCaselist downloads"),
                           in);
    space.entries << entry(QStringLiteral("calendar"), QStringLiteral("Calendar"), QStringLiteral("Calendar"),
                           QStringLiteral("Your season calendar — add practices, deadlines and tournaments alongside Tabroom dates"),
                           in);
    groups << space;

    if (in.profile && in.profile->teamId) {
        const QString teamName = in.profile->teamName.value_or(QString());
        SidebarGroup team{teamName.isEmpty() ? QStringLiteral("Team") : teamName, {}};
        if (in.profile->isCoach.value_or(false)) {
            SidebarEntry manage = entry(
                QStringLiteral("slider.horizontal.3"), QStringLiteral("Team Management"), {},
                QStringLiteral("Your team hub — channels, shared prep, roster, assignments and student permissions"), in);
            manage.opensCoachConsole = true;
            manage.count = shownCount(in.unreadMessages);
            team.entries << manage;
        } else {
            SidebarEntry mine = entry(QStringLiteral("person.3"), QStringLiteral("My Teams"), QStringLiteral("Team"),
                                      QStringLiteral("Team resources and tournament info from your coach"), in);
            mine.count = shownCount(in.unreadMessages);
            team.entries << mine;
        }
        groups << team;
    }

    SidebarGroup connectors{QStringLiteral("Connectors"), {}};
    connectors.entries << entry(QStringLiteral("brand.opencaselist"), QStringLiteral("OpenCaselist"),
                                QStringLiteral("OpenCaselist"),
                                QStringLiteral("Browse the opencaselist.com wiki — cases, cites and open evidence"), in);
    connectors.entries << entry(QStringLiteral("brand.tabroom"), QStringLiteral("Tabroom"), QStringLiteral("Tabroom"),
                                QStringLiteral("Your tabroom.com tournaments — live pairings, rooms, judges and paradigms"),
                                in);
    connectors.entries << entry(
        QStringLiteral("brand.vizizovora"), QStringLiteral("Vizizo Vora"), QStringLiteral("VizizoVora"),
        QStringLiteral("vizizovora.com rankings, dataset compass, team and judge records, and TOC calendars"), in);
    groups << connectors;

    SidebarGroup tools{QStringLiteral("Tools"), {}};
    tools.entries << entry(QStringLiteral("highlighter"), QStringLiteral("Card Cutter"), QStringLiteral("EvidenceCard"),
                           QStringLiteral("Cut evidence from the web, PDF, or DOCX and export a ready-to-use card"), in);
    tools.entries << entry(QStringLiteral("plus.forwardslash.minus"), QStringLiteral("Break Calculator"),
                           QStringLiteral("BreakCalc"), QStringLiteral("Estimate the points needed to break to outrounds"),
                           in);
    groups << tools;

    SidebarGroup help{QStringLiteral("Help"), {}};
    help.entries << entry(QStringLiteral("questionmark.circle"), QStringLiteral("Support"), QStringLiteral("Guide"),
                          QStringLiteral("In-app Support AI — answers, tour, and product help"), in);
    groups << help;
    return groups;
}

} // namespace qs::dashboard
