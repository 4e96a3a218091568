#include "formats/DebateFormats.h"

#include <QChar>

#include <algorithm>
#include <limits>

namespace qs {

namespace {

const QString kPublicForumPF = QStringLiteral("Public Forum - PF");
const QString kPublicForumCF = QStringLiteral("Public Forum - CF");
const QString kLincolnDouglas = QStringLiteral("Lincoln-Douglas");
const QString kPolicyPF = QStringLiteral("Policy - PF");
const QString kPolicyCF = QStringLiteral("Policy - CF");

QList<SpeechTime> speechTimes(std::initializer_list<std::pair<const char *, int>> entries)
{
    QList<SpeechTime> list;
    for (const auto &[name, seconds] : entries)
        list.append({QString::fromUtf8(name), seconds});
    return list;
}

bool parseWholeNumber(const QString &text, qint64 &out)
{
    // Optional sign, then ASCII digits only: no blanks, no other scripts.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c - u'0';
        if (__builtin_mul_overflow(value, 10, &value))
            return false;
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return false;
    }
    out = value;
    return true;
}

} // namespace

QString rawValue(BaseDebateFormat value)
{
    switch (value) {
    case BaseDebateFormat::publicForum: return QStringLiteral("Public Forum");
    case BaseDebateFormat::lincolnDouglas: return QStringLiteral("Lincoln-Douglas");
    case BaseDebateFormat::policy: return QStringLiteral("Policy");
    }
    return {};
}

QString rawValue(DebateSide value)
{
    switch (value) {
    case DebateSide::aff: return QStringLiteral("Affirmative");
    case DebateSide::neg: return QStringLiteral("Negative");
    }
    return {};
}

QString rawValue(SpeakerOrder value)
{
    switch (value) {
    case SpeakerOrder::first: return QStringLiteral("1st Speaker");
    case SpeakerOrder::second: return QStringLiteral("2nd Speaker");
    }
    return {};
}

QString rawValue(DebateFormat value)
{
    switch (value) {
    case DebateFormat::publicForumPF: return kPublicForumPF;
    case DebateFormat::publicForumCF: return kPublicForumCF;
    case DebateFormat::lincolnDouglas: return kLincolnDouglas;
    case DebateFormat::policyPF: return kPolicyPF;
    case DebateFormat::policyCF: return kPolicyCF;
    }
    return {};
}

template <>
const QList<BaseDebateFormat> &allCases<BaseDebateFormat>()
{
    static const QList<BaseDebateFormat> cases{BaseDebateFormat::publicForum, BaseDebateFormat::lincolnDouglas,
                                               BaseDebateFormat::policy};
    return cases;
}

template <>
const QList<DebateSide> &allCases<DebateSide>()
{
    static const QList<DebateSide> cases{DebateSide::aff, DebateSide::neg};
    return cases;
}

template <>
const QList<SpeakerOrder> &allCases<SpeakerOrder>()
{
    static const QList<SpeakerOrder> cases{SpeakerOrder::first, SpeakerOrder::second};
    return cases;
}

template <>
const QList<DebateFormat> &allCases<DebateFormat>()
{
    static const QList<DebateFormat> cases{DebateFormat::publicForumPF, DebateFormat::publicForumCF,
                                           DebateFormat::lincolnDouglas, DebateFormat::policyPF,
                                           DebateFormat::policyCF};
    return cases;
}

const QHash<QString, QStringList> &ridoroRazus()
{
    static const QHash<QString, QStringList> table{
        {kPublicForumPF,
         {QStringLiteral("Pro Constructive "), QStringLiteral("Con Constructive "), QStringLiteral("Pro Rebuttal "),
          QStringLiteral("Con Rebuttal "), QStringLiteral("Pro Summary "), QStringLiteral("Con Summary"),
          QStringLiteral("Pro Final Focus"), QStringLiteral("Con Final Focus")}},
        {kPublicForumCF,
         {QStringLiteral("Con Constructive "), QStringLiteral("Pro Constructive "), QStringLiteral("Con Rebuttal "),
          QStringLiteral("Pro Rebuttal "), QStringLiteral("Con Summary"), QStringLiteral("Pro Summary "),
          QStringLiteral("Con Final Focus"), QStringLiteral("Pro Final Focus")}},
        {kLincolnDouglas,
         {QStringLiteral("AC"), QStringLiteral("NR"), QStringLiteral("1AR"), QStringLiteral("2NR"),
          QStringLiteral("2AR")}},
        {kPolicyPF,
         {QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC"), QStringLiteral("2NC/1NR"),
          QStringLiteral("1AR"), QStringLiteral("2NR"), QStringLiteral("2AR")}},
        {kPolicyCF,
         {QStringLiteral("1NC"), QStringLiteral("2AC"), QStringLiteral("2NC/1NR"), QStringLiteral("1AR"),
          QStringLiteral("2NR"), QStringLiteral("2AR")}},
    };
    return table;
}

const QHash<QString, QList<SpeechTime>> &debateSpeechTimes()
{
    static const QHash<QString, QList<SpeechTime>> table{
        {kPublicForumPF,
         speechTimes({{"Pro Constructive", 240}, {"Con Constructive", 240}, {"Pro Rebuttal", 240},
                      {"Con Rebuttal", 240}, {"Pro Summary", 180}, {"Con Summary", 180},
                      {"Pro Final Focus", 120}, {"Con Final Focus", 120}})},
        {kPublicForumCF,
         speechTimes({{"Con Constructive", 240}, {"Pro Constructive", 240}, {"Con Rebuttal", 240},
                      {"Pro Rebuttal", 240}, {"Con Summary", 180}, {"Pro Summary", 180},
                      {"Con Final Focus", 120}, {"Pro Final Focus", 120}})},
        {kLincolnDouglas, speechTimes({{"AC", 360}, {"NR", 360}, {"1AR", 240}, {"2NR", 360}, {"2AR", 180}})},
        {kPolicyPF,
         speechTimes({{"1AC", 480}, {"1NC", 480}, {"2AC", 480}, {"2NC/1NR", 480}, {"1AR", 300}, {"2NR", 300},
                      {"2AR", 300}})},
        {kPolicyCF,
         speechTimes({{"1NC", 480}, {"2AC", 480}, {"2NC/1NR", 480}, {"1AR", 300}, {"2NR", 300}, {"2AR", 300}})},
    };
    return table;
}

const QStringList &lincolnDouglasNegativeSegments()
{
    static const QStringList list{QStringLiteral("NC"), QStringLiteral("1AR"), QStringLiteral("2NR"),
                                  QStringLiteral("2AR")};
    return list;
}

QStringList builtInFlowSegments(const QString &format, const std::optional<QString> &side,
                                std::optional<bool> proSpeaksFirst)
{
    const auto &table = ridoroRazus();
    if (format.contains(QLatin1String("Lincoln-Douglas")))
        return isNegativeSide(side) ? lincolnDouglasNegativeSegments() : table.value(kLincolnDouglas);
    if (format.contains(QLatin1String("Policy"))) {
        // A stored side overrides the key's order: a negative debater's flow
        // starts at the first negative constructive.
        if (side && !side->isEmpty())
            return table.value(isNegativeSide(side) ? kPolicyCF : kPolicyPF);
        return table.value(format.contains(QLatin1String("- CF")) ? kPolicyCF : kPolicyPF);
    }
    if (format.contains(QLatin1String("Public Forum"))) {
        const bool proFirst = proSpeaksFirst.value_or(!format.contains(QLatin1String("- CF")));
        return table.value(proFirst ? kPublicForumPF : kPublicForumCF);
    }
    return table.value(format);
}

bool isNegativeSide(const std::optional<QString> &side)
{
    if (!side)
        return false;
    const QString text = side->trimmed().toLower();
    if (text.isEmpty())
        return false;
    return text.startsWith(QLatin1String("neg")) || text == QLatin1String("con");
}

FlowSpeechSide FlowSpeechSide::of(const QString &header, qsizetype index, const QString &format)
{
    QStringList words;
    QString current;
    for (const char32_t c : header.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            current.append(QString::fromUcs4(&c, 1));
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);

    const QString first = words.isEmpty() ? QString() : words.first();
    const QString compact = words.join(QString());
    const auto isOneOf = [](const QString &word, std::initializer_list<const char *> list) {
        return std::any_of(list.begin(), list.end(), [&](const char *w) { return word == QLatin1String(w); });
    };
    const auto containsAny = [&](std::initializer_list<const char *> list) {
        return std::any_of(list.begin(), list.end(), [&](const char *w) { return compact.contains(QLatin1String(w)); });
    };

    // Negative markers first: a header carrying both kinds reads as negative.
    if (isOneOf(first, {"con", "neg", "negative", "nc", "nr"}))
        return neg;
    if (containsAny({"1nc", "2nc", "1nr", "2nr"}))
        return neg;
    if (isOneOf(first, {"pro", "aff", "affirmative", "ac", "ar"}))
        return aff;
    if (containsAny({"1ac", "2ac", "1ar", "2ar"}))
        return aff;

    const bool odd = index % 2 != 0;
    if (format == QLatin1String("Policy") && index > 3)
        return odd ? aff : neg; // 2NC and 1NR are back to back in the eight-speech order
    return odd ? neg : aff;
}

namespace FlowSpeechDuration {

std::optional<QList<qint64>> sanitized(const std::optional<QList<qint64>> &durations)
{
    if (!durations || durations->isEmpty())
        return std::nullopt;
    QList<qint64> out = durations->mid(0, kMaxEntries);
    for (qint64 &value : out)
        value = std::clamp(value, kMinSeconds, kMaxSeconds);
    return out;
}

qint64 seconds(const std::optional<QList<qint64>> &durations, qsizetype index)
{
    if (durations && index >= 0 && index < durations->size())
        return std::clamp(durations->at(index), kMinSeconds, kMaxSeconds);
    return kDefaultSeconds;
}

} // namespace FlowSpeechDuration

namespace TimerPresets {

const QList<TimerPreset> &policyPresets()
{
    static const QList<TimerPreset> list{{QStringLiteral("8:00"), QStringLiteral("CX")},
                                         {QStringLiteral("3:00"), QStringLiteral("Prep")}};
    return list;
}

const QList<TimerPreset> &pfPresets()
{
    static const QList<TimerPreset> list{{QStringLiteral("4:00"), QStringLiteral("Con")},
                                         {QStringLiteral("3:00"), QStringLiteral("Sum")},
                                         {QStringLiteral("2:00"), QStringLiteral("FF")},
                                         {QStringLiteral("3:00"), QStringLiteral("Prep")}};
    return list;
}

const QList<TimerPreset> &ldPresets()
{
    static const QList<TimerPreset> list{{QStringLiteral("6:00"), QStringLiteral("AC")},
                                         {QStringLiteral("3:00"), QStringLiteral("CX")},
                                         {QStringLiteral("3:00"), QStringLiteral("Prep")}};
    return list;
}

const QList<TimerPreset> &defaultPresets()
{
    static const QList<TimerPreset> list{{QStringLiteral("5:00"), QStringLiteral("5 min")},
                                         {QStringLiteral("3:00"), QStringLiteral("Prep")},
                                         {QStringLiteral("1:00"), QStringLiteral("1 min")}};
    return list;
}

const QList<TimerPreset> &presets(const QString &format)
{
    if (format.contains(QLatin1String("Policy")))
        return policyPresets();
    if (format.contains(QLatin1String("Public Forum")))
        return pfPresets();
    if (format.contains(QLatin1String("Lincoln-Douglas")))
        return ldPresets();
    return defaultPresets();
}

qint64 parseTime(const QString &text)
{
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    if (!parseWholeNumber(pieces[0], minutes) || !parseWholeNumber(pieces[1], seconds))
        return 0;
    qint64 total = 0;
    if (__builtin_mul_overflow(minutes, 60, &total) || __builtin_add_overflow(total, seconds, &total))
        return 0; // not representable: no time at all rather than a wrapped one
    return total;
}

} // namespace TimerPresets

} // namespace qs
