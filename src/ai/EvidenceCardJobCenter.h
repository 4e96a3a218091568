#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// The running card-cut job and its published progress. Main thread.
class EvidenceCardJobCenter : public QObject {
    Q_OBJECT
public:
    static EvidenceCardJobCenter &shared();

    std::optional<QString> jobID() const { return m_jobID; }
    double progress() const { return m_progress; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    std::optional<QString> resultCard() const { return m_resultCard; }

    void beginJob(const QString &jobID);

    // Forgets the job so the next account never sees its result.
    void resetForAccountChange();

signals:
    void jobStateChanged();

private:
    std::optional<QString> m_jobID;
    double m_progress = 0.0;
    std::optional<QDateTime> m_startedAt;
    std::optional<QString> m_resultCard;
};

} // namespace qs
