#include "core/AuthManager.h"

#include "core/AccountDataHooks.h"
#include "core/FlowServiceHooks.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QLoggingCategory>

#include <dirent.h>
#include <sys/stat.h>

namespace qs {

namespace {
constexpr int kMaxRecordingEntries = 10000;
}

bool AuthManager::transitionCheck(quint64 generation, const QString &uid)
{
    return accountTransitionIsCurrent(generation) && activeSessionBelongs(uid);
}

QCoro::Task<AccountActivationOutcome> AuthManager::activateAccountForSession(QString uid)
{
    if (!activeSessionBelongs(uid))
        co_return AccountActivationOutcome::Superseded;
    const quint64 generation = beginAccountTransition();
    const std::optional<QString> previousUID = UserDefaults::standard().string(kLastActiveUIDKey);

    const bool switched = co_await activateLocalUserData(uid, previousUID, generation);

    // Checked before the result, so a stale activation never reports Failed.
    if (!accountTransitionIsCurrent(generation) || !activeSessionBelongs(uid))
        co_return AccountActivationOutcome::Superseded;
    if (!switched)
        co_return AccountActivationOutcome::Failed;
    if (previousUID && *previousUID != uid)
        clearSharedLocalStateForAccountSwitch(false);
    UserDefaults::standard().set(kLastActiveUIDKey, uid);
    co_return AccountActivationOutcome::Activated;
}

QCoro::Task<bool> AuthManager::activateLocalUserData(QString uid, std::optional<QString> previousUID,
                                                     quint64 transitionGeneration)
{
    if (!transitionCheck(transitionGeneration, uid))
        co_return false;

    const std::shared_ptr<AccountDataHooks> stores = accountDataHooks();
    const std::shared_ptr<FlowServiceHooks> collaboration = flowServiceHooks();

    // Capture the outgoing account's open work, unless it is the same account.
    if (!previousUID || *previousUID != uid) {
        stores->flushPendingEdits();

        const std::optional<SavedFlow> openFlow = stores->openFlow();
        if (openFlow) {
            auto draftCapture = stores->captureSpeechDraft(openFlow->id);
            const bool draftCaptured = co_await draftCapture;
            if (draftCaptured && isCollaborative(*openFlow)) {
                if (auto visible = stores->visibleFlow(openFlow->id))
                    collaboration->queueLocalFlowUpdate(*visible, true);
            }
        }

        if (auto solo = stores->soloFlow()) {
            // Only into the outgoing account's cache: if a half-finished
            // switch left the cache on another account, the save is refused
            // and the switch stops rather than filing this flow there.
            auto save = LocalCacheManager::shared().saveFlowLocallyWithTicket(solo->flow, previousUID,
                                                                              solo->structuralEdit);
            const std::optional<FlowCacheTicket> ticket = co_await save;
            if (!ticket) {
                // Nothing has been torn down yet: the previous account stays whole.
                qWarning().noquote() << "⛔ Account switch paused because the outgoing Ziri could not be made durable";
                co_return false;
            }
        }

        collaboration->endSessionForAccountChange();
        auto workspaceReset = stores->resetWorkspaceForAccountChange();
        co_await workspaceReset;
        if (!transitionCheck(transitionGeneration, uid))
            co_return false;
    }

    // The cache fences its own activations; no check follows this await.
    if (!co_await LocalCacheManager::shared().activateUser(uid, previousUID))
        co_return false;

    auto mirrorActivation = stores->activateMirror(uid);
    const Status mirror = co_await mirrorActivation;
    if (!transitionCheck(transitionGeneration, uid))
        co_return false;
    if (!mirror) {
        qWarning().noquote() << "⚠️ Vizizo Vora local mirror could not activate:" << mirror.error().description;
        if (!transitionCheck(transitionGeneration, uid))
            co_return false;
    }

    stores->activateStores(uid, previousUID);

    // The library store fences its own activations; the stores after it
    // follow only an activated library.
    auto libraryActivation = stores->activateLibrary(uid, previousUID);
    const bool library = co_await libraryActivation;
    if (library)
        stores->activateLibraryDependents(uid, previousUID);
    co_return library;
}

void AuthManager::clearSharedLocalStateForAccountSwitch(bool preservingBiometricCredential)
{
    // Only the general GET cache; the team cache is keyed per user already.
    VeruRazaraz::shared().clearAllCache();
    accountDataHooks()->resetSharedStateForAccountSwitch(preservingBiometricCredential);

    auto &defaults = UserDefaults::standard();
    defaults.remove(QStringLiteral("userName"));
    defaults.remove(QStringLiteral("userDisplayName"));

    dispatch::background([] {
        const QString recordings = recordingsDirectory();
        if (!recordings.isEmpty())
            removeTopLevelRecordings(recordings);
    });
}

QString AuthManager::recordingsDirectory()
{
    const QString root = files::supportRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Recordings");
}

int AuthManager::removeTopLevelRecordings(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    int examined = 0;
    int removed = 0;
    while (examined < kMaxRecordingEntries) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue; // hidden entries are not enumerated
        ++examined;
        const qsizetype dot = name.lastIndexOf('.');
        if (!name.startsWith("recording_") || dot < 0 || name.mid(dot + 1) != "m4a")
            continue;
        const QByteArray full = path + '/' + name;
        struct stat info;
        if (::lstat(full.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlink(full.constData()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace qs
