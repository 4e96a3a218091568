#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Once-per-process pruning of the temporary files this application leaves
// behind when it quits or crashes mid-transfer: system-style downloads,
// bounded downloads, document conversions, AI upload bodies, and the owned
// folders of the messages and team-prep features. Files in use are protected
// by the six-hour age rule alone; symbolic links are never followed.
namespace qs::BoundedClientIO {

// The first call in the process starts the pruning on a background thread;
// later calls do nothing. Called at application start and by every bounded
// network fetch, whichever comes first.
void scheduleStaleDownloadCleanup();

namespace staleCleanup {

inline constexpr qint64 kMaxAgeSeconds = 21600;
inline constexpr int kMaxExaminedPerPass = 4096;
inline constexpr int kMaxRemovedPerPass = 512;
inline constexpr qint64 kMaxBytesPerPass = 536'870'912;
inline constexpr int kMaxNameLength = 160;
inline constexpr int kMaxRememberedDirectories = 4096;

// Owned folders directly inside the temporary folder, pruned in this order.
inline const QStringList &ownedContainers()
{
    static const QStringList names{QStringLiteral("Quillstone-Messages-Uploads"),
                                   QStringLiteral("Quillstone-TeamPrep-Preview"),
                                   QStringLiteral("Quillstone-Messages-Thumbs")};
    return names;
}

// The run itself, synchronously: the private temporary folder, then the
// owned containers, with the cutoff taken once (now minus six hours).
void pruneStaleCFNetworkDownloads();
// One pass over `container` (recursive): stale regular files of any name,
// then folders left empty, deepest first. The container itself stays.
void pruneStaleOwnedContainer(const QString &container, const QDateTime &cutoff);

} // namespace staleCleanup
} // namespace qs::BoundedClientIO
