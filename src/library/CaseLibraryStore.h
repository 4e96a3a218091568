#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The per-account index of linked documents, kept in
// <support root>/users/<account folder>/case_library. This part switches and
// wipes the account folder; the index, ledger and archive formats build on it.
class CaseLibraryStore : public QObject {
    Q_OBJECT
public:
    static CaseLibraryStore &shared();

    // The application's support folder. An error when the platform gives
    // none: never a shared temporary folder.
    static Result<QString> supportRootDirectory();
    static Result<QString> userDirectory(const QString &uid);

    // Fenced: a newer activation makes an older one report false.
    QCoro::Task<bool> activateUser(QString uid, std::optional<QString> legacyOwnerUID);
    QCoro::Task<bool> wipeLocalData(QString uid);

    std::optional<QString> activeUserID() const { return m_activeUserID; }

signals:
    void documentsChanged();

private:
    quint64 m_activationGeneration = 0;
    std::optional<QString> m_activeUserID;
};

} // namespace qs
