#pragma once

#include "core/SavedFlow.h"
#include "flow/NearbyFlowDocument.h"
#include "flow/NearbyFlowSessionManager.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace qs {

// What quitting needs to finish a nearby flow session without losing work.
struct NearbyApplicationTerminationPlan {
    struct HostSnapshot {
        SavedFlow flow;
        bool structuralEdit = false;
        NearbyFlowDocument document;
    };
    struct GuestSnapshot {
        // The guest's own flow from before joining: that, not the host's
        // content on screen, is what is saved for the guest.
        SavedFlow originalFlow;
        bool structuralEdit = false;
    };

    QUuid ownerToken;
    QUuid localFlowID;
    NearbyFlowRole role = NearbyFlowRole::Host;
    std::optional<HostSnapshot> hostSnapshot;
    std::optional<GuestSnapshot> guestSnapshot;
};

// The open flow editor registers its capture functions here so that code
// that does not own it (quit, account switch, sign-out) can make the open
// flow durable. Holds no flow data; an empty capture means nothing to save.
// Main thread only.
class ActiveFlowSessionCoordinator {
public:
    static ActiveFlowSessionCoordinator &shared();

    using CaptureHook = std::function<std::optional<SavedFlow>()>;
    using NearbyCaptureHook = std::function<std::optional<NearbyApplicationTerminationPlan>()>;

    static constexpr int kMaxNearbyCaptures = 64;
    static constexpr int kMaxDetachedPlans = 16;

    // The last editor to register owns these three; an unregister with an
    // older token leaves a newer editor in place.
    std::optional<QUuid> token;
    CaptureHook capture;
    std::function<bool()> hasStructuralEdits;

    struct SoloCapture {
        SavedFlow flow;
        bool structuralEdit = false;
    };

    void registerSession(const QUuid &token, CaptureHook capture, std::function<bool()> hasStructuralEdits,
                         NearbyCaptureHook captureNearbyTermination);
    void unregisterSession(const QUuid &token);
    bool hasActiveSession() const { return token.has_value(); }

    // The open flow when its id is `id`.
    std::optional<SavedFlow> captureVisibleFlow(const QUuid &id) const;
    // The open flow with its structural-edit flag, unless it is collaborative.
    std::optional<SoloCapture> captureSoloFlow() const;
    std::optional<SavedFlow> captureCollaborativeFlow() const;
    std::optional<SavedFlow> captureAnyFlow() const;
    std::optional<NearbyApplicationTerminationPlan> captureNearbyTerminationPlan();

    int nearbyCaptureCount() const { return int(m_nearbyCaptures.size()); }
    int detachedPlanCount() const { return int(m_detachedPlans.size()); }
    bool hasNearbyCapture(const QUuid &token) const;

    // Tests: forget every registration.
    void resetForTesting();

private:
    // Insertion order is kept so captures visit editors in the order they came.
    QList<std::pair<QUuid, NearbyCaptureHook>> m_nearbyCaptures;
    QList<std::pair<QUuid, NearbyApplicationTerminationPlan>> m_detachedPlans;
};

} // namespace qs
