#include "flow/ActiveFlowSessionCoordinator.h"

#include <algorithm>

namespace qs {

namespace {

template<typename List>
auto findToken(List &list, const QUuid &token)
{
    return std::find_if(list.begin(), list.end(), [&](const auto &entry) { return entry.first == token; });
}

bool ownedBySession(const NearbyApplicationTerminationPlan &plan)
{
    return NearbyFlowSessionManager::shared().isOwned(plan.ownerToken, plan.localFlowID);
}

} // namespace

ActiveFlowSessionCoordinator &ActiveFlowSessionCoordinator::shared()
{
    static ActiveFlowSessionCoordinator instance;
    return instance;
}

void ActiveFlowSessionCoordinator::registerSession(const QUuid &newToken, CaptureHook newCapture,
                                                   std::function<bool()> newHasStructuralEdits,
                                                   NearbyCaptureHook captureNearbyTermination)
{
    token = newToken;
    capture = std::move(newCapture);
    hasStructuralEdits = std::move(newHasStructuralEdits);

    auto existing = findToken(m_nearbyCaptures, newToken);
    if (existing != m_nearbyCaptures.end()) {
        existing->second = std::move(captureNearbyTermination);
    } else if (m_nearbyCaptures.size() < kMaxNearbyCaptures) {
        m_nearbyCaptures.append({newToken, std::move(captureNearbyTermination)});
    } else {
        return; // table full: the editor still owns the flow captures above
    }
    auto detached = findToken(m_detachedPlans, newToken);
    if (detached != m_detachedPlans.end())
        m_detachedPlans.erase(detached);
}

void ActiveFlowSessionCoordinator::unregisterSession(const QUuid &oldToken)
{
    auto entry = findToken(m_nearbyCaptures, oldToken);
    if (entry != m_nearbyCaptures.end()) {
        // A nearby session still finishing outlives its editor: keep its plan
        // so a quit in the meantime can still hand over the final document.
        const NearbyCaptureHook hook = entry->second;
        auto plan = hook ? hook() : std::nullopt;
        if (plan && ownedBySession(*plan) && NearbyFlowSessionManager::shared().isFinishing()) {
            auto detached = findToken(m_detachedPlans, oldToken);
            if (detached != m_detachedPlans.end())
                detached->second = *plan;
            else if (m_detachedPlans.size() < kMaxDetachedPlans)
                m_detachedPlans.append({oldToken, *plan});
        }
        entry = findToken(m_nearbyCaptures, oldToken); // the hook may have changed the table
        if (entry != m_nearbyCaptures.end())
            m_nearbyCaptures.erase(entry);
    }
    if (token && *token == oldToken) {
        token.reset();
        capture = nullptr;
        hasStructuralEdits = nullptr;
    }
}

bool ActiveFlowSessionCoordinator::hasNearbyCapture(const QUuid &nearbyToken) const
{
    return std::any_of(m_nearbyCaptures.cbegin(), m_nearbyCaptures.cend(),
                       [&](const auto &entry) { return entry.first == nearbyToken; });
}

std::optional<SavedFlow> ActiveFlowSessionCoordinator::captureVisibleFlow(const QUuid &id) const
{
    auto flow = captureAnyFlow();
    if (!flow || flow->id != id)
        return std::nullopt;
    return flow;
}

std::optional<ActiveFlowSessionCoordinator::SoloCapture> ActiveFlowSessionCoordinator::captureSoloFlow() const
{
    auto flow = captureAnyFlow();
    if (!flow || isCollaborative(*flow))
        return std::nullopt;
    return SoloCapture{*flow, hasStructuralEdits ? hasStructuralEdits() : false};
}

std::optional<SavedFlow> ActiveFlowSessionCoordinator::captureCollaborativeFlow() const
{
    auto flow = captureAnyFlow();
    if (!flow || !isCollaborative(*flow))
        return std::nullopt;
    return flow;
}

std::optional<SavedFlow> ActiveFlowSessionCoordinator::captureAnyFlow() const
{
    if (!capture)
        return std::nullopt;
    return capture();
}

std::optional<NearbyApplicationTerminationPlan> ActiveFlowSessionCoordinator::captureNearbyTerminationPlan()
{
    const auto captures = m_nearbyCaptures; // a hook may re-enter the coordinator
    for (const auto &entry : captures) {
        if (!entry.second)
            continue;
        auto plan = entry.second();
        if (plan && ownedBySession(*plan))
            return plan;
    }
    m_detachedPlans.erase(std::remove_if(m_detachedPlans.begin(), m_detachedPlans.end(),
                                         [](const auto &entry) { return !ownedBySession(entry.second); }),
                          m_detachedPlans.end());
    if (!m_detachedPlans.isEmpty())
        return m_detachedPlans.first().second;
    return std::nullopt;
}

void ActiveFlowSessionCoordinator::resetForTesting()
{
    token.reset();
    capture = nullptr;
    hasStructuralEdits = nullptr;
    m_nearbyCaptures.clear();
    m_detachedPlans.clear();
}

} // namespace qs
