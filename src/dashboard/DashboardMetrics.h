#pragma once

#include "core/SavedFlow.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QTimeZone>

#include <optional>

namespace qs::dashboard {

// The three activity cards of the flows page, counted from the loaded flows
// with "now" and the time zone given.

// Calendar days from the day of `date` to the day of `now`, both seen in
// `zone`: 0 for any time today, 1 for yesterday, negative for a later day.
qint64 dayDistance(const QDateTime &date, const QDateTime &now, const QTimeZone &zone);

int weeklyFlowsCount(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone);
// Ten buckets, oldest first; the last holds today and later days, the first
// nine days ago and before. Normalised so the busiest bucket is 1.
QList<double> recentActivitySparkline(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone);
// Seven buckets, six days ago first and today last.
QList<double> weeklyActivitySparkline(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone);
int sharedFlowsCount(const QList<SavedFlow> &flows);
int liveRoundsCount(const QList<SavedFlow> &flows);
QString activeRoundsCaption(int live, int shared);

struct DashboardMetric {
    QString icon;
    QString title;
    QString value;
    QString caption;
    QColor tint;
    QColor tintSoft;
    std::optional<QList<double>> points;
};
QList<DashboardMetric> dashboardMetrics(const QList<SavedFlow> &flows, const QDateTime &now, const QTimeZone &zone);

// The bars of a sparkline in a w × h area, bottom-aligned and 3 apart; the
// first bar with the largest value is the highlighted one.
struct SparklineBar {
    QRectF rect;
    bool highlighted = false;
};
QList<SparklineBar> sparklineBars(const QList<double> &points, double width, double height);

} // namespace qs::dashboard
