#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qs {

// A flow format shared with a team. Only the fields round setup reads are
// here so far; the team hub adds its author and update fields with its wire
// models.
struct TeamFlowFormat {
    QString id;
    QString name;
    QStringList columns;
    QList<qint64> durations; // seconds per column; may be empty
    qint64 rows = 0;
    qint64 prepSeconds = 0;

    bool operator==(const TeamFlowFormat &) const = default;
};

} // namespace qs
