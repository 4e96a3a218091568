#include "ai/EvidenceCardJobCenter.h"

namespace qs {

EvidenceCardJobCenter &EvidenceCardJobCenter::shared()
{
    static EvidenceCardJobCenter instance;
    return instance;
}

void EvidenceCardJobCenter::beginJob(const QString &jobID)
{
    m_jobID = jobID;
    m_progress = 0.0;
    m_startedAt = QDateTime::currentDateTimeUtc();
    m_resultCard.reset();
    emit jobStateChanged();
}

void EvidenceCardJobCenter::resetForAccountChange()
{
    m_jobID.reset();
    m_progress = 0.0;
    m_startedAt.reset();
    m_resultCard.reset();
    emit jobStateChanged();
}

} // namespace qs
