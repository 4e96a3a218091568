#include "core/FlowServiceHooks.h"

#include <mutex>

namespace qs {

namespace {

std::mutex &hooksLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<FlowServiceHooks> &installedHooks()
{
    static std::shared_ptr<FlowServiceHooks> hooks = std::make_shared<FlowServiceHooks>();
    return hooks;
}

} // namespace

FlowServiceHooks::~FlowServiceHooks() = default;

QString FlowServiceHooks::clientId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}

std::shared_ptr<FlowServiceHooks> flowServiceHooks()
{
    std::lock_guard guard(hooksLock());
    return installedHooks();
}

void setFlowServiceHooks(std::shared_ptr<FlowServiceHooks> hooks)
{
    std::lock_guard guard(hooksLock());
    installedHooks() = hooks ? std::move(hooks) : std::make_shared<FlowServiceHooks>();
}

} // namespace qs
