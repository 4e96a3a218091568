#include "flow/FlowTempFile.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

QString rawValue(FlowTempFileOrigin origin)
{
    switch (origin) {
    case FlowTempFileOrigin::Imported: return QStringLiteral("imported");
    case FlowTempFileOrigin::OnlineChat: return QStringLiteral("onlineChat");
    case FlowTempFileOrigin::OfflineChat: return QStringLiteral("offlineChat");
    }
    return {};
}

std::optional<FlowTempFileOrigin> flowTempFileOrigin(const QString &raw)
{
    for (FlowTempFileOrigin o : {FlowTempFileOrigin::Imported, FlowTempFileOrigin::OnlineChat, FlowTempFileOrigin::OfflineChat}) {
        if (rawValue(o) == raw)
            return o;
    }
    return std::nullopt;
}

QString caption(FlowTempFileOrigin origin)
{
    switch (origin) {
    case FlowTempFileOrigin::Imported: return QStringLiteral("Added");
    case FlowTempFileOrigin::OnlineChat: return QStringLiteral("From chat");
    case FlowTempFileOrigin::OfflineChat: return QStringLiteral("From Nearby chat");
    }
    return {};
}

namespace {

QString pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

bool isAlphanumericScalar(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other:
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isAllAlphanumeric(const QString &text)
{
    for (char32_t c : QStringView(text).toUcs4()) {
        if (!isAlphanumericScalar(c))
            return false;
    }
    return true;
}

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<FlowTempFile> decodeRecord(const boost::json::value &value)
{
    const boost::json::object *o = value.if_object();
    if (!o)
        return std::nullopt;
    const std::optional<QString> id = json::stringAt(*o, "id");
    const std::optional<QString> filename = json::stringAt(*o, "filename");
    const std::optional<QString> origin = json::stringAt(*o, "origin");
    const std::optional<QString> stored = json::stringAt(*o, "stored_name");
    const std::optional<QString> added = json::stringAt(*o, "added_at");
    const boost::json::value *size = o->if_contains("byte_size");
    if (!id || !filename || !origin || !stored || !added || !size || !(size->is_int64() || size->is_uint64()))
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(*id);
    const std::optional<FlowTempFileOrigin> kind = flowTempFileOrigin(*origin);
    const std::optional<QDateTime> addedAt = parseIsoDate(*added);
    if (uuid.isNull() || !kind || !addedAt)
        return std::nullopt;
    FlowTempFile file;
    file.id = uuid;
    file.filename = *filename;
    file.origin = *kind;
    file.storedName = *stored;
    file.byteSize = size->is_int64() ? size->as_int64() : qint64(std::min<std::uint64_t>(size->as_uint64(), INT64_MAX));
    file.addedAt = *addedAt;
    return file;
}

struct TreeWalk {
    int entries = 0;
    QList<std::pair<int, QByteArray>> folders; // level, path
};

// Deletes regular files at once and remembers folders; false at the first
// thing the store would never have made.
bool walk(const QByteArray &folder, int level, TreeWalk &state)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool ok = true;
    while (dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (++state.entries > FlowTempFolderFiles::kMaxTreeEntries || level > FlowTempFolderFiles::kMaxTreeDepth) {
            ok = false;
            break;
        }
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode)) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            state.folders.append({level, path});
            if (!walk(path, level + 1, state)) {
                ok = false;
                break;
            }
        } else if (S_ISREG(st.st_mode)) {
            if (::unlink(path.constData()) != 0) {
                ok = false;
                break;
            }
        } else {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

QString FlowTempFile::fileExtension() const
{
    return pathExtension(filename).toLower();
}

namespace FlowTempFolderFiles {

QString displayFilename(const QString &name)
{
    // Trimmed first as well, so a trailing line break is dropped, not turned
    // into a hyphen.
    QString result;
    result.reserve(name.size());
    for (QChar c : name.trimmed()) {
        const bool separator = c == u'/' || c == u'\\' || c == u':' || c == u'\n' || c == u'\r' || c == u'\t';
        result.append(separator ? QChar(u'-') : c);
    }
    result = result.trimmed();
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        result = QStringLiteral("Untitled file");
    while (result.contains(QLatin1String("..")))
        result.replace(QLatin1String(".."), QLatin1String("."));
    while (!result.isEmpty() && result.toUtf8().size() > kMaxDisplayNameBytes) {
        const bool pair = result.size() >= 2 && result.back().isLowSurrogate() && result.at(result.size() - 2).isHighSurrogate();
        result.chop(pair ? 2 : 1);
    }
    if (result.isEmpty())
        result = QStringLiteral("Untitled file");
    return result;
}

QString storedName(const QString &displayName)
{
    QString extension = pathExtension(displayName).toLower();
    if (!isAllAlphanumeric(extension))
        extension.clear();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (extension.isEmpty() || extension.size() > 12)
        return uuid;
    return uuid + QLatin1Char('.') + extension;
}

bool isSafeStoredName(const QString &name)
{
    if (name.isEmpty() || name.toUtf8().size() > 64 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString first = dot < 0 ? name : name.left(dot);
    if (first.size() != 36 || QUuid::fromString(first).isNull())
        return false;
    if (dot < 0)
        return true;
    const QString second = name.mid(dot + 1);
    return !second.isEmpty() && second.size() <= 12 && isAllAlphanumeric(second);
}

QList<FlowTempFile> boundedItems(const QList<FlowTempFile> &items)
{
    QList<FlowTempFile> kept;
    QSet<QUuid> ids;
    QSet<QString> names;
    qint64 total = 0;
    for (const FlowTempFile &item : items) {
        if (kept.size() >= kMaxFilesPerFlow)
            break;
        if (!isSafeStoredName(item.storedName) || item.byteSize < 0 || item.byteSize > kMaxFileBytes || !item.addedAt.isValid())
            continue;
        if (ids.contains(item.id))
            continue;
        ids.insert(item.id);
        if (names.contains(item.storedName))
            continue;
        names.insert(item.storedName);
        if (total + item.byteSize > kMaxBytesPerFlow)
            continue;
        FlowTempFile copy = item;
        copy.filename = displayFilename(item.filename);
        total += item.byteSize;
        kept.append(std::move(copy));
    }
    return kept;
}

QByteArray encodeIndex(const QList<FlowTempFile> &items)
{
    boost::json::array array;
    for (const FlowTempFile &item : items) {
        boost::json::object o;
        o["added_at"] = json::toJson(isoDate(item.addedAt));
        o["byte_size"] = item.byteSize;
        o["filename"] = json::toJson(item.filename);
        o["id"] = json::toJson(item.id.toString(QUuid::WithoutBraces).toUpper());
        o["origin"] = json::toJson(rawValue(item.origin));
        o["stored_name"] = json::toJson(item.storedName);
        array.push_back(std::move(o));
    }
    boost::json::object index;
    index["items"] = std::move(array);
    index["version"] = 1;
    return json::writeSorted(index);
}

QList<FlowTempFile> readIndex(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1
        || st.st_size > kMaxIndexBytes)
        return {};
    Result<QByteArray> bytes = files::readBounded(path, kMaxIndexBytes);
    if (!bytes)
        return {};
    return decodeIndex(*bytes);
}

QList<FlowTempFile> decodeIndex(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxIndexBytes)
        return {};
    Result<boost::json::object> index = json::parseObject(bytes, 8);
    if (!index)
        return {};
    if (const boost::json::value *version = index->if_contains("version")) {
        if (!version->is_int64() || version->as_int64() != 1)
            return {};
    }
    const boost::json::value *items = index->if_contains("items");
    if (!items || !items->is_array() || items->as_array().size() > size_t(kMaxFilesPerFlow))
        return {};
    QList<FlowTempFile> decoded;
    for (const boost::json::value &value : items->as_array()) {
        std::optional<FlowTempFile> record = decodeRecord(value);
        if (!record)
            return {};
        decoded.append(std::move(*record));
    }
    return boundedItems(decoded);
}

bool writeIndex(const QList<FlowTempFile> &items, const QString &path)
{
    const QByteArray bytes = encodeIndex(items);
    if (bytes.isEmpty() || bytes.size() > kMaxIndexBytes)
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !files::setPermissions(folder, 0700))
        return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    return files::writeAtomically(path, bytes, 0600).ok();
}

bool removeManagedTree(const QString &path)
{
    const QByteArray root = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(root.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    TreeWalk state;
    if (!walk(root, 1, state))
        return false;
    std::stable_sort(state.folders.begin(), state.folders.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &folder : std::as_const(state.folders)) {
        if (::rmdir(folder.second.constData()) != 0)
            return false;
    }
    return ::rmdir(root.constData()) == 0;
}

} // namespace FlowTempFolderFiles
} // namespace qs
