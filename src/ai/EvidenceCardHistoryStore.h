#pragma once

#include "platform/Dispatch.h"
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The per-account history of cut cards, in
// <support root>/CardCutterHistory/<account folder>. Entries and their
// integrity checks build on this store.
class EvidenceCardHistoryStore : public QObject {
    Q_OBJECT
public:
    static EvidenceCardHistoryStore &shared();

    static Result<QString> historyFolder(const QString &uid);

    // No id: the history holds no account.
    void activateUser(const std::optional<QString> &uid);
    QCoro::Task<bool> wipeLocalData(QString uid);

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    std::optional<QString> persistenceError() const { return m_persistenceError; }

signals:
    void historyChanged();

private:
    EvidenceCardHistoryStore();

    SerialQueue m_diskQueue;
    std::optional<QString> m_activeUserID;
    std::optional<QString> m_persistenceError;
};

} // namespace qs
