#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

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

    std::optional<QString> activeUserID() const { return m_activeUserID; }

signals:
    void accountChanged();

private:
    std::optional<QString> m_activeUserID;
};

} // namespace qs
