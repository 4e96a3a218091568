#include "formats/SpeechTimeSettings.h"

#include "formats/DebateFormats.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qs {

namespace {

using KeyPath = SpeechTimeSettings::KeyPath;

struct KeyRow {
    KeyPath field;
    const char *key;
    int fallback;
};

const QList<KeyRow> &keyRows()
{
    static const QList<KeyRow> rows{
        {&SpeechTimeSettings::pfConstructive, "speechTime.pfConstructive", 240},
        {&SpeechTimeSettings::pfRebuttal, "speechTime.pfRebuttal", 240},
        {&SpeechTimeSettings::pfSummary, "speechTime.pfSummary", 180},
        {&SpeechTimeSettings::pfFinalFocus, "speechTime.pfFinalFocus", 120},
        {&SpeechTimeSettings::ldAC, "speechTime.ldAC", 360},
        {&SpeechTimeSettings::ldNC, "speechTime.ldNC", 420},
        {&SpeechTimeSettings::ldCX, "speechTime.ldCX", 180},
        {&SpeechTimeSettings::ld1AR, "speechTime.ld1AR", 240},
        {&SpeechTimeSettings::ld2NR, "speechTime.ld2NR", 360},
        {&SpeechTimeSettings::ld2AR, "speechTime.ld2AR", 180},
        {&SpeechTimeSettings::policyConstructive, "speechTime.policyConstructive", 480},
        {&SpeechTimeSettings::policyCX, "speechTime.policyCX", 180},
        {&SpeechTimeSettings::policyRebuttal, "speechTime.policyRebuttal", 300},
        {&SpeechTimeSettings::prepSeconds, "speechTime.prep", 180},
    };
    return rows;
}

const KeyRow *rowFor(KeyPath field)
{
    for (const KeyRow &row : keyRows()) {
        if (row.field == field)
            return &row;
    }
    return nullptr;
}

const QSet<QString> &policyConstructives()
{
    static const QSet<QString> names{QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC"),
                                     QStringLiteral("2NC")};
    return names;
}

const QSet<QString> &policyRebuttals()
{
    static const QSet<QString> names{QStringLiteral("1NR"), QStringLiteral("1AR"), QStringLiteral("2NR"),
                                     QStringLiteral("2AR")};
    return names;
}

std::unique_ptr<SpeechTimeSettings> &sharedSlot()
{
    static std::unique_ptr<SpeechTimeSettings> slot;
    return slot;
}

} // namespace

SpeechTimeSettings &SpeechTimeSettings::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot.reset(new SpeechTimeSettings());
    return *slot;
}

void SpeechTimeSettings::resetSharedForTesting()
{
    sharedSlot().reset();
}

SpeechTimeSettings::SpeechTimeSettings()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Loading writes nothing back: an out-of-range stored value stays as it is
    // until the field is next saved.
    const auto load = [&defaults](const QString &key, int fallback, bool allowsZero) {
        if (!defaults.contains(key))
            return fallback;
        const qint64 stored = defaults.integer(key, 0);
        if (allowsZero)
            return int(std::clamp<qint64>(stored, 0, kUpperBound));
        if (stored <= 0)
            return fallback;
        return int(std::clamp<qint64>(stored, 15, kUpperBound));
    };
    for (const KeyRow &row : keyRows()) {
        const bool allowsZero = row.field == &SpeechTimeSettings::prepSeconds;
        this->*row.field = load(QString::fromLatin1(row.key), row.fallback, allowsZero);
    }
}

QString SpeechTimeSettings::defaultsKey(KeyPath field)
{
    const KeyRow *row = rowFor(field);
    return row ? QString::fromLatin1(row->key) : QString();
}

int SpeechTimeSettings::lowerBound(KeyPath field)
{
    return field == &SpeechTimeSettings::prepSeconds ? 0 : 15;
}

void SpeechTimeSettings::set(KeyPath field, int value)
{
    this->*field = value;
    emit changed();
    save(field);
}

void SpeechTimeSettings::save(KeyPath field)
{
    const KeyRow *row = rowFor(field);
    if (!row)
        return;
    const int clamped = std::clamp(this->*field, lowerBound(field), kUpperBound);
    UserDefaults::standard().set(QString::fromLatin1(row->key), clamped);
}

SpeechTimeSettings::Binding SpeechTimeSettings::binding(KeyPath field)
{
    return Binding{[this, field] { return this->*field; },
                   [this, field](int value) { set(field, std::clamp(value, lowerBound(field), kUpperBound)); }};
}

std::optional<int> SpeechTimeSettings::duration(const QString &speech, const QString &formatKey) const
{
    if (formatKey.startsWith(QLatin1String("Public Forum"))) {
        if (speech.contains(QLatin1String("Constructive")))
            return pfConstructive;
        if (speech.contains(QLatin1String("Rebuttal")))
            return pfRebuttal;
        if (speech.contains(QLatin1String("Summary")))
            return pfSummary;
        if (speech.contains(QLatin1String("Final Focus")))
            return pfFinalFocus;
        return std::nullopt;
    }
    if (formatKey == QLatin1String("Lincoln-Douglas")) {
        if (speech == QLatin1String("1AC") || speech == QLatin1String("AC"))
            return ldAC;
        if (speech == QLatin1String("1NC") || speech == QLatin1String("NC"))
            return ldNC;
        if (speech == QLatin1String("NR"))
            return ld2NR;
        if (speech == QLatin1String("CX (1AC)") || speech == QLatin1String("CX (1NC)"))
            return ldCX;
        if (speech == QLatin1String("1AR"))
            return ld1AR;
        if (speech == QLatin1String("2NR"))
            return ld2NR;
        if (speech == QLatin1String("2AR"))
            return ld2AR;
        return std::nullopt;
    }
    if (formatKey.startsWith(QLatin1String("Policy"))) {
        if (speech.startsWith(QLatin1String("CX")))
            return policyCX;
        if (speech == QLatin1String("2NC/1NR"))
            return policyConstructive;
        if (policyRebuttals().contains(speech))
            return policyRebuttal;
        if (policyConstructives().contains(speech))
            return policyConstructive;
        return std::nullopt;
    }
    return std::nullopt;
}

int SpeechTimeSettings::defaultSeconds(const QString &formatKey) const
{
    if (formatKey.startsWith(QLatin1String("Policy")))
        return policyConstructive;
    if (formatKey.startsWith(QLatin1String("Lincoln-Douglas")))
        return ldAC;
    if (formatKey.startsWith(QLatin1String("Public Forum")))
        return pfConstructive;
    return 240;
}

QList<QPair<QString, int>> SpeechTimeSettings::segmentsWithTimes(const QStringList &columns,
                                                                 const QString &formatKey) const
{
    const int fallback = defaultSeconds(formatKey);
    QList<QPair<QString, int>> result;
    result.reserve(columns.size());
    for (const QString &column : columns)
        result.append({column, duration(column, formatKey).value_or(fallback)});
    return result;
}

QList<QPair<QString, int>> SpeechTimeSettings::effectiveSegments(const QString &formatKey) const
{
    QList<QPair<QString, int>> result;
    const auto &table = debateSpeechTimes();
    const auto found = table.constFind(formatKey);
    if (found == table.cend())
        return result;
    for (const SpeechTime &row : *found)
        result.append({row.name, duration(row.name, formatKey).value_or(row.seconds)});
    return result;
}

qint64 SpeechTimeSettings::roundTotalSeconds(BaseFormat baseFormat) const
{
    // Summed in 64 bits so directly assigned huge values cannot overflow.
    qint64 total = 0;
    for (const auto &segment : effectiveSegments(representativeKey(baseFormat)))
        total += segment.second;
    return total;
}

void SpeechTimeSettings::resetPF()
{
    set(&SpeechTimeSettings::pfConstructive, 240);
    set(&SpeechTimeSettings::pfRebuttal, 240);
    set(&SpeechTimeSettings::pfSummary, 180);
    set(&SpeechTimeSettings::pfFinalFocus, 120);
}

void SpeechTimeSettings::resetLD()
{
    set(&SpeechTimeSettings::ldAC, 360);
    set(&SpeechTimeSettings::ldNC, 420);
    set(&SpeechTimeSettings::ldCX, 180);
    set(&SpeechTimeSettings::ld1AR, 240);
    set(&SpeechTimeSettings::ld2NR, 360);
    set(&SpeechTimeSettings::ld2AR, 180);
}

void SpeechTimeSettings::resetPolicy()
{
    set(&SpeechTimeSettings::policyConstructive, 480);
    set(&SpeechTimeSettings::policyCX, 180);
    set(&SpeechTimeSettings::policyRebuttal, 300);
}

void SpeechTimeSettings::reset(BaseFormat format)
{
    switch (format) {
    case BaseFormat::pf:
        resetPF();
        break;
    case BaseFormat::ld:
        resetLD();
        break;
    case BaseFormat::policy:
        resetPolicy();
        break;
    }
}

const QList<SpeechTimeSettings::Field> &SpeechTimeSettings::pfFields()
{
    static const QList<Field> list{{QStringLiteral("Constructive"), &SpeechTimeSettings::pfConstructive},
                                   {QStringLiteral("Rebuttal"), &SpeechTimeSettings::pfRebuttal},
                                   {QStringLiteral("Summary"), &SpeechTimeSettings::pfSummary},
                                   {QStringLiteral("Final Focus"), &SpeechTimeSettings::pfFinalFocus}};
    return list;
}

const QList<SpeechTimeSettings::Field> &SpeechTimeSettings::ldFields()
{
    static const QList<Field> list{{QStringLiteral("1AC"), &SpeechTimeSettings::ldAC},
                                   {QStringLiteral("1NC"), &SpeechTimeSettings::ldNC},
                                   {QStringLiteral("Cross-Examination"), &SpeechTimeSettings::ldCX},
                                   {QStringLiteral("1AR"), &SpeechTimeSettings::ld1AR},
                                   {QStringLiteral("2NR"), &SpeechTimeSettings::ld2NR},
                                   {QStringLiteral("2AR"), &SpeechTimeSettings::ld2AR}};
    return list;
}

const QList<SpeechTimeSettings::Field> &SpeechTimeSettings::policyFields()
{
    static const QList<Field> list{{QStringLiteral("Constructive"), &SpeechTimeSettings::policyConstructive},
                                   {QStringLiteral("Cross-Examination"), &SpeechTimeSettings::policyCX},
                                   {QStringLiteral("Rebuttal"), &SpeechTimeSettings::policyRebuttal}};
    return list;
}

const QList<SpeechTimeSettings::Field> &SpeechTimeSettings::fields(BaseFormat format)
{
    switch (format) {
    case BaseFormat::ld:
        return ldFields();
    case BaseFormat::policy:
        return policyFields();
    case BaseFormat::pf:
        break;
    }
    return pfFields();
}

QString SpeechTimeSettings::rawValue(BaseFormat format)
{
    switch (format) {
    case BaseFormat::ld:
        return QStringLiteral("Lincoln-Douglas");
    case BaseFormat::policy:
        return QStringLiteral("Policy");
    case BaseFormat::pf:
        break;
    }
    return QStringLiteral("Public Forum");
}

QString SpeechTimeSettings::shortName(BaseFormat format)
{
    switch (format) {
    case BaseFormat::ld:
        return QStringLiteral("LD");
    case BaseFormat::policy:
        return QStringLiteral("Policy");
    case BaseFormat::pf:
        break;
    }
    return QStringLiteral("PF");
}

QString SpeechTimeSettings::representativeKey(BaseFormat format)
{
    switch (format) {
    case BaseFormat::ld:
        return QStringLiteral("Lincoln-Douglas");
    case BaseFormat::policy:
        return QStringLiteral("Policy - PF");
    case BaseFormat::pf:
        break;
    }
    return QStringLiteral("Public Forum - PF");
}

const QList<SpeechTimeSettings::BaseFormat> &SpeechTimeSettings::allFormats()
{
    static const QList<BaseFormat> all{BaseFormat::pf, BaseFormat::ld, BaseFormat::policy};
    return all;
}

std::optional<SpeechTimeSettings::BaseFormat> SpeechTimeSettings::baseFormat(const QString &raw)
{
    for (BaseFormat format : allFormats()) {
        if (rawValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

} // namespace qs
