#pragma once

#include "core/SavedFlow.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

// The open flow workspace registers hooks here so that an account switch or a
// sign-out can make the open flow durable without knowing the workspace.
// Main thread only.
class ActiveFlowSessionCoordinator {
public:
    static ActiveFlowSessionCoordinator &shared();

    using CaptureHook = std::function<std::optional<SavedFlow>()>;

    // Set while a flow is open; yields the open flow as it stands.
    CaptureHook capture;
    // Whether the open flow has edits that change its structure.
    std::function<bool()> hasStructuralEdits;

    struct SoloCapture {
        SavedFlow flow;
        bool structuralEdit = false;
    };

    // The open flow when its id is `id`.
    std::optional<SavedFlow> captureVisibleFlow(const QUuid &id) const;
    // The open flow with its structural-edit flag, unless it is collaborative.
    std::optional<SoloCapture> captureSoloFlow() const;
};

} // namespace qs
