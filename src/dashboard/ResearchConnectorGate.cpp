#include "ResearchConnectorGate.h"

#include "platform/RideVod.h"

namespace qs::dashboard {

bool isTabroomRestricted(const std::optional<UserProfile> &profile)
{
    return profile && profile->tabroomEnabled == false;
}

bool isOpenCaselistRestricted(const std::optional<UserProfile> &profile)
{
    return profile && profile->opencaselistEnabled == false;
}

namespace {

ConnectorFeature accentFeature(const char *icon, const char *text)
{
    return {QString::fromLatin1(icon), QString::fromUtf8(text), RideVod::accent(), RideVod::accentSoft()};
}
ConnectorFeature tealFeature(const char *icon, const char *text)
{
    return {QString::fromLatin1(icon), QString::fromUtf8(text), RideVod::teal(), RideVod::tealSoft()};
}
ConnectorFeature plumFeature(const char *icon, const char *text)
{
    return {QString::fromLatin1(icon), QString::fromUtf8(text), RideVod::plum(), RideVod::plumSoft()};
}
ConnectorFeature bronzeFeature(const char *icon, const char *text)
{
    return {QString::fromLatin1(icon), QString::fromUtf8(text), RideVod::bronze(), RideVod::bronzeSoft()};
}

QString blurbFor(const char *service)
{
    return QString::fromLatin1(service)
           + QStringLiteral(" is free on every plan, but connected research is turned off for this account.");
}

} // namespace

std::optional<ConnectorPageContent> connectorPageFor(const QString &page, const std::optional<UserProfile> &profile)
{
    if (page == QLatin1String("OpenCaselist")) {
        if (!isOpenCaselistRestricted(profile))
            return std::nullopt;
        return ConnectorPageContent{
            QStringLiteral("globe.americas.fill"),
            ConnectorBrand::opencaselist,
            QStringLiteral("OpenCaselist"),
            blurbFor("OpenCaselist"),
            {accentFeature("books.vertical.fill", "Six wiki areas: HS + college Policy, LD, PF and Open Ev"),
             tealFeature("magnifyingglass", "Two-speed search across schools, teams, and cites")}};
    }
    // Vizizo Vora has no switch of its own: it follows Tabroom's.
    if (page != QLatin1String("YourRounds") && page != QLatin1String("Tabroom") && page != QLatin1String("VizizoVora"))
        return std::nullopt;
    if (!isTabroomRestricted(profile))
        return std::nullopt;
    if (page == QLatin1String("YourRounds"))
        return ConnectorPageContent{
            QStringLiteral("binoculars.fill"),
            ConnectorBrand::tabroom,
            QStringLiteral("Round Scouting"),
            blurbFor("Tabroom"),
            {accentFeature("clock.fill", "Start time, pairing, side, room, and flight from Tabroom"),
             tealFeature("person.text.rectangle.fill", "Assigned judges and published judge paradigms"),
             plumFeature("scope", "Opponent form dossier with the opt-in GPT-5.6 Orlith pre-round brief")}};
    if (page == QLatin1String("Tabroom"))
        return ConnectorPageContent{
            QStringLiteral("calendar.badge.clock"),
            ConnectorBrand::tabroom,
            QStringLiteral("Tabroom"),
            blurbFor("Tabroom"),
            {accentFeature("dot.radiowaves.left.and.right", "Live pairings with adaptive polling on tournament day"),
             tealFeature("person.text.rectangle.fill", "Judge paradigms pulled in before the round"),
             bronzeFeature("calendar", "Next-tournament calendar card on your dashboard")}};
    return ConnectorPageContent{
        QStringLiteral("chart.line.uptrend.xyaxis"),
        ConnectorBrand::vizizovora,
        QStringLiteral("Vizizo Vora"),
        blurbFor("Vizizo Vora"),
        {accentFeature("trophy.fill", "Championship-circuit rankings and season leaderboards"),
         tealFeature("person.text.rectangle.fill", "Team records, judge career splits and published paradigms"),
         plumFeature("safari.fill", "Dataset Dererad, TOC calendars and a private synced Veridozoru")}};
}

} // namespace qs::dashboard
