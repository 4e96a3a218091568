#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

namespace qs {

// The team's shared debate formats, kept per account in
// <support root>/accounts/<account folder>/team_formats.json.
class TeamFormatStore : public QObject {
    Q_OBJECT
public:
    static TeamFormatStore &shared();

    static Result<QString> formatsFile(const QString &uid);

    const boost::json::array &formats() const { return m_formats; }
    void clear();
    // Deletes the file (a missing one counts as deleted), then clears.
    QCoro::Task<bool> deleteData(QString uid);

signals:
    void formatsChanged();

private:
    boost::json::array m_formats;
};

} // namespace qs
