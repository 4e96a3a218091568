#include "core/AccountScopedFile.h"
#include "team/TeamFormatStore.h"

#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "team/TeamStoresFiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace qs {

TeamFormatStore &TeamFormatStore::shared()
{
    static TeamFormatStore instance;
    return instance;
}

Result<QString> TeamFormatStore::formatsFile(const QString &uid)
{
    return teamfiles::accountFile(uid, QStringLiteral("team_formats.json"));
}

void TeamFormatStore::load(bool force)
{
    const std::optional<QString> uid = VeruRazaraz::shared().getUserIdFromKeychain();
    if (!uid || uid->isEmpty()) {
        m_formats.clear();
        m_loadedUID.reset();
        emit formatsChanged();
        return;
    }
    if (m_loadedUID != uid) {
        m_formats.clear();
        m_loadedUID = uid;
        m_lastLoaded.reset();
        // The previous account's fetch is fenced off here, so it must not
        // keep this account from fetching.
        ++m_generation;
        m_inFlight = false;
        restoreFromDisk(*uid);
        emit formatsChanged();
    }
    // A load time in the future counts as recent.
    if (!force && m_lastLoaded && m_lastLoaded->secsTo(now()) < kFreshSeconds)
        return;
    if (m_inFlight)
        return;
    m_inFlight = true;
    m_isLoading = m_formats.isEmpty();
    const qint64 generation = ++m_generation;
    const QString requestedUID = *uid;
    emit loadingChanged();

    QPointer<TeamFormatStore> self(this);
    VeruRazaraz::shared().listTeamFormats(
        [self, generation, requestedUID](std::optional<QList<TeamFlowFormat>> list, std::optional<QString> message) {
            dispatch::toMain(self.data(), [self, generation, requestedUID, list = std::move(list),
                                           message = std::move(message)] {
                if (self)
                    self->applyReply(generation, requestedUID, list, message);
            });
        });
}

void TeamFormatStore::applyReply(qint64 generation, const QString &uid, std::optional<QList<TeamFlowFormat>> list,
                                 std::optional<QString> message)
{
    // A reply for an older request or another account is dropped whole.
    if (generation != m_generation)
        return;
    if (VeruRazaraz::shared().getUserIdFromKeychain() != uid)
        return;
    m_inFlight = false;
    m_isLoading = false;
    if (list) {
        m_isStale = false;
        m_lastLoaded = now();
        m_formats = list->mid(0, kMaxFormats);
        persist(uid);
        emit formatsChanged();
    } else {
        // The list and the time of the last successful load stay as they were.
        Q_UNUSED(message);
        m_isStale = true;
    }
    emit loadingChanged();
}

void TeamFormatStore::upsertLocally(const TeamFlowFormat &format)
{
    const auto found = std::find_if(m_formats.begin(), m_formats.end(),
                                    [&](const TeamFlowFormat &f) { return f.id == format.id; });
    if (found != m_formats.end()) {
        *found = format;
    } else {
        m_formats.prepend(format);
        if (m_formats.size() > kMaxFormats)
            m_formats.resize(kMaxFormats);
    }
    if (m_loadedUID)
        persist(*m_loadedUID);
    emit formatsChanged();
}

void TeamFormatStore::clear()
{
    m_formats.clear();
    m_lastLoaded.reset();
    m_loadedUID.reset();
    m_isStale = false;
    ++m_generation;
    // The fenced fetch will never be applied, so it no longer blocks a load.
    m_inFlight = false;
    m_isLoading = false;
    emit formatsChanged();
    emit loadingChanged();
}

void TeamFormatStore::restoreFromDisk(const QString &uid)
{
    const Result<QString> path = formatsFile(uid);
    if (!path)
        return;
    const Result<QByteArray> bytes = files::readBounded(*path, kMaxFileBytes);
    if (!bytes)
        return;
    const Result<boost::json::object> snapshot = json::parseObject(*bytes);
    if (!snapshot)
        return;
    const boost::json::value *owner = snapshot->if_contains("ownerUID");
    const boost::json::value *formats = snapshot->if_contains("formats");
    if (!owner || !owner->is_string() || !formats)
        return;
    Result<QList<TeamFlowFormat>> list = decodeTeamFlowFormats(*formats);
    if (!list || json::toQString(owner->get_string()) != uid)
        return;
    m_formats = list->mid(0, kMaxFormats);
    m_isStale = true;
}

void TeamFormatStore::persist(const QString &uid)
{
    const Result<QString> path = formatsFile(uid);
    if (!path)
        return;
    if (!QDir().mkpath(QFileInfo(*path).absolutePath())) {
        qWarning().noquote() << "⚠️ Could not cache team formats: the account folder could not be created";
        return;
    }
    boost::json::array list;
    for (const TeamFlowFormat &f : m_formats.mid(0, kMaxFormats))
        list.emplace_back(f.toJson());
    boost::json::object snapshot;
    snapshot["ownerUID"] = json::toJson(uid);
    snapshot["formats"] = std::move(list);
    const QByteArray data = json::writeCompact(snapshot);
    if (data.size() > kMaxFileBytes)
        return;
    const Status written = files::writeAtomically(*path, data);
    if (!written)
        qWarning().noquote() << "⚠️ Could not cache team formats: " + written.error().description;
}

QCoro::Task<bool> TeamFormatStore::deleteData(QString uid)
{
    // Ids are compared as the folder rule sees them: " alice" and "alice"
    // are one account and one file.
    const auto isLoaded = [this, &uid] {
        return !m_loadedUID
            || LocalCacheManager::normalizedAccountID(*m_loadedUID) == LocalCacheManager::normalizedAccountID(uid);
    };
    // The list and its running fetch go before the file does, so neither an
    // edit nor a late reply can write the file back.
    if (isLoaded())
        clear();
    auto file = formatsFile(uid);
    bool removed = true;
    if (file)
        removed = co_await removeAccountFileInBackground(*file);
    else
        removed = !LocalCacheManager::accountFolderName(uid).ok();
    if (!removed)
        co_return false;
    if (isLoaded())
        clear();
    co_return true;
}

} // namespace qs
