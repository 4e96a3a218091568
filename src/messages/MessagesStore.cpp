#include "messages/MessagesStore.h"

#include "messages/MessagesMediaCache.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Files.h"

#include <QPointer>

namespace qs {

MessagesStore &MessagesStore::shared()
{
    static MessagesStore instance;
    return instance;
}

Result<QString> MessagesStore::snapshotFile(const QString &uid)
{
    return accountScopedFile(QStringLiteral("Messages"), uid);
}

void MessagesStore::setFlowInvitations(const QList<FlowChatInvitation> &invitations)
{
    if (invitations == m_flowInvitations)
        return;
    m_flowInvitations = invitations;
    emit flowInvitationsChanged();
}

QCoro::Task<std::optional<MessageConversation>> MessagesStore::respondToFlowInvitation(FlowChatInvitation invitation,
                                                                                      bool accept)
{
    if (!m_invitationResponder)
        co_return std::nullopt;
    const std::optional<QString> account = m_activeUserID;
    QPointer<MessagesStore> self(this);
    auto answering = m_invitationResponder(invitation, accept);
    // Nothing: the answer failed. Otherwise the conversation, if any.
    const std::optional<std::optional<MessageConversation>> answer = co_await answering;
    if (!self || !answer || self->m_activeUserID != account)
        co_return std::nullopt;
    QList<FlowChatInvitation> remaining = self->m_flowInvitations;
    remaining.removeIf([&](const FlowChatInvitation &pending) { return pending.id == invitation.id; });
    self->setFlowInvitations(remaining);
    co_return *answer;
}

QCoro::Task<bool> MessagesStore::flushForTermination()
{
    co_return true;
}

void MessagesStore::deactivate(bool persist, bool clearPublishedState)
{
    Q_UNUSED(persist);
    MessagesMediaCache::shared().resetForAccountChange();
    if (clearPublishedState)
        setFlowInvitations({});
    if (m_activeUserID) {
        m_activeUserID.reset();
        emit accountChanged();
    }
}

void MessagesStore::switchAccount(const std::optional<QString> &uid)
{
    if (m_activeUserID != uid) {
        setFlowInvitations({});
        // Pictures of the account that leaves never show for the next one.
        MessagesMediaCache::shared().resetForAccountChange();
    }
    m_activeUserID.reset();
    if (uid && VeruRazaraz::shared().currentSessionToken()
        && VeruRazaraz::shared().getUserIdFromKeychain() == *uid)
        m_activeUserID = uid;
    emit accountChanged();
}

QCoro::Task<bool> MessagesStore::deleteData(QString uid)
{
    if (m_activeUserID && LocalCacheManager::normalizedAccountID(*m_activeUserID)
                              == LocalCacheManager::normalizedAccountID(uid)) {
        m_activeUserID.reset();
        emit accountChanged();
    }
    auto file = snapshotFile(uid);
    if (!file)
        co_return !files::supportRoot().isEmpty();
    auto pendingWork = removeAccountFileInBackground(*file);
    co_return co_await pendingWork;
}

} // namespace qs
