// Merge baselines: a flow's content as the server last agreed with it.

#include "core/LocalCacheManager.h"

#include "core/BoundedClientIO.h"
#include "core/BoundedClientIOError.h"
#include "platform/Files.h"

#include <QFile>

namespace qs {

Status LocalCacheManager::writeSyncedBaselineLocked(const SavedFlow &flow)
{
    if (m_baselinesDirectory.isEmpty())
        return Error(FileError::Domain, FileError::WriteUnknown, QStringLiteral("No account cache is open."));
    const QByteArray bytes = SyncedFlowBaseline::fromFlow(flow).encodedBytes();
    if (bytes.size() > kMaxPayloadBytes)
        return BoundedClientIOError::payloadTooLarge(kMaxPayloadBytes);
    return files::writeAtomically(baselinePathLocked(flow.id), bytes);
}

void LocalCacheManager::removeSyncedBaselineLocked(const QUuid &id)
{
    if (!m_baselinesDirectory.isEmpty())
        QFile::remove(baselinePathLocked(id));
}

std::optional<QByteArray> LocalCacheManager::readSyncedBaselineLocked(const QUuid &id) const
{
    if (m_baselinesDirectory.isEmpty())
        return std::nullopt;
    auto bytes = BoundedClientIO::data(baselinePathLocked(id), kMaxPayloadBytes);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<SyncedFlowBaseline> LocalCacheManager::loadSyncedDocumentBaseline(const QUuid &id)
{
    auto result = m_diskQueue.sync([&]() -> std::optional<SyncedFlowBaseline> {
        auto bytes = readSyncedBaselineLocked(id);
        if (!bytes)
            return std::nullopt;
        auto baseline = SyncedFlowBaseline::decode(*bytes);
        if (!baseline)
            return std::nullopt;
        return std::move(*baseline);
    });
    return result ? std::move(*result) : std::nullopt;
}

std::optional<FlowGrid> LocalCacheManager::loadSyncedBaseline(const QUuid &id)
{
    auto result = m_diskQueue.sync([&]() -> std::optional<FlowGrid> {
        auto bytes = readSyncedBaselineLocked(id);
        if (!bytes)
            return std::nullopt;
        if (auto baseline = SyncedFlowBaseline::decode(*bytes))
            return std::move(baseline->flowData);
        // Older caches stored the grid alone.
        if (auto grid = SyncedFlowBaseline::decodeBareGrid(*bytes))
            return std::move(*grid);
        return std::nullopt;
    });
    return result ? std::move(*result) : std::nullopt;
}

} // namespace qs
