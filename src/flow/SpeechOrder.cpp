#include "flow/SpeechOrder.h"

#include "formats/DebateFormats.h"
#include "formats/SpeechTimeSettings.h"

#include <algorithm>

namespace qs::SpeechOrder {

namespace {

int clampedDuration(qint64 seconds)
{
    return int(std::clamp(seconds, FlowSpeechDuration::kMinSeconds, FlowSpeechDuration::kMaxSeconds));
}

QString sideCode(const SavedFlow &flow)
{
    const std::optional<bool> proFirst = flow.proSpeaksFirst();
    return proFirst == false ? QStringLiteral("CF") : QStringLiteral("PF");
}

} // namespace

QString resolvedFormat(const SavedFlow &flow)
{
    const QString &format = flow.format;
    const std::optional<bool> proFirst = flow.proSpeaksFirst();
    if (proFirst) {
        const QString code = *proFirst ? QStringLiteral("PF") : QStringLiteral("CF");
        if (format.contains(QLatin1String("Public Forum")))
            return QStringLiteral("Public Forum - ") + code;
        if (format.contains(QLatin1String("Policy")))
            return QStringLiteral("Policy - ") + code;
    }
    return format;
}

QString roundSummary(const SavedFlow &flow)
{
    const QString &format = flow.format;
    if (format.contains(QLatin1String("Public Forum")))
        return QStringLiteral("Public Forum · ") + sideCode(flow);
    if (format.contains(QLatin1String("Lincoln")))
        return QStringLiteral("Lincoln-Douglas · LD");
    if (format.contains(QLatin1String("Policy")))
        return QStringLiteral("Policy · ") + sideCode(flow);
    return format;
}

QList<SpeechSegment> segments(const SavedFlow &flow, const QList<CustomFlowTemplate> &templates)
{
    QList<SpeechSegment> out;
    if (!flow.customSegments) {
        const QStringList names = builtInFlowSegments(flow.format, flow.side, flow.proSpeaksFirst());
        for (const auto &[name, seconds] : SpeechTimeSettings::shared().segmentsWithTimes(names, resolvedFormat(flow)))
            out.append({name, seconds});
        return out;
    }

    const QStringList &headers = *flow.customSegments;
    const QList<qint64> durations = flow.customDurations.value_or(QList<qint64>());
    if (!durations.isEmpty()) {
        for (qsizetype i = 0; i < headers.size(); ++i)
            out.append({headers[i], i < durations.size() ? clampedDuration(durations[i])
                                                        : int(FlowSpeechDuration::kDefaultSeconds)});
        return out;
    }

    const CustomFlowTemplate *match = nullptr;
    for (const CustomFlowTemplate &t : templates) {
        if (t.name == static_cast<const QString &>(flow.format)) {
            match = &t;
            break;
        }
    }
    if (!match) {
        for (const CustomFlowTemplate &t : templates) {
            if (t.columns == headers) {
                match = &t;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < headers.size(); ++i) {
        qint64 seconds = FlowSpeechDuration::kDefaultSeconds;
        if (match && match->durations && i < match->durations->size())
            seconds = clampedDuration(match->durations->at(i));
        out.append({headers[i], int(seconds)});
    }
    return out;
}

QString durationText(int seconds)
{
    const int minutes = seconds / 60;
    const int rest = seconds - 60 * minutes;
    if (rest == 0)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::asprintf("%d:%02d", minutes, rest);
}

} // namespace qs::SpeechOrder
