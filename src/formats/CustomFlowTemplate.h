#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <boost/json.hpp>

#include <optional>

namespace qs {

// A debate format the user made: named speeches with optional times, a row
// count and a prep-time bank. Coding neither trims nor clamps; limits are
// applied by sanitized() on every load, save and migration, and rows and
// prep are clamped only where they are used.
struct CustomFlowTemplate {
    QUuid id = QUuid::createUuid();
    QString name;
    QStringList columns;
    std::optional<QList<qint64>> durations;
    std::optional<qint64> rows;
    std::optional<qint64> prepSeconds;
    QDateTime dateCreated = QDateTime::currentDateTimeUtc();
    QDateTime lastModified = QDateTime::currentDateTimeUtc();

    static constexpr qsizetype kMaxNameLength = 80;
    static constexpr qsizetype kMaxColumns = 16;
    static constexpr qsizetype kMaxColumnTitleLength = 48;
    static constexpr qint64 kMinRows = 5;
    static constexpr qint64 kMaxRows = 50;
    static constexpr qint64 kMaxPrepSeconds = 1800;

    static qint64 clampedRows(qint64 rows);
    static qint64 clampedPrep(qint64 seconds);
    // The stored entry, or 240 when the list is absent or too short.
    qint64 duration(qsizetype index) const;

    // Name cut to 80 user-perceived characters, at most 16 columns of 48
    // characters each, durations no longer than the columns and within
    // 15...3600. Idempotent; every other field is kept as it is.
    static CustomFlowTemplate sanitized(const CustomFlowTemplate &t);

    // One template as a JSON object (keys named like the fields; absent
    // optionals are left out). Fails only for a date that has no text form.
    Result<boost::json::object> toJson() const;
    static Result<CustomFlowTemplate> fromJson(const boost::json::value &value);

    bool operator==(const CustomFlowTemplate &) const = default;
};

// The first `limit` user-perceived characters (grapheme clusters) of `text`.
QString leadingCharacters(const QString &text, qsizetype limit);

// The date text of template files: internet date-time in UTC with whole
// seconds, e.g. 2025-01-31T18:05:09Z. Fractions of a second are dropped.
QString templateDateText(const QDateTime &date);
// Only that form (a "+hh:mm" offset is accepted too); fractional seconds, a
// missing zone or anything else give nothing.
std::optional<QDateTime> parseTemplateDate(const QString &text);

// The file "custom_templates.json": a bare JSON array of templates,
// pretty-printed with sorted keys.
namespace CustomFlowTemplateFile {
inline const QString FileName = QStringLiteral("custom_templates.json");
inline constexpr qsizetype kMaxTemplates = 256;
inline constexpr qint64 kMaxBytes = 2097152;

// Encodes the first 256 templates; refuses an encoding over 2 MiB with the
// payload-too-large error.
Result<QByteArray> encode(const QList<CustomFlowTemplate> &templates);
// Refuses input over 2 MiB before parsing; any undecodable entry makes the
// whole file unreadable. Keeps the first 256 templates, unsanitized.
Result<QList<CustomFlowTemplate>> decode(QByteArrayView bytes);

// Bounded read plus decode; a missing, oversized or non-regular file is an
// error.
Result<QList<CustomFlowTemplate>> read(const QString &path);
// Encode plus atomic write: a failure leaves the old file as it was.
Status write(const QString &path, const QList<CustomFlowTemplate> &templates);
} // namespace CustomFlowTemplateFile

} // namespace qs
