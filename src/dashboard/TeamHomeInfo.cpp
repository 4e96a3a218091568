#include "TeamHomeInfo.h"

#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>

namespace qs {

namespace dashboard {

namespace {

// Far more than a team posts; a longer list is not a list we decode.
constexpr std::size_t kMaxPosts = 2000;

bool fitsHiddenId(const QString &id)
{
    return id.toUtf8().size() <= kMaxHiddenIdBytes;
}

} // namespace

QList<TeamPost> decodeTeamPosts(const QByteArray &body)
{
    QList<TeamPost> posts;
    Result<boost::json::object> reply = json::parseObject(body);
    const boost::json::value *list = reply ? reply->if_contains("posts") : nullptr;
    if (!list || !list->is_array() || list->as_array().size() > kMaxPosts)
        return posts;
    for (const boost::json::value &element : list->as_array()) {
        Result<TeamPost> post = TeamPost::decode(element);
        // One undecodable post makes the reply undecodable.
        if (!post)
            return {};
        posts.append(std::move(post.value()));
    }
    return posts;
}

void fetchTeamPosts(VeruRazaraz &client, double maxAge, TeamPostsCompletion completion)
{
    client.coalescedTeamGET(QStringLiteral("/team/posts"), maxAge, [completion](Result<QByteArray> result) {
        if (!result) {
            completion(std::nullopt, result.error().description);
            return;
        }
        completion(decodeTeamPosts(result.value()), std::nullopt);
    });
}

QString hiddenPostsKey(const std::optional<QString> &userId, const std::optional<QString> &teamId)
{
    return QStringLiteral("quillstone.home.hiddenTournamentInfo.") + userId.value_or(QStringLiteral("me"))
        + QStringLiteral(".") + teamId.value_or(QStringLiteral("no-team"));
}

QSet<QString> readHiddenPosts(const QVariant &stored)
{
    QSet<QString> ids;
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return ids;
    const QVariantList list = stored.toList();
    for (const QVariant &entry : list)
        if (entry.typeId() != QMetaType::QString)
            return ids;
    for (qsizetype i = 0; i < list.size() && i < kMaxHiddenPosts; ++i) {
        const QString id = list.at(i).toString();
        if (fitsHiddenId(id))
            ids.insert(id);
    }
    return ids;
}

QStringList normalisedHiddenPosts(const QSet<QString> &ids)
{
    QStringList kept;
    for (const QString &id : ids)
        if (fitsHiddenId(id))
            kept << id;
    std::sort(kept.begin(), kept.end());
    if (kept.size() > kMaxHiddenPosts)
        kept = kept.mid(kept.size() - kMaxHiddenPosts);
    return kept;
}

double postSeconds(const TeamPost &post)
{
    return post.createdAt ? double(post.createdAt->toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

std::optional<TeamPost> newestPost(const QList<TeamPost> &posts)
{
    if (posts.isEmpty())
        return std::nullopt;
    qsizetype best = 0;
    for (qsizetype i = 1; i < posts.size(); ++i)
        if (postSeconds(posts.at(i)) > postSeconds(posts.at(best)))
            best = i;
    return posts.at(best);
}

} // namespace dashboard

// ---- TeamHomeInfoState ----

TeamHomeInfoState::TeamHomeInfoState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_key = hiddenStorageKey();
}

QString TeamHomeInfoState::hiddenStorageKey() const
{
    const std::optional<QString> user = m_services.userId ? m_services.userId() : std::nullopt;
    std::optional<QString> team = m_services.teamId ? m_services.teamId() : std::nullopt;
    return dashboard::hiddenPostsKey(user, team);
}

QList<TeamPost> TeamHomeInfoState::visiblePosts() const
{
    QList<TeamPost> visible;
    for (const TeamPost &post : m_posts)
        if (!m_hidden.contains(post.id))
            visible.append(post);
    return visible;
}

void TeamHomeInfoState::appear()
{
    m_key = hiddenStorageKey();
    restoreHiddenPosts();
    reload();
}

void TeamHomeInfoState::reload()
{
    const quint64 request = ++m_request;
    const QString key = m_key;
    m_loading = true;
    emit changed();
    if (!m_services.fetchPosts)
        return;
    QPointer<TeamHomeInfoState> self(this);
    m_services.fetchPosts([self, request, key](std::optional<QList<TeamPost>> posts, std::optional<QString>) {
        // The answer may come on any thread; the state is only looked at on the main one.
        dispatch::toMain([self, request, key, posts = std::move(posts)] {
            // Only the newest request for the same user and team applies.
            if (!self || request != self->m_request || key != self->m_key)
                return;
            if (posts)
                self->m_posts = *posts;
            self->m_loading = false;
            emit self->changed();
        });
    });
}

void TeamHomeInfoState::restoreHiddenPosts()
{
    m_hidden = dashboard::readHiddenPosts(UserDefaults::standard().object(m_key));
    emit changed();
}

void TeamHomeInfoState::hide(const TeamPost &post)
{
    QSet<QString> ids = m_hidden;
    ids.insert(post.id);
    const QStringList kept = dashboard::normalisedHiddenPosts(ids);
    m_hidden = QSet<QString>(kept.begin(), kept.end());
    const Status written = UserDefaults::standard().set(m_key, kept);
    if (!written.ok())
        qWarning().noquote() << "Couldn't save hidden tournament info:" << written.error().description;
    emit changed();
}

void TeamHomeInfoState::accountChanged()
{
    const QString key = hiddenStorageKey();
    if (key == m_key)
        return;
    // Another user or team: the previous team's posts must not stay on screen.
    m_key = key;
    m_posts.clear();
    restoreHiddenPosts();
    reload();
}

} // namespace qs
