#pragma once

#include "team/TeamWireRecords.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace qs {

class VeruRazaraz;

namespace dashboard {

using TeamPostsCompletion = std::function<void(std::optional<QList<TeamPost>>, std::optional<QString>)>;
// GET "/team/posts" through the shared team read (joins a read in flight,
// takes a cached copy younger than maxAge). An answer that does not decode
// or has no post list is an empty list; a failure brings its message. The
// completion may run on any thread.
void fetchTeamPosts(VeruRazaraz &client, double maxAge, TeamPostsCompletion completion);
// The reply body's posts; empty when it does not decode.
QList<TeamPost> decodeTeamPosts(const QByteArray &body);

// ---- hidden coach posts, per user and team on this machine ----

inline constexpr int kMaxHiddenPosts = 4096;
inline constexpr int kMaxHiddenIdBytes = 256;
QString hiddenPostsKey(const std::optional<QString> &userId, const std::optional<QString> &teamId);
// A stored value: the first 4096 strings, each at most 256 bytes of UTF-8;
// anything but a string list reads as nothing hidden.
QSet<QString> readHiddenPosts(const QVariant &stored);
// What is written: the ids that fit, sorted, the last 4096 of that order.
QStringList normalisedHiddenPosts(const QSet<QString> &ids);

// ---- the newest coach post not yet seen ----

// The post with the largest creation time (the earlier one of equals); none
// when the list is empty.
std::optional<TeamPost> newestPost(const QList<TeamPost> &posts);
double postSeconds(const TeamPost &post);

} // namespace dashboard

// The home page's "Tournament Info": the team's posts, the ones hidden here
// and the loading flag. A change of user or team empties the posts and
// fetches again; an answer applies only to the user, team and request it was
// asked for, so an earlier account's posts never show.
class TeamHomeInfoState : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<void(dashboard::TeamPostsCompletion)> fetchPosts;
        std::function<std::optional<QString>()> userId;
        std::function<std::optional<QString>()> teamId;
    };
    explicit TeamHomeInfoState(Services services, QObject *parent = nullptr);

    QString hiddenStorageKey() const;
    const QList<TeamPost> &posts() const { return m_posts; }
    bool loading() const { return m_loading; }
    const QSet<QString> &hiddenPostIds() const { return m_hidden; }
    QList<TeamPost> visiblePosts() const;

    // The section came on screen: hidden ids, then the posts.
    void appear();
    void reload();
    void restoreHiddenPosts();
    void hide(const TeamPost &post);
    // The account or its team may have changed.
    void accountChanged();

signals:
    void changed();

private:
    Services m_services;
    QList<TeamPost> m_posts;
    bool m_loading = true;
    QSet<QString> m_hidden;
    QString m_key;
    quint64 m_request = 0;
};

} // namespace qs
