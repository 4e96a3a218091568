#include "CalendarPage.h"

#include "DashboardStyle.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

using namespace qs::dashboardstyle;

MonthNavDot::MonthNavDot(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(16, 22);
    setToolTip(QStringLiteral("Back to this month"));
    setAccessibleName(QStringLiteral("Back to this month"));
    setCursor(Qt::PointingHandCursor);
}

void MonthNavDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeManager::userAccent().accent);
    p.drawEllipse(QRectF(5.5, 8.5, 5, 5));
}

AddDateButton::AddDateButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AddDateButton::sizeHint() const
{
    return QSize(12 + 7 + QFontMetrics(avenir(13.5, QFont::DemiBold)).horizontalAdvance(text()) + 32, 36);
}

void AddDateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(rounded(r, 9), RideVod::heroGradient(r));
    const QFont label = avenir(13.5, QFont::DemiBold);
    const int textWidth = QFontMetrics(label).horizontalAdvance(text());
    const qreal x = (width() - (12 + 7 + textWidth)) / 2.0;
    const QPixmap plus = Icons::pixmap(QStringLiteral("plus"), 12, Qt::white, devicePixelRatioF());
    p.drawPixmap(QRectF(x, (height() - 12) / 2.0, 12, 12), plus, QRectF(plus.rect()));
    p.setFont(label);
    p.setPen(Qt::white);
    p.drawText(QRectF(x + 19, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {

QToolButton *arrow(const QString &icon, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(icon, DashboardPalette::secondary()));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFixedSize(26, 26);
    return button;
}

// A scope chip: accent text on the accent's soft fill when chosen.
class ScopeChip : public QAbstractButton {
public:
    ScopeChip(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(QFontMetrics(avenir(13, QFont::DemiBold)).horizontalAdvance(title) + 28, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeManager::UserAccent accent = ThemeManager::userAccent();
        if (isChecked())
            p.fillPath(rounded(QRectF(rect()), 15), accent.soft);
        p.setFont(avenir(13, QFont::DemiBold));
        p.setPen(isChecked() ? accent.accent : DashboardPalette::secondary());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

QAbstractButton *scopeChip(const QString &title, QWidget *parent)
{
    return new ScopeChip(title, parent);
}

} // namespace

CalendarPage::CalendarPage(std::function<void()> openTabroom, QWidget *parent)
    : QWidget(parent)
    , m_openTabroom(std::move(openTabroom))
{
    setObjectName(QStringLiteral("DashboardPage_Calendar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    m_personal = scopeChip(QStringLiteral("Personal"), this);
    m_team = scopeChip(QStringLiteral("Team"), this);
    top->addWidget(m_personal);
    top->addWidget(m_team);
    top->addStretch(1);
    m_month = new QLabel(this);
    m_month->setFont(avenir(20, QFont::DemiBold));
    top->addWidget(m_month);
    top->addSpacing(10);
    auto *previous = arrow(QStringLiteral("chevron.left"), QStringLiteral("Previous month"), this);
    auto *dot = new MonthNavDot(this);
    auto *next = arrow(QStringLiteral("chevron.right"), QStringLiteral("Next month"), this);
    top->addWidget(previous);
    top->addWidget(dot);
    top->addWidget(next);
    column->addLayout(top);

    m_addPersonal = new AddDateButton(calendar::kAddDateTitle, this);
    m_addTeam = new AddDateButton(calendar::kAddTeamDateTitle, this);
    m_addPersonal->setMaximumWidth(280);
    m_addTeam->setMaximumWidth(280);
    column->addWidget(m_addPersonal, 0, Qt::AlignRight);
    column->addWidget(m_addTeam, 0, Qt::AlignRight);
    column->addStretch(1);

    connect(m_personal, &QAbstractButton::clicked, this, [this] { setScope(CalendarPageState::CalScope::personal); });
    connect(m_team, &QAbstractButton::clicked, this, [this] { setScope(CalendarPageState::CalScope::team); });
    connect(previous, &QAbstractButton::clicked, this, [this] { moveMonth(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { moveMonth(1); });
    connect(dot, &QAbstractButton::clicked, this, &CalendarPage::backToThisMonth);
    render();
}

void CalendarPage::setScope(CalendarPageState::CalScope scope)
{
    m_state.scope = scope;
    render();
}

void CalendarPage::moveMonth(int step)
{
    m_state.slideDir = step < 0 ? -1 : 1;
    m_state.monthOffset += step;
    render();
}

void CalendarPage::backToThisMonth()
{
    m_state.slideDir = m_state.monthOffset > 0 ? -1 : 1;
    m_state.monthOffset = 0;
    render();
}

void CalendarPage::render()
{
    const QDate shown = QDate::currentDate().addMonths(m_state.monthOffset);
    m_month->setText(QLocale().toString(shown, QStringLiteral("MMMM yyyy")));
    const bool personal = m_state.scope == CalendarPageState::CalScope::personal;
    m_personal->setChecked(personal);
    m_team->setChecked(!personal);
    m_addPersonal->setVisible(personal);
    m_addTeam->setVisible(!personal);
}

} // namespace qs
