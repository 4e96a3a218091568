#include "flow/OfficeArchive.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

Error OfficeExportError::make(Code code)
{
    switch (code) {
    case WorksheetTooLarge:
        return Error(Domain, code, QStringLiteral("This flow is larger than Excel's worksheet limits."));
    case ArchiveTooLarge:
        return Error(Domain, code, QStringLiteral("The exported Office file is too large to create."));
    case TooManyArchiveEntries:
        return Error(Domain, code, QStringLiteral("The exported Office file contains too many parts."));
    case InvalidArchiveEntry:
        return Error(Domain, code, QStringLiteral("The exported Office file contains an invalid part name."));
    }
    return Error(Domain, code);
}

namespace OfficeArchive {
namespace {

const std::array<quint32, 256> &crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[n] = c;
        }
        return t;
    }();
    return table;
}

Error fileError(int code, const QString &what, int err)
{
    return Error(FileError::Domain, code, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)));
}

bool isValidPath(const QString &path)
{
    if (path.contains(QChar(0)) || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".."))
            return false;
    }
    return true;
}

struct Record {
    QByteArray name;
    quint32 crc = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// One open temporary file; every piece goes through put(), which keeps the
// running count under the archive limit before writing.
class Writer {
public:
    explicit Writer(int fd) : m_fd(fd) {}
    qint64 count() const { return m_count; }

    Status put(QByteArrayView bytes)
    {
        if (bytes.size() > kMaxArchiveBytes - m_count)
            return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
        const char *p = bytes.data();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fileError(errno == ENOSPC ? FileError::WriteOutOfSpace : FileError::WriteUnknown,
                                 QStringLiteral("Could not write the exported file"), errno);
            }
            p += n;
            left -= n;
        }
        m_count += bytes.size();
        return {};
    }

private:
    int m_fd;
    qint64 m_count = 0;
};

// The fields the local and the central header of an entry share, from the
// version needed to extract through the extra field's length.
void appendEntryFields(QByteArray &h, const Record &r, DosTimestamp stamp)
{
    appendUInt16LE(h, 20);
    appendUInt16LE(h, 0x0800);
    appendUInt16LE(h, 0);
    appendUInt16LE(h, stamp.time);
    appendUInt16LE(h, stamp.date);
    appendUInt32LE(h, r.crc);
    appendUInt32LE(h, r.size);
    appendUInt32LE(h, r.size);
    appendUInt16LE(h, quint16(r.name.size()));
    appendUInt16LE(h, 0);
}

QByteArray localHeader(const Record &r, DosTimestamp stamp)
{
    QByteArray h;
    h.reserve(30 + r.name.size());
    appendUInt32LE(h, 0x04034B50);
    appendEntryFields(h, r, stamp);
    h.append(r.name);
    return h;
}

QByteArray centralHeader(const Record &r, DosTimestamp stamp)
{
    QByteArray h;
    h.reserve(46 + r.name.size());
    appendUInt32LE(h, 0x02014B50);
    appendUInt16LE(h, 20);
    appendEntryFields(h, r, stamp);
    appendUInt16LE(h, 0);
    appendUInt16LE(h, 0);
    appendUInt16LE(h, 0);
    appendUInt32LE(h, 0);
    appendUInt32LE(h, r.offset);
    h.append(r.name);
    return h;
}

Status writeBody(Writer &out, const QList<Entry> &entries, const QList<QByteArray> &names, DosTimestamp stamp,
                 qint64 projected)
{
    QList<Record> records;
    records.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray &data = entries.at(i).data;
        if (out.count() > std::numeric_limits<quint32>::max() || data.size() > std::numeric_limits<quint32>::max())
            return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
        Record r{names.at(i), crc32(data), quint32(data.size()), quint32(out.count())};
        if (Status s = out.put(localHeader(r, stamp)); !s)
            return s;
        if (Status s = out.put(data); !s)
            return s;
        records.append(std::move(r));
    }
    const qint64 directoryStart = out.count();
    for (const Record &r : std::as_const(records)) {
        if (Status s = out.put(centralHeader(r, stamp)); !s)
            return s;
    }
    const qint64 directoryEnd = out.count();
    if (directoryEnd < directoryStart || directoryEnd > std::numeric_limits<quint32>::max())
        return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
    QByteArray end;
    end.reserve(22);
    appendUInt32LE(end, 0x06054B50);
    appendUInt16LE(end, 0);
    appendUInt16LE(end, 0);
    appendUInt16LE(end, quint16(records.size()));
    appendUInt16LE(end, quint16(records.size()));
    appendUInt32LE(end, quint32(directoryEnd - directoryStart));
    appendUInt32LE(end, quint32(directoryStart));
    appendUInt16LE(end, 0);
    if (Status s = out.put(end); !s)
        return s;
    if (out.count() != projected)
        return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
    return {};
}

} // namespace

void appendUInt16LE(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void appendUInt32LE(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

quint32 crc32(QByteArrayView data)
{
    if (data.isEmpty())
        return 0;
    const std::array<quint32, 256> &table = crcTable();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

DosTimestamp dosTimestamp(const QDateTime &when)
{
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (when.isValid()) {
        const QDateTime local = when.toLocalTime();
        year = local.date().year();
        month = local.date().month();
        day = local.date().day();
        hour = local.time().hour();
        minute = local.time().minute();
        second = local.time().second();
    }
    year = std::clamp(year, 1980, 2107);
    month = std::clamp(month, 1, 12);
    day = std::clamp(day, 1, 31);
    hour = std::clamp(hour, 0, 23);
    minute = std::clamp(minute, 0, 59);
    second = std::clamp(second, 0, 59);
    return {quint16((hour << 11) | (minute << 5) | (second / 2)), quint16(((year - 1980) << 9) | (month << 5) | day)};
}

Status write(const QList<Entry> &entries, const QString &path)
{
    if (entries.size() > kMaxEntries)
        return OfficeExportError::make(OfficeExportError::TooManyArchiveEntries);
    QList<QByteArray> names;
    names.reserve(entries.size());
    QSet<QString> seen;
    qint64 projected = 22;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.path.toUtf8();
        // Canonically equivalent paths name the same part.
        const QString key = entry.path.normalized(QString::NormalizationForm_C);
        if (name.isEmpty() || name.size() > kMaxNameBytes || !isValidPath(entry.path) || seen.contains(key))
            return OfficeExportError::make(OfficeExportError::InvalidArchiveEntry);
        seen.insert(key);
        if (entry.data.size() > kMaxEntryBytes)
            return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
        projected += 30 + name.size() + entry.data.size() + 46 + name.size();
        if (projected > kMaxArchiveBytes)
            return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
        names.append(name);
    }
    const DosTimestamp stamp = dosTimestamp(QDateTime::currentDateTime());

    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString temporary = folder + QStringLiteral("/.quillstone-office-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fileError(FileError::WriteUnknown, QStringLiteral("Could not create the exported file"), errno);

    Writer out(fd);
    Status status = writeBody(out, entries, names, stamp, projected);
    if (status && ::fsync(fd) != 0)
        status = fileError(FileError::WriteUnknown, QStringLiteral("Could not save the exported file"), errno);
    const int closed = ::close(fd);
    if (status && closed != 0)
        status = fileError(FileError::WriteUnknown, QStringLiteral("Could not save the exported file"), errno);
    // rename() replaces an existing destination in one step: it is either the
    // old file or the whole new one.
    if (status && ::rename(temporaryPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        status = fileError(FileError::WriteUnknown, QStringLiteral("Could not replace the destination"), errno);
    if (!status) {
        ::unlink(temporaryPath.constData());
        return status;
    }
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace OfficeArchive
} // namespace qs
