#include "DashboardMetrics.h"

#include "dashboard/FlowListQuery.h"

#include "dashboard/DashboardPalette.h"
#include "platform/ThemeManager.h"

#include <algorithm>

namespace qs::dashboard {

namespace {

QList<double> normalised(const QList<int> &counters)
{
    const int largest = counters.isEmpty() ? 0 : *std::max_element(counters.begin(), counters.end());
    QList<double> values;
    for (int c : counters)
        values << (largest >= 1 ? double(c) / largest : 0.0);
    return values;
}

QString plural(int n, const QString &one, const QString &many)
{
    return n == 1 ? one : many;
}

} // namespace

qint64 dayDistance(const QDateTime &date, const QDateTime &now, const QTimeZone &zone)
{
    // Local dates, not seconds / 86,400: a DST day is still one day.
    return date.toTimeZone(zone).date().daysTo(now.toTimeZone(zone).date());
}

int weeklyFlowsCount(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone)
{
    return int(std::count_if(flows.begin(), flows.end(), [&](const SavedFlow &f) {
        const qint64 d = dayDistance(f.lastModified, now, zone);
        return d >= 0 && d <= 6;
    }));
}

QList<double> recentActivitySparkline(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone)
{
    QList<int> counters(10, 0);
    for (const SavedFlow &f : flows) {
        const qint64 d = dayDistance(f.lastModified, now, zone);
        const qsizetype bucket = d <= 0 ? 9 : (d > 9 ? 0 : 9 - d);
        ++counters[bucket];
    }
    return normalised(counters);
}

QList<double> weeklyActivitySparkline(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone)
{
    QList<int> counters(7, 0);
    for (const SavedFlow &f : flows) {
        const qint64 d = dayDistance(f.lastModified, now, zone);
        if (d >= 0 && d <= 6)
            ++counters[6 - d];
    }
    return normalised(counters);
}

int sharedFlowsCount(const QList<SavedFlow> &flows)
{
    // The "Shared" scope's own rule, so the card and the chip always agree.
    return flowquery::sharedCount(flows);
}

int liveRoundsCount(const QList<SavedFlow> &flows)
{
    return int(std::count_if(flows.begin(), flows.end(), [](const SavedFlow &f) {
        return f.status.contains(QLatin1String("live"), Qt::CaseInsensitive);
    }));
}

QString activeRoundsCaption(int live, int shared)
{
    if (live == 0 && shared == 0)
        return QStringLiteral("No active rounds");
    QStringList parts;
    if (live >= 1)
        parts << QString::number(live) + QStringLiteral(" live");
    if (shared >= 1)
        parts << QString::number(shared) + QStringLiteral(" shared");
    return parts.join(QStringLiteral(" · "));
}

QList<DashboardMetric> dashboardMetrics(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone)
{
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    const int total = int(flows.size());
    const int weekly = weeklyFlowsCount(flows, now, zone);
    const int shared = sharedFlowsCount(flows);
    return {
        {QStringLiteral("doc.text"), QStringLiteral("Rounds Flowed"), QString::number(total),
         plural(total, QStringLiteral("flow in your library"), QStringLiteral("flows in your library")), accent.accent,
         accent.soft, recentActivitySparkline(flows, now, zone)},
        {QStringLiteral("clock"), QStringLiteral("This Week"), QString::number(weekly),
         plural(weekly, QStringLiteral("flow edited in the last 7 days"), QStringLiteral("flows edited in the last 7 days")),
         DashboardPalette::teal(), DashboardPalette::tealSoft(), weeklyActivitySparkline(flows, now, zone)},
        {QStringLiteral("person.2"), QStringLiteral("Shared"), QString::number(shared),
         activeRoundsCaption(liveRoundsCount(flows), shared), DashboardPalette::bronze(), DashboardPalette::bronzeSoft(),
         std::nullopt},
    };
}

QList<SparklineBar> sparklineBars(const QList<double> &points, double width, double height)
{
    QList<SparklineBar> bars;
    const qsizetype n = points.size();
    if (n == 0)
        return bars;
    QList<double> clamped;
    for (double v : points)
        clamped << std::clamp(v, 0.0, 1.0);
    const qsizetype highlighted = std::max_element(clamped.begin(), clamped.end()) - clamped.begin();
    const double barWidth = std::max(3.0, (width - 3.0 * double(n - 1)) / double(n));
    for (qsizetype i = 0; i < n; ++i) {
        const double h = std::max(4.0, clamped.at(i) * height);
        bars.append({QRectF(double(i) * (barWidth + 3.0), height - h, barWidth, h), i == highlighted});
    }
    return bars;
}

} // namespace qs::dashboard
