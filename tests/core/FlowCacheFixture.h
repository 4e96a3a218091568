#pragma once

// Shared pieces of the flow-cache tests: flows, on-disk paths of an account's
// cache, and a hook on atomic writes that can fail or hold one write.

#include "core/CacheMetadata.h"
#include "core/JsonDecoding.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>

namespace qs {

// Reaches the save queue directly, to queue a save under an account the
// scope no longer shows, or to count completions without coroutines.
class LocalCacheManagerTestAccess {
public:
    static void enqueueSave(LocalCacheManager &cache, const SavedFlow &flow, const QString &accountID,
                            bool structuralEdit, std::function<void(std::optional<FlowCacheTicket>)> completion)
    {
        cache.enqueueSave(flow, accountID, structuralEdit, std::move(completion));
    }
    static QByteArray encode(LocalCacheManager &cache, const SavedFlow &flow)
    {
        return cache.m_diskQueue.sync([&] { return cache.encodeFlowLocked(flow).valueOr({}); }).valueOr({});
    }
    // How the older single cache's ledger entries merge into an account's.
    static CacheMetadata::FlowSyncStatus mergeStatus(const CacheMetadata::FlowSyncStatus &destination,
                                                     const CacheMetadata::FlowSyncStatus &old)
    {
        return LocalCacheManager::mergeStatus(destination, old);
    }
};

namespace test {

inline SavedFlow makeFlow(const QString &name, const QUuid &id = QUuid::createUuid())
{
    SavedFlow flow;
    flow.id = id;
    flow.name = name;
    flow.flowData = {{QStringLiteral("1AC"), QStringLiteral("1NC")}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    flow.lastModified = flow.dateCreated;
    return flow;
}

inline QString cacheDir(const QString &account)
{
    return files::supportRoot() + QStringLiteral("/accounts/") + LocalCacheManager::accountDirectoryComponent(account)
        + QStringLiteral("/flow_cache");
}

inline QString payloadPath(const QString &account, const QUuid &id)
{
    return cacheDir(account) + QStringLiteral("/flows/") + decoding::upperUuidText(id) + QStringLiteral(".json");
}

inline QString sidecarPath(const QString &account, const QUuid &id, quint64 generation, bool structural = false)
{
    return cacheDir(account) + QStringLiteral("/flows/")
        + LocalCacheManager::payloadRecoveryFileName(id, generation, structural);
}

inline QString baselinePath(const QString &account, const QUuid &id)
{
    return cacheDir(account) + QStringLiteral("/baselines/") + decoding::upperUuidText(id) + QStringLiteral(".json");
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline std::optional<CacheMetadata> readLedger(const QString &account)
{
    auto decoded = CacheMetadata::decode(readAll(cacheDir(account) + QStringLiteral("/cache_metadata.json")));
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Runs `decide(n)` before the n-th atomic rename (counting from 1) while
// alive; false fails that write.
class RenameHook {
public:
    explicit RenameHook(std::function<bool(int)> decide)
        : m_count(std::make_shared<std::atomic<int>>(0))
    {
        files::testing::setBeforeRenameHook([count = m_count, decide = std::move(decide)] { return decide(++*count); });
    }
    ~RenameHook() { files::testing::setBeforeRenameHook({}); }
    int count() const { return m_count->load(); }

private:
    std::shared_ptr<std::atomic<int>> m_count;
};

// Holds the first atomic rename until released, so work can pile up behind
// a write in progress.
class WriteGate {
public:
    WriteGate()
        : m_entered(std::make_shared<QSemaphore>()), m_release(std::make_shared<QSemaphore>()),
          m_hook([entered = m_entered, release = m_release](int n) {
              if (n == 1) {
                  entered->release();
                  release->acquire();
              }
              return true;
          })
    {
    }
    ~WriteGate() { open(); }
    bool waitUntilHeld(int ms = 5000) { return m_entered->tryAcquire(1, ms); }
    void open()
    {
        if (!m_opened.exchange(true))
            m_release->release();
    }

private:
    std::shared_ptr<QSemaphore> m_entered;
    std::shared_ptr<QSemaphore> m_release;
    std::atomic<bool> m_opened{false};
    RenameHook m_hook;
};

} // namespace test
} // namespace qs
