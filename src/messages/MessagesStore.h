#pragma once

#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qs {

// A pending invitation to a flow and its chat.
struct FlowChatInvitation {
    QString id;
    QString inviterName;
    QString flowName;
    bool operator==(const FlowChatInvitation &) const = default;
};

// The conversation an accepted invitation opens.
struct MessageConversation {
    QString id;
};

// Conversations of the signed-in account. Its snapshot is
// <support root>/Messages/<account folder>.json; downloaded attachments and
// thumbnails live in "Quillstone-Messages"/<account folder> and
// "Quillstone-Messages-Thumbs"/<account folder> of the private temporary
// folder. Sockets, outbox and conversations build on this.
class MessagesStore : public QObject {
    Q_OBJECT
public:
    static MessagesStore &shared();

    static Result<QString> snapshotFile(const QString &uid);

    // Deactivates the previous account and activates `uid` when the session
    // belongs to it.
    void switchAccount(const std::optional<QString> &uid);
    QCoro::Task<bool> deleteData(QString uid);
    // Leaves the active account; with `clearPublishedState` the published
    // lists empty too. The snapshot has nothing unsaved to write.
    void deactivate(bool persist, bool clearPublishedState);
    // The snapshot is written as it changes (conversations build on this),
    // so nothing waits to be persisted and a flush at quit succeeds at once.
    bool hasPendingPersistence() const { return false; }
    QCoro::Task<bool> flushForTermination();

    std::optional<QString> activeUserID() const { return m_activeUserID; }

    // Pending flow-chat invitations, in the store's order. The messages
    // client fills the list; until it is connected the list stays empty.
    const QList<FlowChatInvitation> &flowInvitations() const { return m_flowInvitations; }
    void setFlowInvitations(const QList<FlowChatInvitation> &invitations);

    // Answers an invitation through the installed responder. A success for
    // the account still active removes the invitation; the conversation of
    // an accepted invitation is returned, nothing otherwise (also without a
    // responder).
    using InvitationResponder =
        std::function<QCoro::Task<std::optional<std::optional<MessageConversation>>>(FlowChatInvitation, bool)>;
    void setInvitationResponder(InvitationResponder responder) { m_invitationResponder = std::move(responder); }
    QCoro::Task<std::optional<MessageConversation>> respondToFlowInvitation(FlowChatInvitation invitation,
                                                                           bool accept);

signals:
    void accountChanged();
    void flowInvitationsChanged();

private:
    std::optional<QString> m_activeUserID;
    QList<FlowChatInvitation> m_flowInvitations;
    InvitationResponder m_invitationResponder;
};

} // namespace qs
