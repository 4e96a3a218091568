#include "CalendarPageState.h"

#include "dashboard/DashboardPalette.h"
#include "platform/ThemeManager.h"

namespace qs::calendar {

QList<JewelPair> buildJewelPairs()
{
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    return {{accent.accent, accent.soft},
            {DashboardPalette::teal(), DashboardPalette::tealSoft()},
            {DashboardPalette::plum(), DashboardPalette::plumSoft()},
            {DashboardPalette::bronze(), DashboardPalette::bronzeSoft()}};
}

const QList<JewelPair> &pageJewelPairs()
{
    static const QList<JewelPair> pairs = buildJewelPairs();
    return pairs;
}

const QList<JewelPair> &cardJewelPairs()
{
    static const QList<JewelPair> pairs = buildJewelPairs();
    return pairs;
}

} // namespace qs::calendar
