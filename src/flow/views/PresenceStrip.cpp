#include "flow/views/PresenceStrip.h"

#include "flow/FlowCollaborationManager.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

namespace {

CollabActivityState activityOf(const PresenceUser &user, const QHash<QString, RemoteCursor> &cursors)
{
    const auto it = cursors.constFind(user.id);
    return CollabActivity::derive(user.lastActive, it != cursors.cend() && it->typing, QDateTime::currentDateTimeUtc());
}

QString capitalised(const QString &role)
{
    return role.isEmpty() ? role : role.left(1).toUpper() + role.mid(1).toLower();
}

} // namespace

CollabAvatar::CollabAvatar(const QString &name, int colorIndex, int size, std::optional<CollabActivityState> activity,
                           QWidget *parent)
    : QWidget(parent), m_initials(initials(name)), m_color(CollabPalette::color(colorIndex)), m_size(size),
      m_activity(activity)
{
    setFixedSize(size, size);
    setToolTip(name);
}

// "Ann Lee" gives AL; a one-word name its first two characters ("Zoe" gives
// ZO); an empty name nothing, so an unnamed collaborator shows a plain disc.
QString CollabAvatar::initials(const QString &name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return cutToGraphemes(name, 2).toUpper();
    return (cutToGraphemes(words[0], 1) + cutToGraphemes(words[1], 1)).toUpper();
}

void CollabAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1, 1, m_size - 2, m_size - 2);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(m_color);
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, m_size * 2 / 5));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, m_initials);
    if (m_activity) {
        const qreal dot = std::max(6, m_size / 4);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(CollabActivity::dotColor(*m_activity));
        painter.drawEllipse(QRectF(m_size - dot - 1, m_size - dot - 1, dot, dot));
    }
}

PresenceStrip::PresenceStrip(QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(-9); // neighbouring avatars overlap
    setToolTip(QStringLiteral("Collaborators in this flow"));
    setCursor(Qt::PointingHandCursor);
}

void PresenceStrip::setPeople(const QList<PresenceUser> &users, const QHash<QString, RemoteCursor> &cursors,
                              const QHash<QString, QString> &roles, CollabRole myRole)
{
    m_users = users;
    m_cursors = cursors;
    m_roles = roles;
    m_myRole = myRole;
    rebuild();
}

void PresenceStrip::bindTo(FlowCollaborationManager *manager)
{
    QPointer<FlowCollaborationManager> source(manager);
    const auto refresh = [this, source] {
        if (source)
            setPeople(source->activeUsers(), source->remoteCursors(), source->roles(), source->myRole());
    };
    for (auto signal : {&FlowCollaborationManager::presenceChanged, &FlowCollaborationManager::cursorsChanged,
                        &FlowCollaborationManager::rolesChanged, &FlowCollaborationManager::roleChanged})
        connect(manager, signal, this, refresh);
    setOnSetRole([source](const QString &userId, const QString &role) {
        if (source)
            source->setRole(userId, role);
    });
    refresh();
}

QString PresenceStrip::overflowText() const
{
    return m_users.size() > kMaxVisible ? QStringLiteral("+%1").arg(m_users.size() - kMaxVisible) : QString();
}

QString PresenceStrip::whereabouts(const PresenceUser &user, const std::optional<RemoteCursor> &cursor,
                                   const QDateTime &now)
{
    const QString tab = cursor ? cursor->tab : user.tab;
    const QString place = tab == QLatin1String("speech") ? QStringLiteral("Speech Doc") : QStringLiteral("Ziri");
    const CollabActivityState state = CollabActivity::derive(user.lastActive, cursor && cursor->typing, now);
    return CollabActivity::label(state) + QStringLiteral(" · ") + place;
}

void PresenceStrip::rebuild()
{
    while (QLayoutItem *item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PresenceUser &user : m_users.mid(0, kMaxVisible))
        m_row->addWidget(new CollabAvatar(user.name, user.colorIndex, 34, activityOf(user, m_cursors), this));
    if (!overflowText().isEmpty()) {
        auto *chip = new QLabel(overflowText(), this);
        chip->setAlignment(Qt::AlignCenter);
        chip->setFixedSize(34, 34);
        chip->setStyleSheet(QStringLiteral("QLabel { background: rgb(242,240,237); color: rgb(110,106,102); "
                                           "border: 2px solid white; border-radius: 17px; font-weight: 600; }"));
        m_row->addWidget(chip);
    }
}

void PresenceStrip::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (!m_users.isEmpty())
        showPeople();
}

void PresenceStrip::showPeople()
{
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFixedWidth(268);
    auto *list = new QVBoxLayout(popup);
    list->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("IN THIS FLOW"), popup);
    title->setStyleSheet(QStringLiteral("color: rgb(155,150,144); font-weight: bold;"));
    list->addWidget(title);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const PresenceUser &user : std::as_const(m_users)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        const auto cursorIt = m_cursors.constFind(user.id);
        const std::optional<RemoteCursor> cursor =
            cursorIt == m_cursors.cend() ? std::nullopt : std::optional<RemoteCursor>(*cursorIt);
        row->addWidget(new CollabAvatar(user.name, user.colorIndex, 30, activityOf(user, m_cursors), popup));
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        auto *name = new QLabel(user.name, popup);
        name->setStyleSheet(QStringLiteral("font-weight: 600; color: rgb(22,21,20);"));
        text->addWidget(name);
        auto *where = new QLabel(whereabouts(user, cursor, now), popup);
        where->setStyleSheet(QStringLiteral("color: rgb(110,106,102);"));
        text->addWidget(where);
        row->addLayout(text);
        row->addStretch();
        const QString role = m_roles.value(user.id, QStringLiteral("editor"));
        if (m_myRole == CollabRole::Owner && role != QLatin1String("owner")) {
            auto *menu = new QComboBox(popup);
            for (const QString &option : {QStringLiteral("editor"), QStringLiteral("commenter"), QStringLiteral("viewer")})
                menu->addItem(capitalised(option), option);
            menu->setCurrentIndex(std::max(0, menu->findData(role)));
            const QString userId = user.id;
            connect(menu, &QComboBox::activated, popup, [this, menu, userId](int index) {
                if (m_onSetRole)
                    m_onSetRole(userId, menu->itemData(index).toString());
            });
            row->addWidget(menu);
        } else {
            row->addWidget(new QLabel(capitalised(role), popup));
        }
        list->addLayout(row);
    }
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

} // namespace qs
