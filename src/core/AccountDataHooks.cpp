#include "core/AccountDataHooks.h"

#include <mutex>

namespace qs {

namespace {

std::mutex &hooksLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AccountDataHooks> &installedHooks()
{
    static std::shared_ptr<AccountDataHooks> hooks = std::make_shared<AccountDataHooks>();
    return hooks;
}

} // namespace

AccountDataHooks::~AccountDataHooks() = default;

QCoro::Task<bool> AccountDataHooks::captureSpeechDraft(QUuid flowID)
{
    Q_UNUSED(flowID);
    co_return false;
}

QCoro::Task<void> AccountDataHooks::resetWorkspaceForAccountChange()
{
    co_return;
}

QCoro::Task<Status> AccountDataHooks::activateMirror(QString uid)
{
    Q_UNUSED(uid);
    co_return Status();
}

QCoro::Task<bool> AccountDataHooks::activateLibrary(QString uid, std::optional<QString> previousUID)
{
    Q_UNUSED(uid);
    Q_UNUSED(previousUID);
    co_return true;
}

QCoro::Task<void> AccountDataHooks::deactivateMirrorIfSignedOut()
{
    co_return;
}

QCoro::Task<void> AccountDataHooks::resetAfterSignOut()
{
    co_return;
}

QCoro::Task<bool> AccountDataHooks::wipeAssistantData(QString uid)
{
    Q_UNUSED(uid);
    co_return true;
}

QCoro::Task<bool> AccountDataHooks::wipeStoreData(QString uid)
{
    Q_UNUSED(uid);
    co_return true;
}

QCoro::Task<bool> AccountDataHooks::wipeLibrary(QString uid)
{
    Q_UNUSED(uid);
    co_return true;
}

QCoro::Task<bool> AccountDataHooks::wipeRealtimeJournals(QString uid)
{
    Q_UNUSED(uid);
    co_return true;
}

std::shared_ptr<AccountDataHooks> accountDataHooks()
{
    std::lock_guard guard(hooksLock());
    return installedHooks();
}

void setAccountDataHooks(std::shared_ptr<AccountDataHooks> hooks)
{
    std::lock_guard guard(hooksLock());
    installedHooks() = hooks ? std::move(hooks) : std::make_shared<AccountDataHooks>();
}

} // namespace qs
