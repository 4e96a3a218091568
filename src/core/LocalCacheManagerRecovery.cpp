// Recovery sidecars: every save writes its bytes to ".recovery-<UUID>-<gen>"
// before the ledger and the payload, so an interrupted save can be completed
// (or its leftovers removed) when the account is next set up.

#include "core/LocalCacheManager.h"

#include "core/BoundedClientIO.h"
#include "core/JsonDecoding.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <limits>

namespace qs {

namespace {

const QString kRecoveryPrefix = QStringLiteral(".recovery-");
const QString kRecoverySuffix = QStringLiteral(".json");
const QString kStructuralMark = QStringLiteral("-structural");

constexpr int kMaxCandidates = 2000;
constexpr qint64 kMaxRecoveryBytes = 268435456;

std::optional<quint64> parseGeneration(QStringView text)
{
    if (text.startsWith(QLatin1Char('+'))) {
        text = text.mid(1);
    } else if (text.startsWith(QLatin1Char('-'))) {
        // Only a negative zero reads as a number an unsigned counter holds.
        text = text.mid(1);
        if (text.isEmpty())
            return std::nullopt;
        for (QChar c : text)
            if (c != QLatin1Char('0'))
                return std::nullopt;
        return 0;
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - '0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<LocalCacheManager::PayloadRecoveryDescriptor> LocalCacheManager::payloadRecoveryDescriptor(
    const QString &fileName)
{
    if (!fileName.startsWith(kRecoveryPrefix) || !fileName.endsWith(kRecoverySuffix))
        return std::nullopt;
    QStringView middle = QStringView(fileName).mid(kRecoveryPrefix.size());
    middle.chop(kRecoverySuffix.size());
    if (middle.size() < 38 || middle[36] != QLatin1Char('-'))
        return std::nullopt;
    PayloadRecoveryDescriptor descriptor;
    QStringView rest = middle.mid(37);
    if (rest.endsWith(kStructuralMark)) {
        descriptor.structuralEdit = true;
        rest.chop(kStructuralMark.size());
    }
    const auto id = decoding::parseUuidText(middle.left(36));
    const auto generation = parseGeneration(rest);
    if (!id || !generation)
        return std::nullopt;
    descriptor.id = *id;
    descriptor.generation = *generation;
    return descriptor;
}

QString LocalCacheManager::payloadRecoveryFileName(const QUuid &id, quint64 generation, bool structuralEdit)
{
    return kRecoveryPrefix + decoding::upperUuidText(id) + QLatin1Char('-') + QString::number(generation)
        + (structuralEdit ? kStructuralMark : QString()) + kRecoverySuffix;
}

QString LocalCacheManager::payloadRecoveryPathLocked(const QUuid &id, quint64 generation, bool structuralEdit) const
{
    return m_flowsDirectory + QLatin1Char('/') + payloadRecoveryFileName(id, generation, structuralEdit);
}

void LocalCacheManager::removePayloadRecoveryLocked(const QUuid &id, quint64 generation)
{
    QFile::remove(payloadRecoveryPathLocked(id, generation, false));
    QFile::remove(payloadRecoveryPathLocked(id, generation, true));
}

void LocalCacheManager::recoverUncommittedPayloadSidecarsLocked()
{
    struct Candidate {
        quint64 generation = 0;
        bool structuralEdit = false;
        QString path;
    };
    QHash<QUuid, Candidate> candidates;
    qint64 examinedBytes = 0;

    Status scanned = visitDirectEntriesLocked(m_flowsDirectory, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (candidates.size() >= kMaxCandidates)
            return {};
        const auto descriptor = payloadRecoveryDescriptor(entry.name);
        if (!descriptor || !entry.size || *entry.size < 0)
            return {};
        if (examinedBytes + *entry.size > kMaxRecoveryBytes)
            return {};
        examinedBytes += *entry.size;
        auto bytes = BoundedClientIO::data(entry.path, kMaxPayloadBytes);
        if (!bytes)
            return {};
        auto flow = decodeFlowDataLocked(*bytes, entry.name);
        if (!flow || flow->id != descriptor->id)
            return {};
        auto held = candidates.find(descriptor->id);
        if (held == candidates.end()) {
            if (descriptor->generation > 0)
                candidates.insert(descriptor->id, {descriptor->generation, descriptor->structuralEdit, entry.path});
        } else if (held->generation < descriptor->generation
                   || (held->generation == descriptor->generation && descriptor->structuralEdit && !held->structuralEdit)) {
            *held = {descriptor->generation, descriptor->structuralEdit, entry.path};
        }
        return {};
    });
    // A folder past the scan limit still gets the candidates found so far:
    // stopping there would strand saves the ledger never saw.
    if (!scanned)
        qWarning().noquote() << "⚠️ Ziri recovery scan stopped at its safety limit:" << scanned.error().description;

    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const QUuid &id = it.key();
        const Candidate &candidate = it.value();
        auto bytes = BoundedClientIO::data(candidate.path, kMaxPayloadBytes);
        if (!bytes)
            continue;
        auto flow = decodeFlowDataLocked(*bytes, QFileInfo(candidate.path).fileName());
        if (!flow || flow->id != id)
            continue;
        const auto *existing = m_metadata.status(id);
        if (existing && existing->generation >= candidate.generation)
            continue;
        const std::optional<CacheMetadata::FlowSyncStatus> previous =
            existing ? std::optional(*existing) : std::nullopt;
        const QString key = CacheMetadata::key(id);
        m_metadata.flowSyncStatus.insert(
            key, CacheMetadata::FlowSyncStatus::make(
                     false, previous ? previous->lastSyncedTimestamp : std::nullopt, flow->lastModified, false,
                     candidate.generation, std::nullopt, std::nullopt, payloadDigest(*bytes), flow->generationId,
                     flow->rev, candidate.structuralEdit, CacheMetadata::FlowListProjection::fromFlow(*flow)));
        if (!persistMetadataLocked()) {
            if (previous)
                m_metadata.flowSyncStatus.insert(key, *previous);
            else
                m_metadata.flowSyncStatus.remove(key);
            continue;
        }
        Status installed = files::writeAtomically(payloadPathLocked(id), *bytes);
        if (!installed) {
            qWarning().noquote() << "⚠️ Recovered Ziri ledger; payload installation deferred:"
                                 << installed.error().description;
            continue;
        }
        QFile::remove(candidate.path);
        qInfo().noquote() << "🩹 Recovered an uncommitted local Ziri save";
    }
}

void LocalCacheManager::cleanupPayloadRecoveriesLocked()
{
    Status scanned = visitDirectEntriesLocked(m_flowsDirectory, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (!entry.name.startsWith(kRecoveryPrefix))
            return {};
        const auto descriptor = payloadRecoveryDescriptor(entry.name);
        bool remove = false;
        if (!descriptor) {
            remove = true;
        } else if (const auto *status = m_metadata.status(descriptor->id); !status) {
            remove = descriptor->generation == 0;
        } else if (status->generation != descriptor->generation) {
            remove = status->generation > descriptor->generation;
        } else if (status->isSynced || status->isDeleted) {
            remove = true;
        } else if (status->payloadDigest) {
            auto payload = BoundedClientIO::data(payloadPathLocked(descriptor->id), kMaxPayloadBytes);
            remove = payload && payloadDigest(*payload) == *status->payloadDigest;
        }
        if (remove)
            QFile::remove(entry.path);
        return {};
    });
    if (!scanned)
        qWarning().noquote() << "⚠️ Ziri recovery cleanup stopped at its safety limit:" << scanned.error().description;
}

} // namespace qs
