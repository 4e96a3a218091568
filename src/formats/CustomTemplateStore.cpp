#include "formats/CustomTemplateStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace qs {

namespace {
// Kept by the account state machine.
const QString kLastActiveUIDKey = QStringLiteral("quillstone.lastActiveUID");

bool newerFirst(const CustomFlowTemplate &a, const CustomFlowTemplate &b)
{
    return a.lastModified > b.lastModified;
}

// An unreadable template file is kept beside its place under this suffix and
// a UTC time stamp.
const QString kUnreadableSuffix = QStringLiteral(".unreadable-");

bool isMissingFile(const Error &error)
{
    return error.domain == FileError::Domain && error.code == FileError::ReadNoSuchFile;
}

// Moves a file we could not read or decode (damaged, too large, or from a
// newer version) out of the way before a save takes its place, so templates
// we failed to read are not destroyed by what happens to be in memory. A
// folder at the path is left alone: the write then fails by itself.
Status setAsideUnreadableFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isDir() && !info.isSymLink())
        return {};
    const QString aside = path + kUnreadableSuffix
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    if (!QFile::rename(path, aside))
        return Error(FileError::Domain, FileError::WriteUnknown,
                     QStringLiteral("The unreadable file “%1” could not be set aside.").arg(path));
    qWarning().noquote() << "⚠️ Set aside an unreadable custom template file:" << QFileInfo(aside).fileName();
    return {};
}

// Removes the copies setAsideUnreadableFile() kept beside `path`; links are
// removed as links.
Status removeSetAsideCopies(const QString &path)
{
    const QFileInfo info(path);
    const Result<QList<files::DirectoryEntry>> entries = files::listDirectory(info.absolutePath());
    if (!entries)
        return isMissingFile(entries.error()) ? Status() : Status(entries.error());
    const QString prefix = info.fileName() + kUnreadableSuffix;
    for (const files::DirectoryEntry &entry : *entries) {
        if (entry.isDir || !entry.name.startsWith(prefix))
            continue;
        QFile copy(info.absolutePath() + QLatin1Char('/') + entry.name);
        if (!copy.remove())
            return Error(FileError::Domain, FileError::WriteUnknown, copy.errorString());
    }
    return {};
}
} // namespace

CustomTemplateStore &CustomTemplateStore::shared()
{
    static CustomTemplateStore instance;
    return instance;
}

CustomTemplateStore::CustomTemplateStore()
{
    const std::optional<QString> stored = UserDefaults::standard().string(kLastActiveUIDKey);
    const bool known = stored && !stored->trimmed().isEmpty();
    m_activeUserID = known ? *stored : LocalCacheManager::kUnassignedAccountID;

    if (known)
        migrateLegacyFileIfNeeded(*stored);
    // The blank id, not its mapped name: an account whose id is literally
    // "__unassigned__" has a folder of its own.
    openAccountFile(known ? *stored : QString());
    load();
}

Result<QString> CustomTemplateStore::rootDirectory()
{
    return accountDataRoot();
}

void CustomTemplateStore::openAccountFile(const QString &uid)
{
    const Result<QString> accounts = accountsDirectory();
    m_fileURL = accounts ? templateURL(*accounts, uid) : Result<QString>(accounts.error());
    if (!m_fileURL) {
        qWarning().noquote() << "❌ Custom templates unavailable:" << m_fileURL.error().description;
        return;
    }
    const QString folder = QFileInfo(*m_fileURL).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_fileURL = Error(FileError::Domain, FileError::WriteUnknown,
                          QStringLiteral("The account folder “%1” could not be created.").arg(folder));
        qWarning().noquote() << "❌ Custom templates unavailable:" << m_fileURL.error().description;
        return;
    }
    // Saves run on this thread, so none of ours is half-written now.
    if (const Result<int> removed = files::removeStaleAtomicWriteLeftovers(folder); !removed)
        qWarning().noquote() << "⚠️ Could not remove unfinished temporary files:" << removed.error().description;
}

Result<QString> CustomTemplateStore::accountsDirectory()
{
    const Result<QString> root = rootDirectory();
    if (!root)
        return root.error();
    return *root + QStringLiteral("/accounts");
}

Result<QString> CustomTemplateStore::templateURL(const QString &accountsDirectory, const QString &uid)
{
    // Refuses an id whose folder name would not fit instead of cutting it,
    // so two accounts never share a file.
    auto folder = LocalCacheManager::accountFolderName(uid);
    if (!folder)
        return folder.error();
    return accountsDirectory + QLatin1Char('/') + *folder + QLatin1Char('/') + CustomFlowTemplateFile::FileName;
}

void CustomTemplateStore::setTemplates(QList<CustomFlowTemplate> templates)
{
    m_templates = std::move(templates);
    emit templatesChanged();
}

void CustomTemplateStore::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    const QString trimmed = uid.trimmed();
    if (trimmed.isEmpty())
        return;
    migrateLegacyFileIfNeeded(legacyOwnerUID.value_or(trimmed));

    m_activeUserID = trimmed;
    openAccountFile(trimmed);

    // Emptied first, so a missing or unreadable file leaves no templates of
    // the previous account behind.
    m_templates.clear();
    load();
    emit templatesChanged();
}

void CustomTemplateStore::load()
{
    m_fileUnreadable = false;
    if (!m_fileURL)
        return;
    const Result<QByteArray> bytes = files::readBounded(*m_fileURL, CustomFlowTemplateFile::kMaxBytes);
    if (!bytes) {
        // No file yet, or one we refuse to read: silently nothing, but the
        // latter is kept from being replaced unseen.
        m_fileUnreadable = !isMissingFile(bytes.error());
        return;
    }
    const Result<QList<CustomFlowTemplate>> decoded = CustomFlowTemplateFile::decode(*bytes);
    if (!decoded) {
        m_fileUnreadable = true;
        qWarning().noquote() << "❌ Failed to decode custom templates:" << decoded.error().description;
        return;
    }
    QList<CustomFlowTemplate> loaded;
    loaded.reserve(decoded->size());
    for (const CustomFlowTemplate &t : *decoded)
        loaded.append(CustomFlowTemplate::sanitized(t));
    m_templates = std::move(loaded);
}

void CustomTemplateStore::persist()
{
    if (!m_fileURL) {
        qWarning().noquote() << "❌ Failed to save custom templates:" << m_fileURL.error().description;
        return;
    }
    const auto fail = [](const Error &error) {
        qWarning().noquote() << "❌ Failed to save custom templates:" << error.description;
    };
    // The file layer keeps the first 256 and refuses an encoding over 2 MiB;
    // on failure the old file stays as it was.
    const Result<QByteArray> bytes = CustomFlowTemplateFile::encode(m_templates);
    if (!bytes)
        return fail(bytes.error());
    if (m_fileUnreadable) {
        if (const Status aside = setAsideUnreadableFile(*m_fileURL); !aside)
            return fail(aside.error());
        m_fileUnreadable = false;
    }
    if (const Status written = files::writeAtomically(*m_fileURL, *bytes); !written)
        fail(written.error());
}

void CustomTemplateStore::migrateLegacyFileIfNeeded(const QString &ownerUID)
{
    const Result<QString> root = rootDirectory();
    if (!root)
        return;
    const QString legacyPath = *root + QLatin1Char('/') + CustomFlowTemplateFile::FileName;
    const QFileInfo legacyInfo(legacyPath);
    if (!legacyInfo.exists() && !legacyInfo.isSymLink())
        return;

    const auto fail = [](const Error &error) {
        qWarning().noquote() << "❌ Failed to migrate custom templates:" << error.description;
    };
    const Result<QString> accounts = accountsDirectory();
    if (!accounts)
        return fail(accounts.error());
    const Result<QString> target = templateURL(*accounts, ownerUID);
    if (!target)
        return fail(target.error());
    if (!QDir().mkpath(QFileInfo(*target).absolutePath()))
        return fail(Error(QStringLiteral("CustomTemplateStore"), 1,
                          QStringLiteral("Could not create the account folder.")));
    const Result<QList<CustomFlowTemplate>> legacy = CustomFlowTemplateFile::read(legacyPath);
    if (!legacy)
        return fail(legacy.error());

    // Keyed by id, first-seen order kept so the final sort is deterministic.
    QList<CustomFlowTemplate> merged;
    QHash<QUuid, qsizetype> slotOf;
    const auto mergeIn = [&](const QList<CustomFlowTemplate> &templates) {
        for (const CustomFlowTemplate &t : templates) {
            const CustomFlowTemplate clean = CustomFlowTemplate::sanitized(t);
            const auto slot = slotOf.constFind(clean.id);
            if (slot == slotOf.constEnd()) {
                slotOf.insert(clean.id, merged.size());
                merged.append(clean);
            } else if (clean.lastModified >= merged[*slot].lastModified) {
                merged[*slot] = clean;
            }
        }
    };
    mergeIn(*legacy);
    // After the legacy entries, so the account's own copy wins a tie. An
    // account file that is missing or unreadable is not merged; an unreadable
    // one is set aside rather than overwritten.
    const Result<QList<CustomFlowTemplate>> own = CustomFlowTemplateFile::read(*target);
    if (own)
        mergeIn(*own);

    std::stable_sort(merged.begin(), merged.end(), newerFirst);
    if (merged.size() > CustomFlowTemplateFile::kMaxTemplates)
        merged.resize(CustomFlowTemplateFile::kMaxTemplates);

    const Result<QByteArray> bytes = CustomFlowTemplateFile::encode(merged);
    if (!bytes)
        return fail(bytes.error());
    if (!own && !isMissingFile(own.error())) {
        if (const Status aside = setAsideUnreadableFile(*target); !aside)
            return fail(aside.error());
    }
    if (const Status written = files::writeAtomically(*target, *bytes); !written)
        return fail(written.error());
    if (!QFile::remove(legacyPath))
        return fail(Error(QStringLiteral("CustomTemplateStore"), 2,
                          QStringLiteral("Could not remove the legacy template file.")));
    qInfo().noquote() << "📦 Migrated legacy custom templates into their owning account";
}

QCoro::Task<bool> CustomTemplateStore::wipeLocalData(QString uid)
{
    const Result<QString> accounts = accountsDirectory();
    const Result<QString> url = accounts ? templateURL(*accounts, uid) : Result<QString>(accounts.error());

    // Normalized on both sides: "alice " and "alice" are one account and one
    // folder, and a list left in memory would be written back by the next edit.
    if (m_activeUserID
        && LocalCacheManager::normalizedAccountID(*m_activeUserID) == LocalCacheManager::normalizedAccountID(uid))
        setTemplates({});

    if (!url) {
        if (!accounts) {
            qWarning().noquote() << "❌ Custom-template account wipe failed:" << accounts.error().description;
            co_return false;
        }
        co_return true; // no file can exist under a name the file system refuses
    }
    const QString path = *url;
    // Named on purpose: see the GCC 12 note on co_await.
    auto pendingWork = awaitBackground([path] {
        const auto fail = [](const QString &why) {
            qWarning().noquote() << "❌ Custom-template account wipe failed:" << why;
            return false;
        };
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (!info.isFile() || info.isSymLink())
                return fail(QStringLiteral("not a regular file"));
            QFile file(path);
            if (!file.remove())
                return fail(file.errorString());
        }
        if (const Status copies = removeSetAsideCopies(path); !copies)
            return fail(copies.error().description);
        return true;
    });
    co_return co_await pendingWork;
}

} // namespace qs
