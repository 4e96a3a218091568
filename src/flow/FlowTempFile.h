#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

enum class FlowTempFileOrigin { Imported, OnlineChat, OfflineChat };

// "imported", "onlineChat", "offlineChat": the index's raw values.
QString rawValue(FlowTempFileOrigin origin);
std::optional<FlowTempFileOrigin> flowTempFileOrigin(const QString &raw);
// Shown on a tray row: "Added", "From chat", "From Nearby chat".
QString caption(FlowTempFileOrigin origin);

// One file parked with a flow.
struct FlowTempFile {
    QUuid id;
    QString filename;   // always a displayFilename() result
    FlowTempFileOrigin origin = FlowTempFileOrigin::Imported;
    QString storedName; // the name inside the flow's "files" folder
    qint64 byteSize = 0;
    QDateTime addedAt;

    // The lower-case extension of the display name.
    QString fileExtension() const;
    bool operator==(const FlowTempFile &) const = default;
};

// The on-disk side of the temp folder: names, the bounded index and the
// guarded tree removal. Stateless; any thread.
namespace FlowTempFolderFiles {

inline constexpr qint64 kMaxFileBytes = 67'108'864;
inline constexpr int kMaxFilesPerFlow = 50;
inline constexpr qint64 kMaxBytesPerFlow = 268'435'456;
inline constexpr qint64 kMaxIndexBytes = 524'288;
inline constexpr int kMaxDisplayNameBytes = 180;
inline constexpr int kMaxTreeEntries = 20'000;
inline constexpr int kMaxTreeDepth = 8;

// Trimmed; path separators and line breaks become "-", dots never pair up, at most
// 180 UTF-8 bytes; "Untitled file" when nothing is left.
QString displayFilename(const QString &name);
// A new random UUID, with the display name's extension when it is 1 to 12
// alphanumerics.
QString storedName(const QString &displayName);
bool isSafeStoredName(const QString &name);
// What the store keeps of a list: at most 50 records with safe, unique names
// and ids, each at most 64 MiB, 256 MiB in all.
QList<FlowTempFile> boundedItems(const QList<FlowTempFile> &items);

QByteArray encodeIndex(const QList<FlowTempFile> &items);
// Empty on every problem: missing, linked, oversized, malformed, over 50
// records, wrong version.
QList<FlowTempFile> readIndex(const QString &path);
// The bytes of an index, with the same bounds.
QList<FlowTempFile> decodeIndex(QByteArrayView bytes);
// Replaces the index atomically (temporary file, fsync, rename over
// "index.json", fsync of the folder); false leaves the previous index.
bool writeIndex(const QList<FlowTempFile> &items, const QString &path);

// Deletes a folder tree only as the store makes them: regular files and
// folders at most 8 levels deep, at most 20,000 entries. A link anywhere
// stops it before anything outside is touched. True when the folder is gone.
bool removeManagedTree(const QString &path);

} // namespace FlowTempFolderFiles
} // namespace qs
