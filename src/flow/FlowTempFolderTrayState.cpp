#include "flow/FlowTempFolderTrayState.h"

#include "flow/FlowTempFolderStore.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace qs {

namespace {

const QString kGone = QStringLiteral("That file is no longer on this Mac.");

bool isRegularFile(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool isOpenableAttachmentExtension(const QString &extension)
{
    static const QSet<QString> openable{
        QStringLiteral("pdf"),  QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("rtf"),  QStringLiteral("txt"),
        QStringLiteral("md"),   QStringLiteral("pages"), QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("key"),
        QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("numbers"), QStringLiteral("csv"), QStringLiteral("png"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),  QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("m4a"),
        QStringLiteral("mp3"),  QStringLiteral("wav"),  QStringLiteral("aac"),  QStringLiteral("caf"),
    };
    return openable.contains(extension);
}

QString FlowTempFolderRowModel::symbolName(const FlowTempFile &file)
{
    const QString ext = file.fileExtension();
    auto in = [&](std::initializer_list<const char *> list) {
        for (const char *e : list) {
            if (ext == QLatin1String(e))
                return true;
        }
        return false;
    };
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (in({"docx", "docm", "doc", "rtf"}))
        return QStringLiteral("doc.text");
    if (in({"txt", "md"}))
        return QStringLiteral("text.alignleft");
    if (in({"png", "jpg", "jpeg", "gif", "heic", "webp"}))
        return QStringLiteral("photo");
    if (in({"zip", "7z", "rar"}))
        return QStringLiteral("doc.zipper");
    if (in({"mp3", "m4a", "wav", "aac"}))
        return QStringLiteral("waveform");
    if (in({"mp4", "mov", "m4v"}))
        return QStringLiteral("film");
    if (in({"csv", "xlsx", "numbers"}))
        return QStringLiteral("tablecells");
    if (in({"pptx", "key"}))
        return QStringLiteral("rectangle.on.rectangle");
    return QStringLiteral("doc");
}

bool FlowTempFolderRowModel::canPromote(const FlowTempFile &file)
{
    static const QSet<QString> kinds{QStringLiteral("docx"), QStringLiteral("docm"), QStringLiteral("pdf"),
                                     QStringLiteral("rtf"),  QStringLiteral("txt"),  QStringLiteral("md")};
    return kinds.contains(file.fileExtension());
}

QString FlowTempFolderRowModel::detailLine(const FlowTempFile &file)
{
    return byteLabel(file.byteSize) + QStringLiteral(" · ") + caption(file.origin);
}

FlowTempFolderTrayState::FlowTempFolderTrayState(const QUuid &flowID, Host host, FlowTempFolderStore &store, QObject *parent)
    : QObject(parent), m_flowID(flowID), m_host(std::move(host)), m_store(&store)
{
    connect(&store, &FlowTempFolderStore::itemsChanged, this, [this](const QUuid &changedFlow) {
        if (changedFlow == m_flowID)
            emit changed();
    });
}

QList<FlowTempFile> FlowTempFolderTrayState::items() const
{
    return m_store ? m_store->items(m_flowID) : QList<FlowTempFile>{};
}

QString FlowTempFolderTrayState::summaryText() const
{
    const qsizetype count = items().size();
    const qint64 total = m_store ? m_store->totalBytes(m_flowID) : 0;
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) + QStringLiteral(" · ")
        + byteLabel(total);
}

void FlowTempFolderTrayState::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
    emit changed();
}

void FlowTempFolderTrayState::appear()
{
    if (m_store)
        m_store->loadIfNeeded(m_flowID);
}

void FlowTempFolderTrayState::addFiles(const QStringList &paths, bool confirmed)
{
    if (!confirmed || !m_store)
        return;
    int added = 0;
    std::optional<QString> lastFailure;
    for (const QString &path : paths) {
        const FlowTempFolderAddResult result = m_store->importFile(path, m_flowID, FlowTempFileOrigin::Imported);
        if (std::holds_alternative<FlowTempFile>(result))
            ++added;
        else
            lastFailure = std::get<FlowTempFolderAddError>(result).message();
    }
    if (lastFailure)
        setNotice(lastFailure);
    else if (added >= 1)
        setNotice(std::nullopt);
    else
        setNotice(QStringLiteral("Nothing was added."));
}

bool FlowTempFolderTrayState::importDropped(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    for (const QUrl &url : urls.mid(0, kMaxDroppedItems)) {
        if (!url.isLocalFile() || !m_store)
            continue;
        const FlowTempFolderAddResult result = m_store->importFile(url.toLocalFile(), m_flowID, FlowTempFileOrigin::Imported);
        if (const auto *error = std::get_if<FlowTempFolderAddError>(&result))
            setNotice(error->message());
    }
    return true;
}

std::optional<QString> FlowTempFolderTrayState::existingLocation(const FlowTempFile &file) const
{
    const std::optional<QString> path = m_store ? m_store->fileURL(file, m_flowID) : std::nullopt;
    if (!path || !isRegularFile(*path))
        return std::nullopt;
    return path;
}

void FlowTempFolderTrayState::open(const FlowTempFile &file)
{
    const std::optional<QString> path = existingLocation(file);
    if (!path) {
        setNotice(kGone);
        return;
    }
    if (file.origin != FlowTempFileOrigin::Imported && !isOpenableAttachmentExtension(file.fileExtension())) {
        if (m_host.revealFile)
            m_host.revealFile(*path);
        setNotice(QStringLiteral("\u201C") + file.filename
                  + QStringLiteral("\u201D arrived over chat and isn\u2019t one of the formats Quillstone opens directly, "
                                   "so it\u2019s revealed in Finder instead."));
        return;
    }
    if (m_host.openFile)
        m_host.openFile(*path);
}

void FlowTempFolderTrayState::saveAs(const FlowTempFile &file, const QString &destination)
{
    const std::optional<QString> path = existingLocation(file);
    if (!path) {
        setNotice(kGone);
        return;
    }
    if (destination.isEmpty())
        return;
    const QFileInfo target(destination);
    const QString source = QFileInfo(*path).canonicalFilePath();
    if (target.absoluteFilePath() == QFileInfo(*path).absoluteFilePath()
        || (target.exists() && target.canonicalFilePath() == source)) {
        setNotice(QStringLiteral("Couldn't save that file: a copy can't replace the file it is made from."));
        return;
    }
    Result<QByteArray> bytes = files::readBounded(*path, FlowTempFolderFiles::kMaxFileBytes);
    if (!bytes) {
        setNotice(QStringLiteral("Couldn't save that file: ") + bytes.error().description);
        return;
    }
    // Beside the target, then renamed over it: an existing file there is only
    // ever replaced by a whole copy.
    const Status written = files::writeAtomically(target.absoluteFilePath(), *bytes, 0644);
    if (!written) {
        setNotice(QStringLiteral("Couldn't save that file: ") + written.error().description);
        return;
    }
    setNotice(QStringLiteral("Saved ") + target.fileName());
}

void FlowTempFolderTrayState::promote(const FlowTempFile &file)
{
    const std::optional<QString> path = m_store ? m_store->fileURL(file, m_flowID) : std::nullopt;
    if (!path) {
        setNotice(kGone);
        return;
    }
    Result<QByteArray> bytes = files::readBounded(*path, FlowTempFolderFiles::kMaxFileBytes);
    if (!bytes || !isRegularFile(*path)) {
        setNotice(kGone);
        return;
    }
    const std::optional<QString> title = m_host.addToLibrary ? m_host.addToLibrary(*bytes, file.filename) : std::nullopt;
    if (!title) {
        setNotice(QStringLiteral("That file couldn't be added to your Zazo Doviduv."));
        return;
    }
    setNotice(QStringLiteral("Added \u201C") + *title + QStringLiteral("\u201D to your Zazo Doviduv"));
}

void FlowTempFolderTrayState::remove(const FlowTempFile &file)
{
    if (m_store)
        m_store->remove(file.id, m_flowID);
}

void FlowTempFolderTrayState::requestClear()
{
    m_confirmingClear = true;
    emit changed();
}

void FlowTempFolderTrayState::cancelClear()
{
    m_confirmingClear = false;
    emit changed();
}

void FlowTempFolderTrayState::confirmClear()
{
    m_confirmingClear = false;
    if (m_store)
        m_store->clear(m_flowID);
    setNotice(std::nullopt);
}

} // namespace qs
