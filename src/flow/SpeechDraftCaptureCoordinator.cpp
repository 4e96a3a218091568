#include "flow/SpeechDraftCaptureCoordinator.h"

#include <algorithm>

namespace qs {

SpeechDraftCaptureCoordinator &SpeechDraftCaptureCoordinator::shared()
{
    static SpeechDraftCaptureCoordinator instance;
    return instance;
}

void SpeechDraftCaptureCoordinator::registerEditor(const QUuid &token, const QUuid &flowID,
                                                   std::function<std::optional<QDateTime>()> lastEdit,
                                                   std::function<bool()> hasUnflushedChanges,
                                                   CaptureAction captureLocally)
{
    Entry entry{flowID, std::move(lastEdit), std::move(hasUnflushedChanges), std::move(captureLocally)};
    for (auto &existing : m_entries) {
        if (existing.first == token) {
            existing.second = std::move(entry);
            return;
        }
    }
    m_entries.append({token, std::move(entry)});
}

void SpeechDraftCaptureCoordinator::registerEditor(const QUuid &flowID, CaptureAction action)
{
    registerEditor(flowID, flowID, nullptr, nullptr, std::move(action));
}

void SpeechDraftCaptureCoordinator::unregisterEditor(const QUuid &token)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const auto &entry) { return entry.first == token; }),
                    m_entries.end());
}

bool SpeechDraftCaptureCoordinator::hasUnflushedDraft(const QUuid &flowID) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const auto &entry) {
        return entry.second.flowID == flowID && entry.second.hasUnflushedChanges
            && entry.second.hasUnflushedChanges();
    });
}

QCoro::Task<SpeechDraftCaptureOutcome> SpeechDraftCaptureCoordinator::captureLatestDraftLocally(QUuid flowID)
{
    std::optional<Entry> chosen;
    std::optional<QDateTime> chosenDate;
    for (const auto &[token, entry] : m_entries) {
        if (entry.flowID != flowID)
            continue;
        const std::optional<QDateTime> date = entry.lastEdit ? entry.lastEdit() : std::nullopt;
        // An absent date is the most distant past; only a strictly later
        // date replaces the choice, so ties keep the earlier editor.
        const bool later = !chosen || (date && (!chosenDate || *date > *chosenDate));
        if (later) {
            chosen = entry;
            chosenDate = date;
        }
    }
    if (!chosen || !chosen->captureLocally)
        co_return SpeechDraftCaptureOutcome::NoChanges;
    // A copy: the editor may unregister itself while its capture runs.
    CaptureAction action = chosen->captureLocally;
    auto capturing = action();
    co_return co_await capturing;
}

} // namespace qs
