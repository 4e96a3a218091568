#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// The AI conversations of the signed-in account, cached on disk in
// <support root>/AIChats/<account folder>.json. Conversations are held as
// their cached JSON; the turn protocol and chat records build on this store.
class QuillstoneAIChatStore : public QObject {
    Q_OBJECT
public:
    static QuillstoneAIChatStore &shared();

    static Result<QString> cacheFile(const QString &uid);
    static QString lastActiveChatKey(const QString &uid);

    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    QCoro::Task<bool> wipeLocalData(QString uid);

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    std::optional<QString> lastActiveChatId() const { return m_lastActiveChatId; }
    const boost::json::value &conversations() const { return m_conversations; }

signals:
    void conversationsChanged();

private:
    void clearMemoryState();

    std::optional<QString> m_activeUserID;
    std::optional<QString> m_lastActiveChatId;
    boost::json::value m_conversations;
};

} // namespace qs
