#pragma once

#include "flow/FlowTempFile.h"
#include "platform/Dispatch.h"
#include "platform/Result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace qs {

// Why parking a file failed; message() is what the user is shown.
struct FlowTempFolderAddError {
    enum Kind { FileTooLarge, FlowFileLimit, FlowByteLimit, Unreadable, WriteFailed, NoAccount };
    Kind kind = WriteFailed;
    qint64 maximum = 0; // the limit the first three kinds carry

    QString message() const;
    bool operator==(const FlowTempFolderAddError &) const = default;
};

using FlowTempFolderAddResult = std::variant<FlowTempFile, FlowTempFolderAddError>;

// Byte counts as shown to the user: decimal KB, MB or GB.
QString byteLabel(qint64 bytes);

// Files parked with one flow while a round runs, for the signed-in account:
// <support root>/users/<account folder>/flow_temp/<FLOW-ID>/{index.json,files/}.
// Main thread only; every disk change runs on one serial queue, in order.
class FlowTempFolderStore : public QObject {
    Q_OBJECT

public:
    static FlowTempFolderStore &shared();

    static Result<QString> userBaseDirectory(const QString &uid);

    // Parks the bytes as a new file of the flow; the file is on disk before
    // the list is published. The index follows on the queue.
    FlowTempFolderAddResult add(const QByteArray &data, const QString &filename, const QUuid &flowID,
                                FlowTempFileOrigin origin);
    // A regular file (never a link) of at most 64 MiB, read and parked.
    FlowTempFolderAddResult importFile(const QString &path, const QUuid &flowID, FlowTempFileOrigin origin);

    void loadIfNeeded(const QUuid &flowID);
    // The loaded list, newest first; empty (and a load started) otherwise.
    QList<FlowTempFile> items(const QUuid &flowID);
    bool isLoaded(const QUuid &flowID) const { return m_itemsByFlow.contains(flowID); }
    qint64 totalBytes(const QUuid &flowID) const;
    std::optional<QString> fileURL(const FlowTempFile &file, const QUuid &flowID) const;

    void remove(const QUuid &fileID, const QUuid &flowID);
    void clear(const QUuid &flowID);
    // Main thread. Deletes a deleted flow's whole folder on the store's queue;
    // the outcome is not reported. Nothing without an active account.
    void purge(const QUuid &flowID);

    void activateUser(const QString &uid);
    void deactivate();
    QCoro::Task<bool> wipeLocalData(QString uid);

    // The flow's folder of the active account, named by its upper-case id;
    // none when no account is active.
    std::optional<QString> flowDirectory(const QUuid &flowID) const;
    std::optional<QString> filesDirectory(const QUuid &flowID) const;
    std::optional<QString> indexURL(const QUuid &flowID) const;

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    // None when no account is active.
    std::optional<QString> baseDirectory() const { return m_baseDirectory; }

    // Waits until the queue has run everything submitted so far (tests, and
    // callers that must see the disk settle).
    void waitForPendingWork();

    static constexpr int kMaxLoadedFlows = 64;

signals:
    // A flow's list changed (loaded, added to, removed from, cleared, unloaded).
    void itemsChanged(const QUuid &flowID);

private:
    FlowTempFolderStore();

    void publish(const QUuid &flowID, QList<FlowTempFile> items);
    void resetState();
    void touch(const QUuid &flowID);
    void persist(const QList<FlowTempFile> &items, const QString &indexPath);
    // The loaded list, or the index read in order after queued writes.
    QList<FlowTempFile> currentList(const QUuid &flowID, const QString &indexPath);

    SerialQueue m_queue;
    std::optional<QString> m_activeUserID;
    std::optional<QString> m_baseDirectory;
    QHash<QUuid, QList<FlowTempFile>> m_itemsByFlow;
    QList<QUuid> m_recentlyUsedFlows; // least recently used first
    QSet<QUuid> m_loadingFlows;
    quint64 m_generation = 0;
};

} // namespace qs
