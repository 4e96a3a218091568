#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The signed-in account's personal calendar,
// <support root>/PersonalCalendars/<account folder>.json. Events are kept
// as their stored JSON; the event records and editing build on this.
class PersonalCalendarStore : public QObject {
    Q_OBJECT
public:
    static PersonalCalendarStore &shared();

    static Result<QString> calendarFile(const QString &uid);

    void switchAccount(const std::optional<QString> &uid, const std::optional<QString> &legacyOwnerUID);
    QCoro::Task<bool> deleteData(QString uid);
    // Closes the calendar at sign-out: events are written as they are edited,
    // so nothing is left to save; no account stays active.
    void close();

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    const boost::json::value &events() const { return m_events; }

signals:
    void eventsChanged();

private:
    std::optional<QString> m_activeUserID;
    boost::json::value m_events;
};

} // namespace qs
