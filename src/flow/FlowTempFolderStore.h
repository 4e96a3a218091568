#pragma once

#include "platform/Dispatch.h"
#include "platform/Result.h"

#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// Per-flow folders of parked files, under
// <support root>/users/<account folder>/flow_temp for the active account.
// The folders' index and file operations build on this.
class FlowTempFolderStore {
public:
    static FlowTempFolderStore &shared();

    static Result<QString> userBaseDirectory(const QString &uid);

    void activateUser(const QString &uid);
    void deactivate();
    QCoro::Task<bool> wipeLocalData(QString uid);
    // Main thread. Deletes a deleted flow's whole folder on the store's queue;
    // the outcome is not reported. Nothing without an active account.
    void purge(const QUuid &flowID);

    // The flow's folder of the active account, named by its upper-case id;
    // none when no account is active.
    std::optional<QString> flowDirectory(const QUuid &flowID) const;

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    // None when no account is active.
    std::optional<QString> baseDirectory() const { return m_baseDirectory; }

private:
    FlowTempFolderStore();

    SerialQueue m_queue;
    std::optional<QString> m_activeUserID;
    std::optional<QString> m_baseDirectory;
};

} // namespace qs
