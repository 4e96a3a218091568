#include "flow/FlowCollaborationManager.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QLoggingCategory>

namespace qs {

FlowCollaborationManager::FlowCollaborationManager() = default;

void FlowCollaborationManager::configure(const QString &baseURLString, const QString &ns, TokenProvider tokenProvider)
{
    Q_UNUSED(ns);
    const QUrl url(baseURLString, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        m_errorMessage = QStringLiteral("Invalid socket base URL");
        m_baseURL.reset();
        m_tokenProvider = nullptr;
        return;
    }
    m_baseURL = url;
    m_tokenProvider = std::move(tokenProvider);
}

void FlowCollaborationManager::beginSession(const QUuid &flowID)
{
    m_sessionFlowID = flowID;
}

void FlowCollaborationManager::queueLocalFlowUpdate(const SavedFlow &flow, bool includesSpeechDoc)
{
    if (!m_sessionFlowID || *m_sessionFlowID != flow.id)
        return;
    m_pendingLocalUpdates.append({flow, includesSpeechDoc});
    emit localFlowUpdateQueued(flow, includesSpeechDoc);
}

void FlowCollaborationManager::endSessionForAccountChange()
{
    PasteOptionsTextEditor::flushPendingEditors();
    // Without a socket nothing queued can reach the server; it must not be
    // sent later under the next account either.
    m_pendingLocalUpdates.clear();
    m_sessionFlowID.reset();
    emit sessionEnded();
}

Result<QString> FlowCollaborationManager::journalsDirectory(const QString &uid)
{
    auto folder = accountScopedFolder(QStringLiteral("users"), uid);
    if (!folder)
        return folder.error();
    return *folder + QStringLiteral("/realtime_journals");
}

QCoro::Task<bool> FlowCollaborationManager::wipeRealtimeJournals(QString uid)
{
    auto dir = journalsDirectory(uid);
    if (!dir)
        co_return !LocalCacheManager::accountFolderName(uid).ok();
    auto removal = removeAccountTreeInBackground(*dir, QStringLiteral("❌ Realtime journal wipe failed:"));
    co_return co_await removal;
}

} // namespace qs
