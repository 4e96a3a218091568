#pragma once

#include "core/FlowCacheTicket.h"
#include "core/SavedFlow.h"
#include "platform/Dispatch.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace qs {

struct CachedUserProfile {
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    std::optional<QString> email;

    bool operator==(const CachedUserProfile &) const = default;
};

// The per-account flow store. This is the part the account session needs
// (the folder rule, activation, wipe, the cached profile and plain durable
// saves); the offline sync, baselines and journals build on it.
//
// Layout: <support root>/accounts/<accountDirectoryComponent>/flow_cache/
// with "flows/<UUID>.json", "baselines/" and "cache_metadata.json".
class LocalCacheManager {
public:
    static LocalCacheManager &shared();

    static inline const QString kUnassignedAccountID = QStringLiteral("__unassigned__");

    // Trimmed id when 1..512 UTF-8 bytes, "__unassigned__" when absent or
    // blank, "oversize-<sha256 hex>" above 512 bytes. Pure.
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

    LocalCacheManager();
    ~LocalCacheManager();
    LocalCacheManager(const LocalCacheManager &) = delete;
    LocalCacheManager &operator=(const LocalCacheManager &) = delete;

    // Switches the cache to `uid`'s folder. False for the unassigned id, for a
    // folder that cannot be made, or when a newer activation took over.
    QCoro::Task<bool> activateUser(QString uid, std::optional<QString> legacyOwnerUID);

    // Durable save in the active account's cache; none when no account is
    // ready, the account is not the expected one, or the write fails.
    QCoro::Task<std::optional<FlowCacheTicket>> saveFlowLocallyWithTicket(
        SavedFlow flow, std::optional<QString> expectedAccountID, bool structuralEdit);

    // Deletes `uid`'s whole flow-cache folder after pending saves drained.
    QCoro::Task<bool> wipeLocalData(QString uid);

    // Must not be called from the disk queue.
    std::optional<CachedUserProfile> getCachedUserProfile();
    // Written only when `accountID` is the ready account, so a late profile
    // of another account never lands in this one. True when on disk.
    bool cacheUserProfile(const QString &accountID, std::optional<QString> displayName,
                          std::optional<QString> photoUrl, std::optional<QString> email);
    // Same scope rule; runs on the disk queue without waiting.
    void setLastAuthTimestamp(const QString &accountID, const QDateTime &date);

    // Normalized id of the account whose cache is ready, if any.
    std::optional<QString> activeUserID() const;

    struct DiskState;

private:
    SerialQueue m_diskQueue;
    std::atomic<quint64> m_activationGeneration{0};
    mutable std::mutex m_stateLock; // m_readyAccount
    std::optional<QString> m_readyAccount;
    std::unique_ptr<DiskState> m_disk; // touched only on m_diskQueue

    void setReadyAccount(std::optional<QString> account);
};

} // namespace qs
