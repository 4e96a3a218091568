#include "core/AuthManager.h"

#include "core/AccountDataHooks.h"
#include "core/BoundedClientIO.h"
#include "core/DeletedAccountFileRemoval.h"
#include "core/FlowServiceHooks.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/AsyncWork.h"
#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

namespace {

const QString kMarkerDomain = QStringLiteral("DeletedAccountCleanupMarker");
enum MarkerCode : int {
    UnsupportedMarker = 1,
    UnsafeFileSize = 2,
    OverBudget = 3,
    UnsafeIdentifier = 4,
};

constexpr qsizetype kMaxUIDBytes = 512;
constexpr qint64 kMaxMarkerBytes = 16384;
constexpr int kMaxMarkerEntries = 1000;
constexpr double kEarliestRecordedAtUnix = 946684800;  // 2000-01-01T00:00:00Z
constexpr double kFutureToleranceSeconds = 86400;

Error markerError(int code)
{
    static const char *const messages[] = {
        "",
        "Unsupported or empty marker",
        "Marker has an unsafe file size",
        "Marker exceeds its byte budget",
        "Account identifier exceeds its safe length",
    };
    return Error(kMarkerDomain, code, QString::fromLatin1(messages[code]));
}

Error posixError(int err)
{
    return Error(QStringLiteral("NSPOSIXErrorDomain"), err, QString::fromLocal8Bit(std::strerror(err)));
}

QString describe(const Error &error)
{
    if (!error.description.isEmpty())
        return error.description;
    return QStringLiteral("%1 error %2").arg(error.domain).arg(error.code);
}

bool sameToken(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b; // two absent tokens are equal; absent and present differ
}

Result<AuthManager::DeletedAccountCleanupMarker> readMarker(const QByteArray &path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return posixError(errno);
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxMarkerBytes)
        return markerError(UnsafeFileSize);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno);
    // One byte more than allowed shows a file that grew after the size check.
    QByteArray bytes(kMaxMarkerBytes + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return posixError(err);
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total > kMaxMarkerBytes)
        return markerError(OverBudget);
    bytes.truncate(total);

    auto object = json::parseObject(bytes);
    if (!object)
        return object.error();
    const auto *version = object->if_contains("version");
    const auto uid = json::stringAt(*object, "uid");
    const auto *recordedAt = object->if_contains("recordedAt");
    if (!version || !(version->is_int64() || version->is_uint64()) || !uid || !recordedAt
        || !recordedAt->is_number())
        return Error(json::ErrorDomain, json::kCorruptDataCode, QStringLiteral("The marker could not be decoded."));

    const QString trimmed = uid->trimmed();
    const double reference = recordedAt->to_number<double>();
    const double unix = reference + double(json::kReferenceDateUnixOffset);
    const double latest = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + kFutureToleranceSeconds;
    const bool versionOK = version->is_int64() ? version->as_int64() == 1 : version->as_uint64() == 1;
    if (!versionOK || trimmed.isEmpty() || trimmed.toUtf8().size() > kMaxUIDBytes || !std::isfinite(unix)
        || unix < kEarliestRecordedAtUnix || unix > latest)
        return markerError(UnsupportedMarker);
    return AuthManager::DeletedAccountCleanupMarker{1, trimmed, reference, {}};
}

} // namespace

// ---- markers ----

Result<QString> AuthManager::deletedAccountMarkerDirectory()
{
    const QString root = files::supportRoot();
    if (root.isEmpty())
        return Error(FileError::Domain, FileError::ReadNoSuchFile, QStringLiteral("No application support folder."));
    const QString dir = root + QStringLiteral("/pending_account_deletion_cleanup");
    if (!QDir().mkpath(dir))
        return Error(FileError::Domain, FileError::WriteUnknown,
                     QStringLiteral("Could not create the deletion marker folder."));
    return dir;
}

Result<QString> AuthManager::deletedAccountMarkerURL(const QString &uid)
{
    const QByteArray utf8 = uid.toUtf8();
    if (utf8.isEmpty() || utf8.size() > kMaxUIDBytes)
        return markerError(UnsafeIdentifier);
    auto dir = deletedAccountMarkerDirectory();
    if (!dir)
        return dir.error();
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
    return *dir + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".json");
}

bool AuthManager::recordDeletedAccountCleanup(const QString &uid)
{
    const QString trimmed = uid.trimmed();
    if (trimmed.isEmpty() || trimmed.toUtf8().size() > kMaxUIDBytes)
        return false;
    auto fail = [](const Error &error) {
        qWarning().noquote() << QStringLiteral("❌ Could not persist deleted-account cleanup marker: ") + describe(error);
        return false;
    };
    boost::json::object record;
    record["version"] = 1;
    record["uid"] = json::toJson(trimmed);
    record["recordedAt"] = json::referenceSecondsNow();
    const QByteArray bytes = json::writeSorted(record);

    auto url = deletedAccountMarkerURL(trimmed);
    if (!url)
        return fail(url.error());
    const QByteArray path = QFile::encodeName(*url);
    // A marker not known to be durable must not stay behind: no deletion is
    // asked for then, and the next launch would wipe an account that still
    // exists. Our bytes carry their own time, so a match is this write.
    const auto discardThisWrite = [&] {
        auto written = BoundedClientIO::data(*url, kMaxMarkerBytes);
        if (written && *written == bytes)
            ::unlink(path.constData());
    };
    if (Status st = files::writeAtomically(*url, bytes); !st) {
        discardThisWrite();
        return fail(st.error());
    }
    // The rename is durable; this makes the file's own data durable as well
    // on file systems that do not order the two.
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const Error error = posixError(errno);
        discardThisWrite();
        return fail(error);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        discardThisWrite();
        return fail(posixError(err));
    }
    if (::close(fd) != 0) {
        const Error error = posixError(errno);
        discardThisWrite();
        return fail(error);
    }
    return true;
}

QList<AuthManager::DeletedAccountCleanupMarker> AuthManager::pendingDeletedAccountCleanupMarkers()
{
    auto dir = deletedAccountMarkerDirectory();
    if (!dir) {
        qWarning().noquote() << QStringLiteral("❌ Could not enumerate deleted-account cleanup markers: ")
                + describe(dir.error());
        return {};
    }
    const QByteArray folder = QFile::encodeName(*dir);
    DIR *handle = ::opendir(folder.constData());
    if (!handle)
        return {};

    QHash<QString, DeletedAccountCleanupMarker> byUID;
    QStringList order; // first-seen order of the kept ids
    int examined = 0;
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(handle);
        if (!entry) {
            if (errno != 0)
                qWarning().noquote() << QStringLiteral("❌ Could not inspect cleanup marker at %1: %2")
                                            .arg(QFileInfo(*dir).fileName(), describe(posixError(errno)));
            break;
        }
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue; // hidden entries, "." and ".." are not enumerated
        if (examined == kMaxMarkerEntries)
            break;
        ++examined;
        const qsizetype dot = name.lastIndexOf('.');
        if (dot <= 0 || name.mid(dot + 1) != "json")
            continue;
        const QByteArray path = folder + '/' + name;
        auto marker = readMarker(path);
        if (!marker) {
            qWarning().noquote() << QStringLiteral("❌ Leaving unreadable deleted-account cleanup marker in place: ")
                    + describe(marker.error());
            continue;
        }
        const auto held = byUID.find(marker->uid);
        if (held == byUID.end()) {
            marker->files = {QFile::decodeName(path)};
            order.append(marker->uid);
            byUID.insert(marker->uid, *marker);
        } else {
            // One marker per id, the earliest; it remembers every file, so
            // clearing it leaves none of them behind.
            QStringList files = held->files;
            files.append(QFile::decodeName(path));
            if (held->recordedAt > marker->recordedAt)
                *held = *marker;
            held->files = files;
        }
    }
    ::closedir(handle);

    QList<DeletedAccountCleanupMarker> markers;
    for (const QString &uid : order) {
        if (markers.size() == kMaxMarkerEntries)
            break;
        markers.append(byUID.value(uid));
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const DeletedAccountCleanupMarker &a, const DeletedAccountCleanupMarker &b) {
                         if (a.recordedAt != b.recordedAt)
                             return a.recordedAt < b.recordedAt;
                         return a.uid < b.uid;
                     });
    return markers;
}

bool AuthManager::clearDeletedAccountCleanupMarker(const QString &uid)
{
    auto fail = [](const Error &error) {
        qWarning().noquote() << QStringLiteral("❌ Deleted-account cleanup marker retained for retry: ") + describe(error);
        return false;
    };
    auto url = deletedAccountMarkerURL(uid);
    if (!url)
        return fail(url.error());
    const QByteArray path = QFile::encodeName(*url);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 && errno == ENOENT)
        return true;
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return fail(posixError(errno));
    return true;
}

bool AuthManager::clearDeletedAccountCleanupMarker(const DeletedAccountCleanupMarker &marker)
{
    bool cleared = clearDeletedAccountCleanupMarker(marker.uid);
    auto dir = deletedAccountMarkerDirectory();
    for (const QString &file : marker.files) {
        // Only marker files as the listing found them, inside the marker folder.
        const QFileInfo info(file);
        if (!dir || info.absolutePath() != QFileInfo(*dir).absoluteFilePath() || info.suffix() != QLatin1String("json"))
            continue;
        const QByteArray path = QFile::encodeName(file);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 && errno == ENOENT)
            continue;
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            qWarning().noquote() << QStringLiteral("❌ Deleted-account cleanup marker retained for retry: ")
                    + describe(posixError(errno));
            cleared = false;
        }
    }
    return cleared;
}

namespace {

// When the backend refused a deletion whose marker could not be removed, in
// Unix seconds; markers of that id recorded no later are not deletions.
std::optional<double> refusedDeletionTime(const QString &uid)
{
    const QString key = AuthManager::kRefusedDeletionKeyPrefix + uid;
    if (!UserDefaults::standard().contains(key))
        return std::nullopt;
    return UserDefaults::standard().real(key);
}

void forgetRefusedDeletion(const QString &uid)
{
    const QString key = AuthManager::kRefusedDeletionKeyPrefix + uid;
    if (UserDefaults::standard().contains(key))
        UserDefaults::standard().remove(key);
}

} // namespace

void AuthManager::noteRefusedAccountDeletion(const QString &uid)
{
    const QString trimmed = uid.trimmed();
    if (trimmed.isEmpty())
        return;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (Status st = UserDefaults::standard().set(kRefusedDeletionKeyPrefix + trimmed, now); !st)
        qWarning().noquote() << QStringLiteral("❌ Could not note the refused account deletion: ")
                + describe(st.error());
}

// ---- file removal ----

QCoro::Task<bool> AuthManager::removeDeletedAccountFileArtifacts(QString uid)
{
    const qsizetype bytes = uid.toUtf8().size();
    if (bytes == 0 || bytes > kMaxUIDBytes)
        co_return false;
    const QStringList paths = DeletedAccountFileRemoval::artifactPaths(uid);
    if (paths.isEmpty())
        co_return false;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([paths] { return DeletedAccountFileRemoval::removeAll(paths); });
    const Status st = co_await pendingWork;
    if (!st) {
        qWarning().noquote() << QStringLiteral("❌ Deleted-account file cleanup incomplete; marker retained: ")
                + describe(st.error());
        co_return false;
    }
    co_return true;
}

// ---- wipe ----

QCoro::Task<bool> AuthManager::wipeLocalUserDataForAccountDeletion(QString uid, quint64 transitionGeneration,
                                                                   std::optional<QString> expectedSessionToken,
                                                                   bool preservingBiometricCredential)
{
    auto wipeCheck = [&] {
        return accountTransitionIsCurrent(transitionGeneration)
            && sameToken(VeruRazaraz::shared().currentSessionToken(), expectedSessionToken);
    };
    const std::shared_ptr<AccountDataHooks> stores = accountDataHooks();
    if (!wipeCheck())
        co_return false;
    auto workspaceReset = stores->resetWorkspaceForAccountChange();
    co_await workspaceReset;
    if (!wipeCheck())
        co_return false;

    auto &defaults = UserDefaults::standard();
    defaults.remove(QStringLiteral("quillstone.hiddenSharedDocuments.") + uid);
    // These keys name documents or tabs, not accounts, so every account's go.
    for (const QString &prefix : {QStringLiteral("quillstone.caselibrary.cachedTabID."),
                                  QStringLiteral("flowWorkspace.docTabs."),
                                  QStringLiteral("flowWorkspace.activeDocTab.")}) {
        for (const QString &key : defaults.keys(prefix))
            defaults.remove(key);
    }

    const bool flowCache = co_await LocalCacheManager::shared().wipeLocalData(uid);
    if (!wipeCheck())
        co_return false;

    auto assistantWipe = stores->wipeAssistantData(uid);
    const bool assistant = co_await assistantWipe;
    if (!wipeCheck())
        co_return false;

    auto storeWipe = stores->wipeStoreData(uid);
    const bool storeData = co_await storeWipe;
    if (!wipeCheck())
        co_return false;

    auto libraryWipe = stores->wipeLibrary(uid);
    if (!co_await libraryWipe)
        co_return false;

    stores->disconnectServices(uid);

    auto journalWipe = stores->wipeRealtimeJournals(uid);
    const bool journals = co_await journalWipe;
    if (!wipeCheck())
        co_return false;

    const bool files = co_await removeDeletedAccountFileArtifacts(uid);

    const bool verified = stores->servicesDisconnected() && flowCache && assistant && storeData && journals && files;
    if (!verified) {
        qWarning().noquote() << "❌ Deleted-account scoped cleanup verification failed; marker retained";
        co_return false;
    }
    if (!wipeCheck())
        co_return false;
    clearSharedLocalStateForAccountSwitch(preservingBiometricCredential);
    co_return true;
}

// ---- replay ----

QCoro::Task<AccountActivationOutcome> AuthManager::replayPendingDeletedAccountCleanups()
{
    QList<DeletedAccountCleanupMarker> markers = pendingDeletedAccountCleanupMarkers();
    // A marker of a deletion the backend refused names an account that still
    // exists: it is removed, never replayed, and its session stays.
    markers.removeIf([](const DeletedAccountCleanupMarker &marker) {
        const std::optional<double> refusedAt = refusedDeletionTime(marker.uid);
        if (!refusedAt || marker.recordedAt + double(json::kReferenceDateUnixOffset) > *refusedAt)
            return false;
        qInfo().noquote() << QStringLiteral("↪️ Removing the marker of a refused account deletion without wiping");
        if (clearDeletedAccountCleanupMarker(marker))
            forgetRefusedDeletion(marker.uid);
        return true;
    });
    if (markers.isEmpty())
        co_return AccountActivationOutcome::Activated;
    qWarning().noquote() << QStringLiteral("⚠️ Replaying durable account-deletion intent for %1 account(s)")
                                .arg(markers.size());

    auto &client = VeruRazaraz::shared();
    std::optional<QString> expectedToken = client.currentSessionToken();
    std::optional<QString> currentUID = client.getUserIdFromKeychain();
    const bool ownAccountPending =
        currentUID && std::any_of(markers.begin(), markers.end(),
                                  [&](const DeletedAccountCleanupMarker &m) { return m.uid == *currentUID; });
    if (ownAccountPending) {
        beginAccountTransition();
        flowServiceHooks()->endSessionForAccountChange();
        client.logout();
        currentUID.reset();
        expectedToken.reset();
    } else {
        flowServiceHooks()->endSessionForAccountChange();
    }
    const quint64 generation = beginAccountTransition();

    for (const DeletedAccountCleanupMarker &marker : markers) {
        if (!accountTransitionIsCurrent(generation))
            co_return AccountActivationOutcome::Superseded;
        if (!sameToken(client.currentSessionToken(), expectedToken))
            co_return AccountActivationOutcome::Superseded;
        const bool preserveBiometric = currentUID && *currentUID != marker.uid;
        const bool wiped =
            co_await wipeLocalUserDataForAccountDeletion(marker.uid, generation, expectedToken, preserveBiometric);
        if (!wiped)
            co_return accountTransitionIsCurrent(generation) ? AccountActivationOutcome::Failed
                                                             : AccountActivationOutcome::Superseded;
        auto &defaults = UserDefaults::standard();
        if (defaults.string(kLastActiveUIDKey) == marker.uid)
            defaults.remove(kLastActiveUIDKey);
        forgetRefusedDeletion(marker.uid);
        // A marker that cannot be removed is simply replayed next launch.
        clearDeletedAccountCleanupMarker(marker);
    }
    if (!accountTransitionIsCurrent(generation))
        co_return AccountActivationOutcome::Superseded;
    co_return sameToken(client.currentSessionToken(), expectedToken) ? AccountActivationOutcome::Activated
                                                                     : AccountActivationOutcome::Superseded;
}

// ---- deletion ----

void AuthManager::deleteAccount(DeletionCompletion completion)
{
    // The account the backend deletes is the one whose token the request
    // carries: the Keychain session's. The state's id (an e-mail or a
    // placeholder for a token without one) or the last active id could name
    // another account's data.
    const std::optional<QString> uid = VeruRazaraz::shared().getUserIdFromKeychain();
    const QString account = uid ? uid->trimmed() : QString();
    if (account.isEmpty()) {
        completion(false, QStringLiteral("Could not identify the local account data to remove."));
        return;
    }
    if (!recordDeletedAccountCleanup(account)) {
        completion(false, QStringLiteral("Could not secure local cleanup. No deletion request was sent."));
        return;
    }

    QPointer<AuthManager> self(this);
    using Outcome = VeruRazaraz::AccountDeletionRequestOutcome;
    VeruRazaraz::shared().requestAccountDeletion([self, account, completion](Outcome outcome) {
        // Not bound to `self`: the completion must run even if the
        // AuthManager is gone by then.
        dispatch::toMain([self, account, completion, outcome] {
            switch (outcome.kind) {
            case Outcome::Kind::Rejected:
                if (clearDeletedAccountCleanupMarker(account)) {
                    completion(false, outcome.message);
                } else {
                    // The account still exists: the marker left behind must
                    // not wipe it at the next launch.
                    noteRefusedAccountDeletion(account);
                    completion(false, outcome.message
                                   + QStringLiteral(" The local deletion marker could not be cleared; quit is not recommended."));
                }
                return;
            case Outcome::Kind::Uncertain:
                qWarning().noquote() << "⚠️ Account deletion outcome unknown — durable local cleanup marker retained";
                completion(false, outcome.message
                               + QStringLiteral(" The deletion status is uncertain; local cleanup will resume on next launch."));
                return;
            case Outcome::Kind::DeletedAfterSessionChanged:
                qWarning().noquote() << "⚠️ Deleted account response arrived after session change — cleanup deferred";
                completion(false, QStringLiteral("Account deleted; local cleanup is safely queued for next launch."));
                return;
            case Outcome::Kind::Deleted:
                break;
            }
            const auto markers = pendingDeletedAccountCleanupMarkers();
            const auto marker = std::find_if(markers.begin(), markers.end(),
                                             [&](const DeletedAccountCleanupMarker &m) { return m.uid == account; });
            if (marker == markers.end()) {
                completion(false, QStringLiteral("Account deleted, but its local cleanup marker is missing."));
                return;
            }
            const quint64 generation = beginAccountTransition();
            flowServiceHooks()->endSessionForAccountChange();
            VeruRazaraz::shared().logout();
            if (self) {
                self->setUserProfile(std::nullopt);
                self->setAuthState(AuthState::checking());
            }
            runDeletionWipe(self, *marker, generation, completion);
        });
    });
}

QCoro::Task<void> AuthManager::runDeletionWipe(QPointer<AuthManager> self, DeletedAccountCleanupMarker marker,
                                               quint64 generation, DeletionCompletion completion)
{
    const QString uid = marker.uid;
    auto wipe = wipeLocalUserDataForAccountDeletion(uid, generation, std::nullopt, false);
    const bool wiped = co_await wipe;
    if (wiped) {
        auto &defaults = UserDefaults::standard();
        if (defaults.string(kLastActiveUIDKey) == uid)
            defaults.remove(kLastActiveUIDKey);
        forgetRefusedDeletion(uid);
        clearDeletedAccountCleanupMarker(marker);
    }
    if (accountTransitionIsCurrent(generation) && !VeruRazaraz::shared().currentSessionToken() && self)
        self->setAuthState(AuthState::unauthenticated());
    if (wiped)
        completion(true, std::nullopt);
    else
        completion(false, QStringLiteral("Account deleted, but local cleanup was interrupted and will resume next launch."));
}

} // namespace qs
