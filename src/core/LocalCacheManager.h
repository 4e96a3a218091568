#pragma once

#include "core/CacheMetadata.h"
#include "core/DirectorySafetyError.h"
#include "core/FlowCacheTicket.h"
#include "core/SavedFlow.h"
#include "core/SyncedFlowBaseline.h"
#include "platform/Dispatch.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace qs {

struct CachedUserProfile {
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    std::optional<QString> email;

    bool operator==(const CachedUserProfile &) const = default;
};

// A flow waiting for upload, with the ticket of its pending generation.
struct PendingFlowSnapshot {
    SavedFlow flow;
    FlowCacheTicket ticket;
};

// A journaled local deletion the server has not confirmed yet.
struct PendingFlowDeletion {
    QUuid id;
    std::optional<QString> ownerID;
    std::optional<QString> serverGenerationID;
    FlowCacheTicket ticket;
};

// The cached flow list and the cache state (mutation generation) it reflects.
struct CachedFlowList {
    QList<SavedFlow> flows;
    quint64 generation = 0;
};

// The per-account flow store. Every save is durable here before it is sent;
// the ledger says what still needs the server; baselines are the merge base
// of offline edits.
//
// Layout: <support root>/accounts/<accountDirectoryComponent>/flow_cache/
// with "flows/<UUID>.json" (payloads and ".recovery-" sidecars),
// "baselines/<UUID>.json" and "cache_metadata.json".
//
// Threads: every file and the in-memory ledger belong to one serial disk
// queue; functions ending in "Locked" run only there. The account scope is
// read under its own lock before work is queued and checked again on the
// queue, so a late result for another account is dropped.
class LocalCacheManager {
public:
    static LocalCacheManager &shared();

    static inline const QString kUnassignedAccountID = QStringLiteral("__unassigned__");
    // Put before an id that is literally "__unassigned__" or "oversize-"
    // with 64 lower-case hex digits, so that it names an account (and a
    // folder) of its own. A trimmed id never starts with a space.
    static inline const QString kLiteralMappedNamePrefix = QStringLiteral(" ");

    // Trimmed id when 1..512 UTF-8 bytes, "__unassigned__" when absent or
    // blank, "oversize-<sha256 hex>" above 512 bytes; an id that is literally
    // one of those two names gets kLiteralMappedNamePrefix. Pure. Takes the
    // id as given (from the backend or the keychain): normalizing an id
    // again changes nothing except for the two mapped names, which then
    // stand for the literal ids.
    static QString normalizedAccountID(const std::optional<QString> &accountID);
    // Unpadded base64url of the normalized id's UTF-8 bytes: the one folder
    // name every per-account store uses. Pure; never shortened, so callers
    // must refuse a name the file system cannot hold (accountFolderName()).
    static QString accountDirectoryComponent(const QString &accountID);
    // The component, or an error when it is longer than a file name may be.
    // Cutting it would let two accounts share a folder.
    static Result<QString> accountFolderName(const QString &accountID);
    // <support root>/accounts, or an error when the support root is missing.
    static Result<QString> accountsDirectory();
    static Result<QString> accountDirectory(const QString &accountsDirectory, const QString &accountID);
    static Result<QString> cacheDirectory(const QString &accountsDirectory, const QString &accountID);

    // The owner a flow is cached for: its trimmed routing owner, else the
    // account for an owned flow, else nothing (ownership cannot be proven).
    static std::optional<QString> storageOwnerID(const SavedFlow &flow, const QString &accountID);

    // Payload guards, pure. The pre-scan refuses bytes too large, too deep
    // or unbalanced before any parser sees them; the cost is the memory
    // estimate the save queue budgets with, none when a limit is broken.
    static bool preflightFlowJSON(QByteArrayView bytes);
    static std::optional<qint64> validatedFlowCost(const SavedFlow &flow);
    // Lower-case hex SHA-256.
    static QString payloadDigest(QByteArrayView bytes);

    struct PayloadRecoveryDescriptor {
        QUuid id;
        quint64 generation = 0;
        bool structuralEdit = false;
        bool operator==(const PayloadRecoveryDescriptor &) const = default;
    };
    // Parses ".recovery-<UUID>-<generation>[-structural].json".
    static std::optional<PayloadRecoveryDescriptor> payloadRecoveryDescriptor(const QString &fileName);
    static QString payloadRecoveryFileName(const QUuid &id, quint64 generation, bool structuralEdit);

    static constexpr qint64 kMaxPayloadBytes = 67108864;
    static constexpr int kMaxDirectoryEntries = 20000;

    LocalCacheManager();
    ~LocalCacheManager();
    LocalCacheManager(const LocalCacheManager &) = delete;
    LocalCacheManager &operator=(const LocalCacheManager &) = delete;

    // MARK: Account scope, activation and wiping

    // Switches the cache to `uid`'s folder after queued saves are written.
    // False for the unassigned id, for a folder that cannot be made, or when
    // a newer activation took over.
    QCoro::Task<bool> activateUser(QString uid, std::optional<QString> legacyOwnerUID);
    // Deletes `uid`'s flow-cache folder after queued saves are written; the
    // active account gets a fresh empty cache.
    QCoro::Task<bool> wipeLocalData(QString uid);

    // Normalized id of the account whose cache is ready, if any.
    std::optional<QString> activeUserID() const;
    bool isActiveUser(const QString &accountID) const;

    // MARK: Saves

    // Durable save in the active account's cache; none when no account is
    // ready, the account is not the expected one, or the write fails.
    QCoro::Task<std::optional<FlowCacheTicket>> saveFlowLocallyWithTicket(
        SavedFlow flow, std::optional<QString> expectedAccountID, bool structuralEdit);
    // Returns once no save is waiting or being written.
    QCoro::Task<void> drainPendingSaves();

    // MARK: Reads

    std::optional<CachedFlowList> loadLocalFlowListMetadata(const std::optional<QString> &expectedAccountID);
    QCoro::Task<std::optional<CachedFlowList>> loadLocalFlowListMetadataAsync(std::optional<QString> expectedAccountID);
    std::optional<SavedFlow> loadLocalFlow(const QUuid &id);
    QCoro::Task<std::optional<SavedFlow>> loadLocalFlowAsync(QUuid id, std::optional<QString> expectedAccountID);
    QList<PendingFlowSnapshot> getPendingFlowSnapshots();
    // The same list in two steps, so a caller can read one payload at a time:
    // the tickets of the pending entries in the ledger's order (no payload is
    // opened), then each snapshot. None when the ticket is no longer current
    // or its payload cannot be read.
    QList<FlowCacheTicket> getPendingFlowTickets();
    std::optional<PendingFlowSnapshot> loadPendingFlowSnapshot(const FlowCacheTicket &ticket);

    // MARK: Sync ledger. Writes demand a current ticket.

    bool isTicketCurrent(const FlowCacheTicket &ticket);
    bool pendingGenerationHasStructuralEdits(const FlowCacheTicket &ticket);
    bool isFlowPendingSync(const QUuid &id);
    QList<QUuid> getFlowsNeedingSync();
    // Pending uploads and pending deletions.
    int getPendingSyncCount();
    // Never acknowledges without a baseline of the acknowledged content:
    // false when no source flow can be had or its id is another flow's.
    bool markFlowAsSynced(const FlowCacheTicket &ticket, const QDateTime &timestamp,
                          const std::optional<FlowGrid> &serverGrid, const std::optional<SavedFlow> &serverFlow);
    QCoro::Task<bool> markFlowAsSyncedAsync(FlowCacheTicket ticket, QDateTime timestamp,
                                            std::optional<FlowGrid> serverGrid, std::optional<SavedFlow> serverFlow);
    QCoro::Task<bool> markFlowAsPendingAsync(FlowCacheTicket ticket);
    QCoro::Task<bool> recordServerIdentityAsync(FlowCacheTicket ticket, SavedFlow uploadedFlow, QString generationID,
                                                std::optional<qint64> rev);
    std::optional<FlowGrid> loadSyncedBaseline(const QUuid &id);
    std::optional<SyncedFlowBaseline> loadSyncedDocumentBaseline(const QUuid &id);

    // MARK: Server copies

    bool adoptSyncedFlow(const SavedFlow &flow, const FlowCacheTicket &replacing, const QDateTime &timestamp);
    QCoro::Task<bool> adoptServerFlowIfUnmodifiedAsync(SavedFlow flow, QDateTime timestamp, QString expectedAccountID);

    // MARK: Deletion journal

    QCoro::Task<std::optional<FlowCacheTicket>> beginFlowDeletionAsync(QUuid id, std::optional<QString> ownerID,
                                                                       std::optional<QString> serverGenerationID,
                                                                       QString expectedAccountID);
    QList<PendingFlowDeletion> getPendingDeletions();
    QCoro::Task<bool> completeFlowDeletionAsync(FlowCacheTicket ticket);

    // MARK: Profile and sign-in time

    // The ready account's profile; nothing while no account is ready (a
    // switch under way or failed). Must not be called from the disk queue.
    std::optional<CachedUserProfile> getCachedUserProfile();
    // Written only when `accountID` is the ready account, so a late profile
    // of another account never lands in this one. True when on disk.
    bool cacheUserProfile(const QString &accountID, std::optional<QString> displayName,
                          std::optional<QString> photoUrl, std::optional<QString> email);
    // Same scope rule; blocks until written (or refused).
    void setLastAuthTimestamp(const QString &accountID, const QDateTime &date);

private:
    struct AccountReadScope {
        QString accountID;
        quint64 activationGeneration = 0;
    };

    struct PendingSaveRequest {
        SavedFlow flow;
        QString accountID;
        bool structuralEdit = false;
        qint64 estimatedCost = 0;
        QList<std::function<void(std::optional<FlowCacheTicket>)>> completions;
    };

    // Folders of an id already normalized (the active account, a legacy owner).
    static Result<QString> cacheDirectoryOfNormalized(const QString &accountsDirectory, const QString &normalizedID);
    // An id for comparison with the visible account: taken as it is when
    // it is that account's normalized id (as activeUserID() and tickets
    // hand it back), normalized otherwise.
    QString resolvedAccountID(const QString &accountID) const;

    // Scope (under m_scopeLock).
    std::optional<AccountReadScope> captureReadyAccountScope(const std::optional<QString> &expectedAccountID) const;
    bool readScopeIsCurrent(const AccountReadScope &scope) const;
    // On the disk queue: the scope is current and its account's folders are open.
    bool readScopeIsCurrentLocked(const AccountReadScope &scope) const;
    quint64 beginAccountActivation(const QString &normalizedID);
    bool accountActivationIsCurrent(quint64 generation, const QString &normalizedID) const;
    void finishAccountActivation(quint64 generation, const QString &normalizedID);

    // Files and ledger.
    QString payloadPathLocked(const QUuid &id) const;
    QString baselinePathLocked(const QUuid &id) const;
    QString payloadRecoveryPathLocked(const QUuid &id, quint64 generation, bool structuralEdit) const;
    bool persistMetadataLocked();
    static std::optional<CacheMetadata> decodeMetadata(const QString &path);
    struct DirectoryEntry {
        QString path;
        QString name;
        bool isRegularFile = false;
        bool isDirectory = false;
        bool isSymlink = false;
        std::optional<qint64> size;
    };
    // Visits direct entries, hidden ones included, as lstat sees them (links
    // are never followed). A folder that cannot be opened yields nothing.
    // TooManyEntries when a further entry arrives after `maximumEntries`;
    // a visitor error ends the scan and is returned.
    static Status visitDirectEntriesLocked(const QString &folder, int maximumEntries,
                                           const std::function<Status(const DirectoryEntry &)> &visit);
    FlowCacheTicket ticketLocked(const QUuid &id, quint64 generation) const;
    bool matchesLocked(const FlowCacheTicket &ticket) const;
    quint64 nextGenerationLocked(const QUuid &id) const;

    // Payloads.
    Result<QByteArray> encodeFlowLocked(const SavedFlow &flow) const;
    // The same for a record validatedFlowCost() has already accepted.
    Result<QByteArray> encodeValidatedFlowLocked(const SavedFlow &flow) const;
    std::optional<SavedFlow> decodeFlowDataLocked(QByteArrayView bytes, const QString &fileName) const;
    std::optional<SavedFlow> decodeFlowLocked(const QString &path) const;
    std::optional<SavedFlow> decodePendingFlowLocked(const QString &path, const CacheMetadata::FlowSyncStatus &status);

    // Baselines.
    Status writeSyncedBaselineLocked(const SavedFlow &flow);
    void removeSyncedBaselineLocked(const QUuid &id);
    std::optional<QByteArray> readSyncedBaselineLocked(const QUuid &id) const;

    // Recovery.
    void recoverUncommittedPayloadSidecarsLocked();
    void cleanupPayloadRecoveriesLocked();
    void removePayloadRecoveryLocked(const QUuid &id, quint64 generation);

    // Saves.
    void enqueueSave(SavedFlow flow, QString accountID, bool structuralEdit,
                     std::function<void(std::optional<FlowCacheTicket>)> completion);
    void pumpSaveWorker();
    void finishSaveDrainsIfPossible();
    std::optional<FlowCacheTicket> saveFlowLocallyLocked(const SavedFlow &flow, const QString &accountID,
                                                         bool structuralEdit);

    // Ledger bodies.
    bool markFlowAsPendingLocked(const FlowCacheTicket &ticket);
    bool markFlowAsSyncedLocked(const FlowCacheTicket &ticket, const QDateTime &timestamp,
                                const std::optional<SavedFlow> &serverFlow);
    bool recordServerIdentityLocked(const FlowCacheTicket &ticket, const SavedFlow &uploadedFlow,
                                    const QString &generationID, std::optional<qint64> rev);
    bool adoptSyncedFlowLocked(const SavedFlow &flow, const FlowCacheTicket &replacing, const QDateTime &timestamp);
    bool adoptServerFlowIfUnmodifiedLocked(const SavedFlow &flow, const QDateTime &timestamp,
                                           const std::optional<QString> &expectedAccountID);
    std::optional<FlowCacheTicket> beginFlowDeletionLocked(const QUuid &id, const std::optional<QString> &ownerID,
                                                           const std::optional<QString> &serverGenerationID);
    bool completeFlowDeletionLocked(const FlowCacheTicket &ticket);

    // Reads.
    std::optional<CachedFlowList> loadLocalFlowListMetadataLocked(const std::optional<QString> &expectedAccountID) const;
    std::optional<SavedFlow> loadLocalFlowLocked(const QUuid &id) const;

    // Activation, wipe and the older single-cache layout.
    Status configureActiveAccountLocked(const QString &normalizedID);
    Status removeFlowCacheLocked(const QString &normalizedID);
    Status migrateLegacyCacheLocked(const QString &rootDirectory, const QString &ownerID);
    Status mergeFlowDirectoryLocked(const QString &from, const QString &to, qint64 &migrationBytes);
    Status mergeDirectoryKeepingDestinationLocked(const QString &from, const QString &to, qint64 &migrationBytes);
    static Status safeCopyRegularFileLocked(const QString &from, const QString &to, qint64 maximumBytes,
                                            qint64 &migrationBytes);
    static CacheMetadata::FlowSyncStatus mergeStatus(const CacheMetadata::FlowSyncStatus &a,
                                                     const CacheMetadata::FlowSyncStatus &b);

    SerialQueue m_diskQueue;
    SerialQueue m_saveCoordinatorQueue;

    // Account scope.
    mutable std::mutex m_scopeLock;
    QString m_visibleAccountID = kUnassignedAccountID;
    bool m_accountScopeReady = false;
    quint64 m_accountActivationGeneration = 0;

    // Owned by m_diskQueue. Empty folders until an account is set up.
    QString m_activeAccountID = kUnassignedAccountID;
    QString m_cacheDirectory;
    QString m_flowsDirectory;
    QString m_baselinesDirectory;
    QString m_metadataFile;
    CacheMetadata m_metadata;
    quint64 m_cacheMutationGeneration = 0;

    // Owned by m_saveCoordinatorQueue.
    QHash<QString, PendingSaveRequest> m_pendingSaveRequests;
    QSet<QString> m_activeSaveKeys;
    std::deque<QString> m_readySaveKeys;
    bool m_saveWorkerBusy = false;
    qint64 m_pendingSaveCost = 0;
    QList<std::function<void()>> m_saveDrainWaiters;

    friend class LocalCacheManagerTestAccess;
};

} // namespace qs
