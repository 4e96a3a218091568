#include "app/ApplicationHooks.h"

#include "account/BiometricCredentialStore.h"
#include "ai/EvidenceCardHistoryStore.h"
#include "ai/EvidenceCardJobCenter.h"
#include "ai/QuillstoneAIChatStore.h"
#include "app/FlowCloudBridge.h"
#include "app/ThemeStore.h"
#include "core/AccountDataHooks.h"
#include "core/FlowServiceHooks.h"
#include "core/RemoteImageSource.h"
#include "dashboard/PersonalCalendarStore.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCloudPreferenceStore.h"
#include "flow/FlowDocPaneModel.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "formats/CustomTemplateStore.h"
#include "library/CaseLibraryStore.h"
#include "library/CaseLibraryWorkspace.h"
#include "library/CloudDocAccount.h"
#include "library/PrepIndex.h"
#include "messages/MessagesMediaCache.h"
#include "messages/MessagesStore.h"
#include "nearby/NearbyChatHistoryStore.h"
#include "platform/Dispatch.h"
#include "research/OpenCaselistAccount.h"
#include "research/OpenCaselistPageModel.h"
#include "research/RoundScheduleModel.h"
#include "research/TabroomAccount.h"
#include "research/TabroomCredentialStore.h"
#include "research/TabroomOpponentScout.h"
#include "research/TabroomPageModel.h"
#include "research/VizizoVoraPageModel.h"
#include "research/VizizoVoraScout.h"
#include "research/VizizoVoraV2Client.h"
#include "richtext/PasteOptionsTextEditor.h"
#include "team/TeamFormatStore.h"
#include "team/TeamHubStore.h"

#include <QLoggingCategory>

namespace qs {

namespace {

// Every per-account store of the application, in the order each step of
// an account change visits them.
class ApplicationAccountDataHooks final : public AccountDataHooks {
public:
    void flushPendingEdits() override
    {
        PasteOptionsTextEditor::flushPendingEditors();
        FlowGridFlushCoordinator::shared().flushNow();
    }

    std::optional<SavedFlow> openFlow() override
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        return coordinator.capture ? coordinator.capture() : std::nullopt;
    }

    QCoro::Task<bool> captureSpeechDraft(QUuid flowID) override
    {
        auto capture = SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(flowID);
        const SpeechDraftCaptureOutcome outcome = co_await capture;
        co_return outcome == SpeechDraftCaptureOutcome::Captured;
    }

    std::optional<SavedFlow> visibleFlow(const QUuid &flowID) override
    {
        return ActiveFlowSessionCoordinator::shared().captureVisibleFlow(flowID);
    }

    std::optional<SoloFlow> soloFlow() override
    {
        auto solo = ActiveFlowSessionCoordinator::shared().captureSoloFlow();
        if (!solo)
            return std::nullopt;
        return SoloFlow{std::move(solo->flow), solo->structuralEdit};
    }

    QCoro::Task<void> resetWorkspaceForAccountChange() override
    {
        auto reset = CaseLibraryWorkspace::shared().resetForAccountChange();
        co_await reset;
    }

    void resetSharedStateForAccountSwitch(bool preservingBiometricCredential) override
    {
        EvidenceCardJobCenter::shared().resetForAccountChange();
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
    }

    QCoro::Task<Status> activateMirror(QString uid) override
    {
        auto activation = VizizoVoraV2Client::shared().activate(uid);
        const Result<VizizoVoraV2Client::Scope> scope = co_await activation;
        if (!scope)
            co_return scope.error();
        co_return Status();
    }

    void activateStores(const QString &uid, const std::optional<QString> &previousUID) override
    {
        QuillstoneAIChatStore::shared().activateUser(uid, previousUID);
        EvidenceCardHistoryStore::shared().activateUser(uid);
        CustomTemplateStore::shared().activateUser(uid, previousUID);
        PersonalCalendarStore::shared().switchAccount(uid, previousUID);
        MessagesStore::shared().switchAccount(uid);
    }

    QCoro::Task<bool> activateLibrary(QString uid, std::optional<QString> previousUID) override
    {
        auto activation = CaseLibraryStore::shared().activateUser(uid, previousUID);
        co_return co_await activation;
    }

    void activateLibraryDependents(const QString &uid, const std::optional<QString> &previousUID) override
    {
        FlowTempFolderStore::shared().activateUser(uid);
        CloudDocAccount::google().activateUser(uid, previousUID);
        CloudDocAccount::microsoft().activateUser(uid, previousUID);
        TabroomAccount::shared().activateUser(uid, previousUID);
        OpenCaselistAccount::shared().activateUser(uid, previousUID);
        ThemeStore::shared().activateUser(uid, previousUID);
    }

    QCoro::Task<void> deactivateMirrorIfSignedOut() override
    {
        auto deactivation = VizizoVoraV2Client::shared().deactivateIfSessionIsAbsent();
        co_await deactivation;
    }

    QCoro::Task<void> resetAfterSignOut() override
    {
        EvidenceCardJobCenter::shared().resetForAccountChange();
        EvidenceCardHistoryStore::shared().activateUser(std::nullopt);
        FlowTempFolderStore::shared().deactivate();
        auto reset = CaseLibraryWorkspace::shared().resetForAccountChange();
        co_await reset;
    }

    QCoro::Task<bool> wipeAssistantData(QString uid) override
    {
        // Every wipe runs even when one before it failed.
        const bool aiChats = co_await QuillstoneAIChatStore::shared().wipeLocalData(uid);
        const bool cardHistory = co_await EvidenceCardHistoryStore::shared().wipeLocalData(uid);
        co_return aiChats && cardHistory;
    }

    QCoro::Task<bool> wipeStoreData(QString uid) override
    {
        const bool templates = co_await CustomTemplateStore::shared().wipeLocalData(uid);
        const bool calendar = co_await PersonalCalendarStore::shared().deleteData(uid);
        const bool messages = co_await MessagesStore::shared().deleteData(uid);
        const bool teamHub = co_await TeamHubStore::shared().deleteData(uid);
        const bool teamFormats = co_await TeamFormatStore::shared().deleteData(uid);
        const bool nearbyChat = co_await NearbyChatHistoryStore::shared().deleteData(uid);
        const bool tempFolders = co_await FlowTempFolderStore::shared().wipeLocalData(uid);
        co_return templates && calendar && messages && teamHub && teamFormats && nearbyChat && tempFolders;
    }

    QCoro::Task<bool> wipeLibrary(QString uid) override
    {
        auto &library = CaseLibraryStore::shared();
        if (!co_await library.activateUser(uid, uid))
            co_return false;
        if (!co_await library.wipeLocalData(uid))
            co_return false;
        co_return co_await library.activateUser(uid, uid);
    }

    void disconnectServices(const QString &uid) override
    {
        for (CloudDocAccount *account : {&CloudDocAccount::google(), &CloudDocAccount::microsoft()}) {
            account->activateUser(uid, uid);
            account->signOut();
            account->activateUser(uid, uid);
        }
        auto &tabroom = TabroomAccount::shared();
        tabroom.activateUser(uid, uid);
        const std::optional<QString> tabroomUser = tabroom.activeUserID();
        tabroom.signOut();
        TabroomCredentialStore::deleteData(TabroomCredentialStore::account(tabroomUser));
        qInfo().noquote() << "✅ Tabroom: remembered login cleared";
        TabroomOpponentScout::shared().wipeLocalData(uid);
        VizizoVoraScout::removeCache(uid);
        OpenCaselistAccount::shared().activateUser(uid, uid);
        OpenCaselistAccount::shared().signOut();
        ThemeStore::shared().wipeLocalData(uid);
        FlowCloudPreferenceStore::wipeLocalData(uid);
        FlowDocPaneSettings::wipeLocalData(uid);
    }

    QCoro::Task<bool> wipeRealtimeJournals(QString uid) override
    {
        auto wipe = FlowCollaborationManager::wipeRealtimeJournals(uid);
        co_return co_await wipe;
    }

    bool servicesDisconnected() override
    {
        const auto &tabroom = TabroomAccount::shared();
        return !CloudDocAccount::google().isConnected() && !CloudDocAccount::microsoft().isConnected()
            && !tabroom.isConnected() && !OpenCaselistAccount::shared().isConnected()
            && !TabroomCredentialStore::load(tabroom.activeUserID()).has_value();
    }

    void applyAccountPreferences(const std::optional<QString> &accentID,
                                 const std::optional<QString> &startupTab) override
    {
        ThemeStore::shared().applyAccountPreferences(accentID, startupTab);
    }
};

} // namespace

void installApplicationHooks()
{
    setAccountDataHooks(std::make_shared<ApplicationAccountDataHooks>());
    setFlowServiceHooks(makeFlowServiceHooks());
    RemoteImageSource::install([](QUrl url) { return MessagesMediaCache::shared().avatar(url); },
                               [](const QString &key) { return MessagesMediaCache::shared().cached(key); });
    installFlowCloudBridge();
}

} // namespace qs
