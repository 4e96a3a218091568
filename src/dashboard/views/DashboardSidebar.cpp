#include "DashboardSidebar.h"

#include "DashboardStyle.h"
#include "SidebarButton.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "core/OfflineState.h"
#include "platform/Icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

using namespace dashboardstyle;

namespace {

// The application mark: the accent gradient with the product's initial.
class BrandLogo : public QWidget {
public:
    explicit BrandLogo(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeManager::UserAccent accent = ThemeManager::userAccent();
        QLinearGradient fill(0, 0, 40, 40);
        fill.setColorAt(0, accent.gradStart);
        fill.setColorAt(0.5, accent.gradMid);
        fill.setColorAt(1, accent.gradEnd);
        p.fillPath(rounded(QRectF(0, 0, 40, 40), 9), fill);
        p.setPen(Qt::white);
        p.setFont(avenir(21, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Q"));
    }
};

// The search row's palette chip: the palette key's label on frosted white.
class PaletteChip : public QAbstractButton {
public:
    explicit PaletteChip(QWidget *parent)
        : QAbstractButton(parent)
    {
        const QString key = QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText);
        setText(key);
        setToolTip(QStringLiteral("Open command palette (") + key + QStringLiteral(")"));
        setAccessibleName(QStringLiteral("Open command palette"));
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics metrics(system(12, QFont::Medium));
        setFixedSize(metrics.horizontalAdvance(key) + 10, metrics.height() + 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(rounded(r, 5), QColor(255, 255, 255, qRound(0.52 * 255)));
        p.setPen(QPen(QColor(255, 255, 255, qRound(0.65 * 255)), 1));
        p.drawPath(rounded(r, 5));
        p.setFont(system(12, QFont::Medium));
        p.setPen(DashboardPalette::tertiary());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A round avatar with the name's initials; a click opens the profile editor.
class InitialsAvatar : public QAbstractButton {
public:
    explicit InitialsAvatar(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(37, 37);
        setCursor(Qt::PointingHandCursor);
    }
    void setName(const QString &name)
    {
        m_initials = dashboard::initials(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeManager::userAccent().soft);
        p.drawEllipse(rect());
        p.setPen(ThemeManager::userAccent().accent);
        p.setFont(system(13, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, m_initials.isEmpty() ? QStringLiteral("?") : m_initials);
    }

private:
    QString m_initials;
};

class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent) : QWidget(parent) { setFixedSize(12, 12); }
    void setOffline(bool offline)
    {
        m_offline = offline;
        setToolTip(offline ? QStringLiteral("Offline") : QStringLiteral("Online"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DashboardPalette::panel(), 2));
        p.setBrush(m_offline ? DashboardPalette::tertiary() : DashboardPalette::live());
        p.drawEllipse(QRectF(1, 1, 10, 10));
    }

private:
    bool m_offline = false;
};

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(avenir(10.5, QFont::DemiBold, 1.4));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, DashboardPalette::tertiary());
    label->setPalette(colours);
    label->setContentsMargins(10, 0, 10, 4);
    return label;
}

} // namespace

DashboardSidebar::DashboardSidebar(DashboardModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("DashboardSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(47);
    column->addWidget(buildBrandRow());
    column->addWidget(buildSearchRow());

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *menu = new QWidget(scroll);
    menu->setAutoFillBackground(false);
    m_menuLayout = new QVBoxLayout(menu);
    m_menuLayout->setContentsMargins(18, 0, 18, 14);
    m_menuLayout->setSpacing(24);
    scroll->setWidget(menu);
    column->addWidget(scroll, 1);
    column->addWidget(buildProfileRow());

    setCompact(false);
    connect(&m_model, &DashboardModel::activeTabChanged, this, &DashboardSidebar::refresh);
    connect(&m_model, &DashboardModel::searchTextChanged, this, [this](const QString &text) {
        if (m_search->text() != text)
            m_search->setText(text);
    });
    connect(&OfflineState::shared(), &OfflineState::isOfflineChanged, this, &DashboardSidebar::refresh);
    refresh();
}

void DashboardSidebar::setCompact(bool compact)
{
    setFixedWidth(compact ? 230 : 272);
}

QWidget *DashboardSidebar::buildBrandRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(22, 0, 22, 26);
    layout->setSpacing(12);
    layout->addWidget(new BrandLogo(row));
    auto *name = new QLabel(QStringLiteral("Quillstone"), row);
    name->setFont(avenir(17.5, QFont::DemiBold));
    QPalette colours = name->palette();
    colours.setColor(QPalette::WindowText, DashboardPalette::primary());
    name->setPalette(colours);
    layout->addWidget(name, 1);
    return row;
}

QWidget *DashboardSidebar::buildSearchRow()
{
    auto *outer = new QWidget(this);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(18, 0, 18, 18);
    auto *row = new QFrame(outer);
    row->setObjectName(QStringLiteral("SidebarSearch"));
    row->setFixedHeight(38);
    row->setStyleSheet(QStringLiteral("#SidebarSearch { background: rgba(255,255,255,138); border: 1px solid "
                                      "rgba(255,255,255,184); border-radius: 10px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    auto *glass = new QLabel(row);
    glass->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), 14, DashboardPalette::tertiary(),
                                   devicePixelRatioF()));
    glass->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    layout->addWidget(glass);
    m_search = new QLineEdit(row);
    m_search->setPlaceholderText(QStringLiteral("Search flows"));
    m_search->setFrame(false);
    m_search->setFont(system(14));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #161514; }"));
    layout->addWidget(m_search, 1);
    connect(m_search, &QLineEdit::textEdited, &m_model, &DashboardModel::setSearchText);
    auto *chip = new PaletteChip(row);
    chip->setObjectName(QStringLiteral("SidebarPaletteChip"));
    connect(chip, &QAbstractButton::clicked, &m_model, [this] { m_model.setShowCommandPalette(true); });
    layout->addWidget(chip);
    outerLayout->addWidget(row);
    return outer;
}

QWidget *DashboardSidebar::buildProfileRow()
{
    auto *outer = new QWidget(this);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(18, 0, 18, 28);
    auto *row = new QFrame(outer);
    row->setObjectName(QStringLiteral("SidebarProfile"));
    row->setStyleSheet(QStringLiteral("#SidebarProfile { background: #ffffff; border: 1px solid #e7e4e0; "
                                      "border-radius: 10px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 13, 14, 13);
    layout->setSpacing(12);
    auto *avatarGroup = new QWidget(row);
    avatarGroup->setFixedSize(39, 39);
    avatarGroup->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *avatar = new InitialsAvatar(avatarGroup);
    avatar->setToolTip(QStringLiteral("Edit profile"));
    avatar->setObjectName(QStringLiteral("SidebarAvatar"));
    connect(avatar, &QAbstractButton::clicked, &m_model, [this] { m_model.sheets().setShowProfileEditor(true); });
    m_avatar = avatar;
    auto *dot = new StatusDot(avatarGroup);
    dot->move(39 - 12, 39 - 12);
    m_statusDot = dot;
    layout->addWidget(avatarGroup);
    m_name = new QLabel(row);
    m_name->setTextFormat(Qt::PlainText); // names from outside are never markup
    m_name->setFont(system(14, QFont::Medium));
    m_name->setStyleSheet(QStringLiteral("background: transparent; border: none; color: #161514;"));
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_name, 1);
    auto *settings = new QToolButton(row);
    settings->setObjectName(QStringLiteral("SidebarSettingsButton"));
    settings->setIcon(Icons::icon(QStringLiteral("gearshape"), DashboardPalette::secondary()));
    settings->setIconSize(QSize(16, 16));
    settings->setFixedSize(30, 30);
    settings->setAutoRaise(true);
    settings->setToolTip(QStringLiteral("Settings"));
    settings->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(settings, &QToolButton::clicked, &m_model, [this] { m_model.setActiveTab(QStringLiteral("Settings")); });
    layout->addWidget(settings);
    outerLayout->addWidget(row);
    return outer;
}

void DashboardSidebar::rebuildMenu()
{
    dashboard::SidebarMenuInputs inputs;
    inputs.activeTab = m_model.activeTab();
    inputs.offline = OfflineState::shared().isOffline();
    inputs.profile = m_model.profile();
    const QList<dashboard::SidebarGroup> groups = dashboard::menuItems(inputs);

    // Same shape as before: update the buttons in place so hover state survives.
    QList<dashboard::SidebarEntry> entries;
    for (const dashboard::SidebarGroup &group : groups)
        entries += group.entries;
    bool sameShape = entries.size() == m_buttons.size();
    for (int i = 0; sameShape && i < entries.size(); ++i)
        sameShape = m_buttons[i]->entry().title == entries[i].title;
    if (sameShape) {
        for (int i = 0; i < entries.size(); ++i)
            m_buttons[i]->setEntry(entries[i]);
        return;
    }

    while (QLayoutItem *item = m_menuLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_buttons.clear();
    QWidget *host = m_menuLayout->parentWidget();
    for (const dashboard::SidebarGroup &group : groups) {
        auto *box = new QWidget(host);
        auto *stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(group.heading.isEmpty() ? 3 : 8);
        if (!group.heading.isEmpty())
            stack->addWidget(sectionTitle(group.heading, box));
        for (const dashboard::SidebarEntry &entry : group.entries) {
            auto *button = new dashboard::SidebarButton(entry, box);
            connect(button, &dashboard::SidebarButton::clicked, &m_model,
                    [this, button] { m_model.pressMenuEntry(button->entry()); });
            stack->addWidget(button);
            m_buttons << button;
        }
        m_menuLayout->addWidget(box);
    }
    m_menuLayout->addStretch(1);
}

void DashboardSidebar::refresh()
{
    rebuildMenu();
    const std::optional<QString> name = dashboard::resolvedProfileName(m_model.profile());
    m_name->setText(name.value_or(QStringLiteral("User")));
    static_cast<InitialsAvatar *>(m_avatar)->setName(name.value_or(QString()));
    static_cast<StatusDot *>(m_statusDot)->setOffline(OfflineState::shared().isOffline());
}

void DashboardSidebar::paintEvent(QPaintEvent *)
{
    // The behind-window material is a flat colour here.
    QPainter p(this);
    p.fillRect(rect(), DashboardPalette::sidebar());
    QLinearGradient sheen(0, 0, width(), height());
    sheen.setColorAt(0, QColor(255, 255, 255, qRound(0.42 * 255)));
    sheen.setColorAt(1, QColor(255, 255, 255, qRound(0.12 * 255)));
    p.fillRect(rect(), sheen);
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor(255, 255, 255, 128));
}

} // namespace qs
