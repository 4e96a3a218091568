#pragma once

namespace qs {

enum class SpeechDraftCaptureOutcome {
    NoChanges,
    Captured,
    Failed,
};

} // namespace qs
