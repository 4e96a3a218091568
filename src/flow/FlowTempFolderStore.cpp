#include "flow/FlowTempFolderStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

using namespace FlowTempFolderFiles;

QString byteLabel(qint64 bytes)
{
    // Decimal units, and never bytes: anything under a kilobyte shows as 1 KB.
    const QLocale locale(QLocale::English);
    bytes = std::max<qint64>(bytes, 0);
    if (bytes == 0)
        return QStringLiteral("0 KB");
    if (bytes < 999'500)
        return locale.toString(std::max<qint64>(1, (bytes + 500) / 1000)) + QStringLiteral(" KB");
    if (bytes < 999'950'000)
        return locale.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
}

QString FlowTempFolderAddError::message() const
{
    switch (kind) {
    case FileTooLarge:
        return QStringLiteral("That file is larger than ") + byteLabel(maximum)
            + QStringLiteral(". The Temp Folder keeps files small enough to move around during a round.");
    case FlowFileLimit:
        return QStringLiteral("This flow's Temp Folder already holds ") + QString::number(maximum)
            + QStringLiteral(" files. Remove one before adding another.");
    case FlowByteLimit:
        return QStringLiteral("This flow's Temp Folder is full (") + byteLabel(maximum)
            + QStringLiteral("). Remove a file before adding another.");
    case Unreadable:
        return QStringLiteral("Quillstone couldn't read that file.");
    case WriteFailed:
        return QStringLiteral("Quillstone couldn't save that file to this flow's Temp Folder.");
    case NoAccount:
        return QStringLiteral("Sign in before adding files to a flow's Temp Folder.");
    }
    return {};
}

namespace {

// Writes a new file without replacing anything there; 0600.
Status writeNewFile(const QString &folder, const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(folder) || !files::setPermissions(folder, 0700))
        return Error(FileError::Domain, FileError::WriteUnknown, QStringLiteral("Could not create the folder"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error(FileError::Domain, FileError::WriteUnknown, QString::fromLocal8Bit(strerror(errno)));
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            return Error(FileError::Domain, FileError::WriteUnknown, QString::fromLocal8Bit(strerror(err)));
        }
        p += n;
        left -= n;
    }
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) {
        ::unlink(QFile::encodeName(path).constData());
        return Error(FileError::Domain, FileError::WriteUnknown, QStringLiteral("Could not save the file"));
    }
    return {};
}

} // namespace

FlowTempFolderStore::FlowTempFolderStore() : m_queue(QStringLiteral("quillstone.flowtemp.disk")) {}

FlowTempFolderStore &FlowTempFolderStore::shared()
{
    static FlowTempFolderStore instance;
    return instance;
}

Result<QString> FlowTempFolderStore::userBaseDirectory(const QString &uid)
{
    // The one collision-free account folder rule, shared with every store.
    auto folder = accountScopedFolder(QStringLiteral("users"), uid);
    if (!folder)
        return folder.error();
    return *folder + QStringLiteral("/flow_temp");
}

std::optional<QString> FlowTempFolderStore::flowDirectory(const QUuid &flowID) const
{
    if (!m_baseDirectory || flowID.isNull())
        return std::nullopt;
    return *m_baseDirectory + QLatin1Char('/') + flowID.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> FlowTempFolderStore::filesDirectory(const QUuid &flowID) const
{
    const auto dir = flowDirectory(flowID);
    return dir ? std::optional<QString>(*dir + QStringLiteral("/files")) : std::nullopt;
}

std::optional<QString> FlowTempFolderStore::indexURL(const QUuid &flowID) const
{
    const auto dir = flowDirectory(flowID);
    return dir ? std::optional<QString>(*dir + QStringLiteral("/index.json")) : std::nullopt;
}

std::optional<QString> FlowTempFolderStore::fileURL(const FlowTempFile &file, const QUuid &flowID) const
{
    const auto dir = filesDirectory(flowID);
    if (!dir || !isSafeStoredName(file.storedName))
        return std::nullopt;
    return *dir + QLatin1Char('/') + file.storedName;
}

void FlowTempFolderStore::publish(const QUuid &flowID, QList<FlowTempFile> items)
{
    m_itemsByFlow.insert(flowID, std::move(items));
    emit itemsChanged(flowID);
}

QList<FlowTempFile> FlowTempFolderStore::currentList(const QUuid &flowID, const QString &indexPath)
{
    if (const auto found = m_itemsByFlow.constFind(flowID); found != m_itemsByFlow.constEnd())
        return *found;
    // Read on the queue, so it sees every index write queued before it.
    Result<QList<FlowTempFile>> read = m_queue.sync([indexPath] { return readIndex(indexPath); });
    return read ? *read : QList<FlowTempFile>{};
}

FlowTempFolderAddResult FlowTempFolderStore::add(const QByteArray &data, const QString &filename, const QUuid &flowID,
                                                 FlowTempFileOrigin origin)
{
    const auto folder = filesDirectory(flowID);
    const auto index = indexURL(flowID);
    if (!folder || !index)
        return FlowTempFolderAddError{FlowTempFolderAddError::NoAccount};
    if (data.size() > kMaxFileBytes)
        return FlowTempFolderAddError{FlowTempFolderAddError::FileTooLarge, kMaxFileBytes};
    QList<FlowTempFile> list = currentList(flowID, *index);
    if (list.size() >= kMaxFilesPerFlow)
        return FlowTempFolderAddError{FlowTempFolderAddError::FlowFileLimit, kMaxFilesPerFlow};
    qint64 total = data.size();
    for (const FlowTempFile &item : std::as_const(list))
        total += item.byteSize;
    if (total > kMaxBytesPerFlow)
        return FlowTempFolderAddError{FlowTempFolderAddError::FlowByteLimit, kMaxBytesPerFlow};

    FlowTempFile record;
    record.id = QUuid::createUuid();
    record.filename = displayFilename(filename);
    record.storedName = storedName(record.filename);
    record.byteSize = data.size();
    // Whole seconds, as the index stores it.
    record.addedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    record.origin = origin;
    const auto target = fileURL(record, flowID);
    if (!target)
        return FlowTempFolderAddError{FlowTempFolderAddError::WriteFailed};

    // On the queue, after any clear or purge queued before: a clear can never
    // delete a file whose add was already reported.
    Result<Status> written = m_queue.sync([folder = *folder, path = *target, &data] { return writeNewFile(folder, path, data); });
    if (!written || !*written) {
        qWarning().noquote() << "❌ Temp Folder: couldn't write" << record.filename << "—"
                             << (written ? written->error().description : written.error().description);
        return FlowTempFolderAddError{FlowTempFolderAddError::WriteFailed};
    }
    list.prepend(record);
    publish(flowID, list);
    touch(flowID);
    persist(list, *index);
    return record;
}

FlowTempFolderAddResult FlowTempFolderStore::importFile(const QString &path, const QUuid &flowID, FlowTempFileOrigin origin)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return FlowTempFolderAddError{FlowTempFolderAddError::Unreadable};
    if (st.st_size > kMaxFileBytes)
        return FlowTempFolderAddError{FlowTempFolderAddError::FileTooLarge, kMaxFileBytes};
    Result<QByteArray> bytes = files::readBounded(path, kMaxFileBytes);
    if (!bytes)
        return FlowTempFolderAddError{FlowTempFolderAddError::Unreadable};
    return add(*bytes, QFileInfo(path).fileName(), flowID, origin);
}

void FlowTempFolderStore::loadIfNeeded(const QUuid &flowID)
{
    if (!m_activeUserID || m_itemsByFlow.contains(flowID) || m_loadingFlows.contains(flowID))
        return;
    const auto index = indexURL(flowID);
    if (!index)
        return;
    m_loadingFlows.insert(flowID);
    const quint64 generation = m_generation;
    QPointer<FlowTempFolderStore> self(this);
    m_queue.async([self, generation, flowID, path = *index] {
        QList<FlowTempFile> items = readIndex(path);
        dispatch::toMain(self, [self, generation, flowID, items = std::move(items)]() mutable {
            if (!self || self->m_generation != generation || !self->m_loadingFlows.remove(flowID))
                return;
            // An add, remove or clear published a newer list meanwhile.
            if (self->m_itemsByFlow.contains(flowID))
                return;
            self->publish(flowID, std::move(items));
            self->touch(flowID);
        });
    });
}

QList<FlowTempFile> FlowTempFolderStore::items(const QUuid &flowID)
{
    if (const auto found = m_itemsByFlow.constFind(flowID); found != m_itemsByFlow.constEnd()) {
        QList<FlowTempFile> list = *found;
        touch(flowID);
        return list;
    }
    loadIfNeeded(flowID);
    return {};
}

qint64 FlowTempFolderStore::totalBytes(const QUuid &flowID) const
{
    qint64 total = 0;
    for (const FlowTempFile &item : m_itemsByFlow.value(flowID))
        total += item.byteSize;
    return total;
}

void FlowTempFolderStore::touch(const QUuid &flowID)
{
    m_recentlyUsedFlows.removeAll(flowID);
    m_recentlyUsedFlows.append(flowID);
    while (m_recentlyUsedFlows.size() > kMaxLoadedFlows) {
        const QUuid dropped = m_recentlyUsedFlows.takeFirst();
        if (m_itemsByFlow.remove(dropped))
            emit itemsChanged(dropped);
    }
}

void FlowTempFolderStore::persist(const QList<FlowTempFile> &items, const QString &indexPath)
{
    m_queue.async([items = boundedItems(items), indexPath] { (void)writeIndex(items, indexPath); });
}

void FlowTempFolderStore::remove(const QUuid &fileID, const QUuid &flowID)
{
    const auto index = indexURL(flowID);
    if (!index)
        return;
    QList<FlowTempFile> list = currentList(flowID, *index);
    const auto found = std::find_if(list.begin(), list.end(), [&](const FlowTempFile &f) { return f.id == fileID; });
    if (found == list.end())
        return;
    const FlowTempFile removed = *found;
    list.erase(found);
    publish(flowID, list);
    // The index stops naming the file before the file goes.
    persist(list, *index);
    if (const auto path = fileURL(removed, flowID))
        m_queue.async([path = *path] { QFile::remove(path); });
}

void FlowTempFolderStore::clear(const QUuid &flowID)
{
    const auto dir = flowDirectory(flowID);
    if (!dir)
        return;
    publish(flowID, {});
    const quint64 generation = m_generation;
    QPointer<FlowTempFolderStore> self(this);
    m_queue.async([self, generation, flowID, path = *dir] {
        if (!removeManagedTree(path))
            qWarning().noquote() << "⚠️ Temp Folder: couldn't fully clear" << QFileInfo(path).fileName();
        dispatch::toMain(self, [self, generation, flowID] {
            // Only an unchanged list is emptied again: an add made after the
            // clear was queued ran after the removal and stays.
            if (!self || self->m_generation != generation)
                return;
            const auto current = self->m_itemsByFlow.constFind(flowID);
            if (current == self->m_itemsByFlow.constEnd() || current->isEmpty())
                self->publish(flowID, {});
        });
    });
}

void FlowTempFolderStore::purge(const QUuid &flowID)
{
    const auto dir = flowDirectory(flowID);
    if (!dir)
        return;
    if (m_itemsByFlow.remove(flowID))
        emit itemsChanged(flowID);
    m_recentlyUsedFlows.removeAll(flowID);
    m_loadingFlows.remove(flowID);
    m_queue.async([path = *dir] { (void)removeManagedTree(path); });
}

void FlowTempFolderStore::resetState()
{
    ++m_generation;
    const QList<QUuid> loaded = m_itemsByFlow.keys();
    m_itemsByFlow.clear();
    m_recentlyUsedFlows.clear();
    m_loadingFlows.clear();
    for (const QUuid &flowID : loaded)
        emit itemsChanged(flowID);
}

void FlowTempFolderStore::activateUser(const QString &uid)
{
    auto base = userBaseDirectory(uid);
    m_activeUserID = uid;
    m_baseDirectory = base ? std::optional<QString>(*base) : std::nullopt;
    resetState();
}

void FlowTempFolderStore::deactivate()
{
    m_activeUserID.reset();
    m_baseDirectory.reset();
    resetState();
}

QCoro::Task<bool> FlowTempFolderStore::wipeLocalData(QString uid)
{
    auto base = userBaseDirectory(uid);
    if (!base)
        co_return !LocalCacheManager::accountFolderName(uid).ok();
    if (m_activeUserID == uid)
        resetState();
    // On the queue, after every write queued for that account.
    const QString path = *base;
    auto removal = awaitOnQueue(m_queue, [path] { return files::removeTree(path); });
    const Status removed = co_await removal;
    if (!removed)
        qWarning().noquote() << "❌ Temp Folder account wipe failed for" << QFileInfo(path).fileName() << removed.error().description;
    co_return removed.ok();
}

void FlowTempFolderStore::waitForPendingWork()
{
    (void)m_queue.sync([] {});
}

} // namespace qs
