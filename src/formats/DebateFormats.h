#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qs {

// The three debate events, the user's side and speaking position. Each case
// has a raw value (its display and storage text) and an id equal to it.
enum class BaseDebateFormat { publicForum, lincolnDouglas, policy };
enum class DebateSide { aff, neg };
enum class SpeakerOrder { first, second };

// The five built-in flow layouts; their raw values are the format keys that
// flows store.
enum class DebateFormat { publicForumPF, publicForumCF, lincolnDouglas, policyPF, policyCF };

QString rawValue(BaseDebateFormat value);
QString rawValue(DebateSide value);
QString rawValue(SpeakerOrder value);
QString rawValue(DebateFormat value);

// Every case, in declaration order.
template <typename E>
const QList<E> &allCases();
template <>
const QList<BaseDebateFormat> &allCases<BaseDebateFormat>();
template <>
const QList<DebateSide> &allCases<DebateSide>();
template <>
const QList<SpeakerOrder> &allCases<SpeakerOrder>();
template <>
const QList<DebateFormat> &allCases<DebateFormat>();

// Exact, case-sensitive match of a raw value; nothing for any other text.
template <typename E>
std::optional<E> fromRawValue(const QString &raw)
{
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

// Which side a column header speaks for: affirmative (pro) or negative (con).
class FlowSpeechSide {
public:
    enum Value : quint8 { aff, neg };

    constexpr FlowSpeechSide(Value value = aff) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Side words and speech names in the header decide; otherwise the
    // column's position in the round does.
    static FlowSpeechSide of(const QString &header, qsizetype index, const QString &format);

private:
    Value m_value;
};

struct SpeechTime {
    QString name;
    int seconds = 0;
    bool operator==(const SpeechTime &) const = default;
};

// Column headers per format key. Five public forum headers end in a blank;
// flows already stored with them must keep matching.
const QHash<QString, QStringList> &ridoroRazus();
// Default speech times per format key, in column order.
const QHash<QString, QList<SpeechTime>> &debateSpeechTimes();
// The Lincoln-Douglas negative's flow; no format key names it.
const QStringList &lincolnDouglasNegativeSegments();

// The columns of a new built-in flow. `side` is a flow's stored side text.
QStringList builtInFlowSegments(const QString &format, const std::optional<QString> &side = std::nullopt,
                                std::optional<bool> proSpeaksFirst = std::nullopt);

bool isNegativeSide(const std::optional<QString> &side);

// Per-speech durations in whole seconds, shared by everything that stores or
// shows speech times.
namespace FlowSpeechDuration {
inline constexpr qsizetype kMaxEntries = 16;
inline constexpr qint64 kMinSeconds = 15;
inline constexpr qint64 kMaxSeconds = 3600;
inline constexpr qint64 kDefaultSeconds = 240;

// Absent for an absent or empty list; otherwise the first 16 entries, each
// clamped to 15...3600.
std::optional<QList<qint64>> sanitized(const std::optional<QList<qint64>> &durations);
// The clamped entry at `index`, or 240 when there is none.
qint64 seconds(const std::optional<QList<qint64>> &durations, qsizetype index);
} // namespace FlowSpeechDuration

struct TimerPreset {
    QString time;
    QString label;
    bool operator==(const TimerPreset &) const = default;
};

// The timer pills of the sidebar; the prep pill is the one labelled "Prep".
namespace TimerPresets {
const QList<TimerPreset> &policyPresets();
const QList<TimerPreset> &pfPresets();
const QList<TimerPreset> &ldPresets();
const QList<TimerPreset> &defaultPresets();

const QList<TimerPreset> &presets(const QString &format);
// "m:ss" to seconds; 0 for anything that is not two whole numbers.
qint64 parseTime(const QString &text);
} // namespace TimerPresets

} // namespace qs
