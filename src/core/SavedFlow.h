#pragma once

#include "core/FlowGridSafety.h"
#include "core/JsonDecoding.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <boost/json.hpp>

#include <optional>

namespace qs {

// A format name that never holds a retired name: every assignment stores the
// canonical form, so lists and built-in columns see one name per format.
class CanonicalFlowFormat {
public:
    CanonicalFlowFormat() = default;
    CanonicalFlowFormat(const QString &name) : m_value(canonicalize(name)) {}
    CanonicalFlowFormat &operator=(const QString &name)
    {
        m_value = canonicalize(name);
        return *this;
    }

    static QString canonicalize(const QString &name);
    // Retired format names and the names that replaced them.
    static const QHash<QString, QString> &legacyAliases();

    const QString &wrappedValue() const { return m_value; }
    void setWrappedValue(const QString &name) { m_value = canonicalize(name); }
    operator const QString &() const { return m_value; }

    bool operator==(const CanonicalFlowFormat &) const = default;
    bool operator==(const QString &name) const { return m_value == name; }

private:
    QString m_value;
};

struct FlowCollaborator {
    QString userId;
    QString displayName;

    const QString &id() const { return userId; }
    bool operator==(const FlowCollaborator &) const = default;

    static FlowCollaborator decode(const boost::json::value &value, const QString &codingPath);
    boost::json::object encode() const;
};

inline size_t qHash(const FlowCollaborator &collaborator, size_t seed = 0)
{
    return qHashMulti(seed, collaborator.userId, collaborator.displayName);
}

// The flow record every flow feature passes around. Decoding is the guard of
// every flow read from outside: text is cut, numbers clamped and grids, lists
// and the speech document refused beyond fixed budgets.
struct SavedFlow {
    QUuid id = QUuid::createUuid();
    QString name;
    CanonicalFlowFormat format;
    std::optional<QStringList> customSegments;
    std::optional<QList<qint64>> customDurations;
    std::optional<qint64> customPrepSeconds;
    FlowGrid flowData;
    QDateTime dateCreated = QDateTime::currentDateTimeUtc();
    QDateTime lastModified = dateCreated;
    std::optional<QString> lastModifiedBy;
    bool isShared = false;
    std::optional<QStringList> sharedWith;
    QString owner;
    std::optional<QString> ownerDisplayName;
    std::optional<QString> ownerId;
    std::optional<QString> flowPath;
    std::optional<QString> accessType;
    QString status = QStringLiteral("Draft");
    std::optional<QString> side;
    std::optional<QString> startsFirst;
    std::optional<QString> speechDocContent;
    std::optional<qint64> rev;
    std::optional<QString> generationId;
    std::optional<QList<FlowCollaborator>> collaborators;
    bool contentOmitted = false;

    bool operator==(const SavedFlow &) const = default;

    using DateCoding = decoding::DateCoding;

    // The bounded decoder; never yields a partly filled record.
    static Result<SavedFlow> decode(const boost::json::value &value, const DateCoding &dates = {});
    // The keyed form for local stores: 25 keys in declaration order, absent
    // optionals left out (no nulls).
    boost::json::object encode(const DateCoding &dates = {}) const;
    // The "/save_flow" flow body: only what the backend stores, dates as
    // whole-second ISO-8601 text, routing owner and path filled in.
    boost::json::object to_dict() const;

    std::optional<QString> routingOwnerId() const;
    std::optional<QString> routingFlowPath() const;
    std::optional<bool> proSpeaksFirst() const;

    // Throwing form behind decode() and the value_to conversion.
    static SavedFlow decodeOrThrow(const boost::json::value &value, const QString &codingPath, const DateCoding &dates);
};

// True when the flow is shared: isShared, an access type of exactly "shared",
// or a non-empty sharedWith list, tested in that order.
bool isCollaborative(const SavedFlow &flow);

namespace SavedFlowLimits {
inline constexpr qsizetype kNameCharacters = 500;
inline constexpr qsizetype kFormatCharacters = 120;
inline constexpr qsizetype kMaxSegments = 16;
inline constexpr qsizetype kSegmentCharacters = 500;
inline constexpr qsizetype kMaxSharedWith = 2000;
inline constexpr qsizetype kMaxCollaborators = 2000;
inline constexpr qint64 kSpeechDocBytes = 5242880;
inline constexpr qint64 kMinDuration = 15;
inline constexpr qint64 kMaxDuration = 3600;
} // namespace SavedFlowLimits

// Speech times as every stored form keeps them: absent for an absent or empty
// list, else the first 16 values clamped to 15...3600. Same rule as the
// formats library's FlowSpeechDuration, which this layer cannot link to.
std::optional<QList<qint64>> sanitizedSpeechDurations(const std::optional<QList<qint64>> &durations);

// Boost.JSON conversions: the keyed form with ISO-8601 dates. value_to throws
// decoding::Failure for refused input.
void tag_invoke(boost::json::value_from_tag, boost::json::value &out, const SavedFlow &flow);
SavedFlow tag_invoke(boost::json::value_to_tag<SavedFlow>, const boost::json::value &value);
void tag_invoke(boost::json::value_from_tag, boost::json::value &out, const FlowCollaborator &collaborator);
FlowCollaborator tag_invoke(boost::json::value_to_tag<FlowCollaborator>, const boost::json::value &value);

} // namespace qs
