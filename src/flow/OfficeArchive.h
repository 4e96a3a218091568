#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

namespace qs {

// The error of a whole Office export; the description is the user's message.
namespace OfficeExportError {
inline const QString Domain = QStringLiteral("OfficeExportError");
enum Code : int {
    WorksheetTooLarge = 1,
    ArchiveTooLarge = 2,
    TooManyArchiveEntries = 3,
    InvalidArchiveEntry = 4,
};
Error make(Code code);
} // namespace OfficeExportError

// Our own minimal ZIP writer for Office packages: every entry stored
// uncompressed, names in UTF-8, no ZIP64. The limits keep every size and
// offset inside the format's 32-bit fields and every count in 16 bits.
namespace OfficeArchive {

inline constexpr int kMaxEntries = 1024;
inline constexpr qsizetype kMaxNameBytes = 1024;
inline constexpr qint64 kMaxEntryBytes = 67'108'864;
inline constexpr qint64 kMaxArchiveBytes = 134'217'728;

struct Entry {
    QString path; // "/"-separated, relative
    QByteArray data;
};

struct DosTimestamp {
    quint16 time = 0;
    quint16 date = 0;
    bool operator==(const DosTimestamp &) const = default;
};

// The CRC-32 of ZIP and zlib (reflected 0xEDB88320); 0 for no bytes.
quint32 crc32(QByteArrayView data);
// The date in local time, clamped to what DOS fields hold (1980 to 2107,
// seconds in steps of two).
DosTimestamp dosTimestamp(const QDateTime &date);

// Checks every entry against the limits before touching the disk, then writes
// a temporary file beside `path`, fsyncs it, renames it over `path` and
// fsyncs the folder: the destination is replaced whole or left as it was.
Status write(const QList<Entry> &entries, const QString &path);

// Little-endian appends.
void appendUInt16LE(QByteArray &out, quint16 value);
void appendUInt32LE(QByteArray &out, quint32 value);

} // namespace OfficeArchive
} // namespace qs
