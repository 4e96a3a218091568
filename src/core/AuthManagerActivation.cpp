#include "core/AuthManager.h"

#include "account/BiometricCredentialStore.h"
#include "ai/EvidenceCardHistoryStore.h"
#include "ai/EvidenceCardJobCenter.h"
#include "ai/QuillstoneAIChatStore.h"
#include "app/ThemeStore.h"
#include "core/CollaborationSessionAccess.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "dashboard/PersonalCalendarStore.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "formats/CustomTemplateStore.h"
#include "library/CaseLibraryStore.h"
#include "library/CaseLibraryWorkspace.h"
#include "library/CloudDocAccount.h"
#include "library/PrepIndex.h"
#include "messages/MessagesStore.h"
#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"
#include "research/OpenCaselistAccount.h"
#include "research/OpenCaselistPageModel.h"
#include "research/RoundScheduleModel.h"
#include "research/TabroomAccount.h"
#include "research/TabroomOpponentScout.h"
#include "research/TabroomPageModel.h"
#include "research/VizizoVoraPageModel.h"
#include "research/VizizoVoraScout.h"
#include "research/VizizoVoraV2Client.h"
#include "richtext/PasteOptionsTextEditor.h"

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

    // Capture the outgoing account's open work, unless it is the same account.
    if (!previousUID || *previousUID != uid) {
        PasteOptionsTextEditor::flushPendingEditors();
        FlowGridFlushCoordinator::shared().flushNow();

        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        const std::optional<SavedFlow> openFlow = coordinator.capture ? coordinator.capture() : std::nullopt;
        if (openFlow) {
            const SpeechDraftCaptureOutcome draft =
                co_await SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(openFlow->id);
            if (draft == SpeechDraftCaptureOutcome::Captured && isCollaborative(*openFlow)) {
                if (auto visible = coordinator.captureVisibleFlow(openFlow->id))
                    sharedCollaborationManager().queueLocalFlowUpdate(*visible, true);
            }
        }

        if (auto solo = coordinator.captureSoloFlow()) {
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

        sharedCollaborationManager().endSessionForAccountChange();
        co_await CaseLibraryWorkspace::shared().resetForAccountChange();
        if (!transitionCheck(transitionGeneration, uid))
            co_return false;
    }

    // The cache fences its own activations; no check follows this await.
    if (!co_await LocalCacheManager::shared().activateUser(uid, previousUID))
        co_return false;

    const Result<VizizoVoraV2Client::Scope> mirror = co_await VizizoVoraV2Client::shared().activate(uid);
    if (!transitionCheck(transitionGeneration, uid))
        co_return false;
    if (!mirror) {
        qWarning().noquote() << "⚠️ Vizizo Vora local mirror could not activate:" << mirror.error().description;
        if (!transitionCheck(transitionGeneration, uid))
            co_return false;
    }

    QuillstoneAIChatStore::shared().activateUser(uid, previousUID);
    EvidenceCardHistoryStore::shared().activateUser(uid);
    CustomTemplateStore::shared().activateUser(uid, previousUID);
    PersonalCalendarStore::shared().switchAccount(uid, previousUID);
    MessagesStore::shared().switchAccount(uid);

    // The library store fences its own activations.
    const bool library = co_await CaseLibraryStore::shared().activateUser(uid, previousUID);
    if (library) {
        FlowTempFolderStore::shared().activateUser(uid);
        CloudDocAccount::google().activateUser(uid, previousUID);
        CloudDocAccount::microsoft().activateUser(uid, previousUID);
        TabroomAccount::shared().activateUser(uid, previousUID);
        OpenCaselistAccount::shared().activateUser(uid, previousUID);
        ThemeStore::shared().activateUser(uid, previousUID);
    }
    co_return library;
}

void AuthManager::clearSharedLocalStateForAccountSwitch(bool preservingBiometricCredential)
{
    EvidenceCardJobCenter::shared().resetForAccountChange();
    // Only the general GET cache; the team cache is keyed per user already.
    VeruRazaraz::shared().clearAllCache();
    if (!preservingBiometricCredential)
        BiometricCredentialStore::clear();
    TabroomPageModel::shared().resetForAccountChange();
    TabroomOpponentScout::shared().resetForAccountChange();
    RoundScheduleModel::shared().resetForAccountChange();
    VizizoVoraScout::writeIndex(VizizoVoraScout::pruneIndex(VizizoVoraScout::readIndex()));
    VizizoVoraPageModel::shared().resetForAccountChange();
    OpenCaselistPageModel::shared().resetForAccountChange();

    dispatch::toMain([] {
        auto &index = PrepIndex::shared();
        index.executor().async([&index] {
            if (index.refreshTask)
                index.refreshTask->cancel();
            index.refreshTask.reset();
            index.discardIndexState();
        });
    });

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
