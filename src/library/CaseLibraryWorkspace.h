#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace qs {

// Registry of the open library document sessions. Account changes empty it so
// no document of the outgoing account stays open.
class CaseLibraryWorkspace : public QObject {
    Q_OBJECT
public:
    static CaseLibraryWorkspace &shared();

    void registerSession(const QString &documentID);
    QStringList openSessionIDs() const { return m_sessionIDs; }

    // Main thread.
    QCoro::Task<void> resetForAccountChange();

signals:
    void sessionsChanged();

private:
    QStringList m_sessionIDs;
};

} // namespace qs
