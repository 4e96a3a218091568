#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

namespace qs {

// A flow format shared with a team, as the backend sends it. Decoding
// repairs every value (lengths, counts, clamps); encoding writes all nine
// keys, so a decoded record encodes to its repaired form.
struct TeamFlowFormat {
    QString id;
    QString name;
    QStringList columns;
    QList<qint64> durations; // seconds per column; may be empty
    qint64 rows = 0;
    qint64 prepSeconds = 0;
    QString authorUID{};
    QString authorName{};
    QString updatedAt{};

    static Result<TeamFlowFormat> fromJson(const boost::json::value &value);
    boost::json::object toJson() const;

    bool operator==(const TeamFlowFormat &) const = default;
};

// A list of team format records; one undecodable record fails the list.
Result<QList<TeamFlowFormat>> decodeTeamFlowFormats(const boost::json::value &value);

} // namespace qs
