#include "library/CaseLibraryWorkspace.h"

namespace qs {

CaseLibraryWorkspace &CaseLibraryWorkspace::shared()
{
    static CaseLibraryWorkspace instance;
    return instance;
}

void CaseLibraryWorkspace::registerSession(const QString &documentID)
{
    if (!m_sessionIDs.contains(documentID)) {
        m_sessionIDs.append(documentID);
        emit sessionsChanged();
    }
}

QCoro::Task<void> CaseLibraryWorkspace::resetForAccountChange()
{
    m_sessionIDs.clear();
    emit sessionsChanged();
    co_return;
}

} // namespace qs
