#include "flow/views/FlowToolbar.h"

#include "flow/FlowFileTransfer.h"
#include "flow/FlowNameLimits.h"
#include "flow/FlowNoteStyle.h"
#include "flow/views/FlowStatusIndicators.h"
#include "flow/views/PresenceStrip.h"
#include "platform/Dispatch.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/Safety.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace qs {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// The brief hover fade every control of the bar uses.
motion::Curve hoverCurve()
{
    return motion::Curve::easeInOut(0.15);
}

} // namespace

// A plain button drawn from a style: symbol, optional text, rounded fill and
// outline that follow hover and selection, an optional count badge.
class ToolbarButton : public QAbstractButton {
public:
    struct Style {
        QString symbol;
        qreal symbolSize = 14;
        QFont::Weight weight = QFont::Medium;
        QString label;
        qreal labelSize = 14;
        QColor content = FlowNoteStyle::textPrimary();
        QColor contentHover; // invalid: same as content
        QColor fill = FlowNoteStyle::panelBackground();
        QColor fillActive = FlowNoteStyle::softFill(); // hovered or selected
        QColor stroke = FlowNoteStyle::gridLine();
        QColor strokeHover;  // invalid: same as stroke
        QColor strokeSelected;
        qreal strokeWidth = 1;
        qreal strokeWidthSelected = 1;
        int spacing = 8;
        int horizontalInset = 0; // 0: a square of `height`
        int height = 36;
        int minWidth = 0;
        qreal radius = 10;
        bool selected = false;
        int badge = 0;
        bool drawsFrame = true;
    };

    explicit ToolbarButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        m_hover = new motion::HoverProgress(this, hoverCurve());
    }

    void setStyle(const Style &style)
    {
        m_style = style;
        setText(style.label);
        updateGeometry();
        update();
    }
    const Style &style() const { return m_style; }
    void setDimmed(bool dimmed)
    {
        m_dimmed = dimmed;
        update();
    }

    QSize sizeHint() const override
    {
        if (m_style.horizontalInset == 0)
            return {std::max(m_style.height, m_style.minWidth), m_style.height};
        int width = 2 * m_style.horizontalInset + int(m_style.symbolSize + 4);
        if (!m_style.label.isEmpty()) {
            const QFontMetrics metrics(Fonts::system(m_style.labelSize, m_style.weight));
            width += m_style.spacing + metrics.horizontalAdvance(m_style.label);
        }
        return {std::max(width, m_style.minWidth), m_style.height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_dimmed || !isEnabled())
            p.setOpacity(0.35);
        const Style &s = m_style;
        const qreal hover = m_hover->value();
        const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (s.drawsFrame) {
            QColor fill = s.fill;
            if (s.selected)
                fill = s.fillActive;
            else if (hover > 0)
                fill = blend(s.fill, s.fillActive, hover);
            QPainterPath path;
            path.addRoundedRect(frame, s.radius, s.radius);
            p.fillPath(path, fill);
            QColor stroke = s.stroke;
            qreal width = s.strokeWidth;
            if (s.selected && s.strokeSelected.isValid()) {
                stroke = s.strokeSelected;
                width = s.strokeWidthSelected;
            } else if (s.strokeHover.isValid() && hover > 0) {
                stroke = blend(s.stroke, s.strokeHover, hover);
            }
            if (stroke.alpha() > 0 && width > 0) {
                p.setPen(QPen(stroke, width));
                p.drawPath(path);
            }
        }
        QColor content = s.content;
        if (s.contentHover.isValid() && (hover > 0 || s.selected))
            content = s.selected ? s.contentHover : blend(s.content, s.contentHover, hover);

        const int iconPx = int(s.symbolSize + 2);
        int contentWidth = iconPx;
        QFont font = Fonts::system(s.labelSize, s.weight);
        if (!s.label.isEmpty())
            contentWidth += s.spacing + QFontMetrics(font).horizontalAdvance(s.label);
        const int x = s.horizontalInset == 0 ? (width() - contentWidth) / 2 : s.horizontalInset;
        const QPixmap icon = Icons::pixmap(s.symbol, iconPx, content);
        p.drawPixmap(QRect(x, (height() - iconPx) / 2, iconPx, iconPx), icon);
        if (!s.label.isEmpty()) {
            p.setFont(font);
            p.setPen(content);
            p.drawText(QRect(x + iconPx + s.spacing, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                       s.label);
        }
        if (s.badge > 0) {
            const QFont badgeFont = Fonts::system(9, QFont::Bold);
            const QString text = QString::number(s.badge);
            const QFontMetrics metrics(badgeFont);
            const qreal w = std::max<qreal>(metrics.horizontalAdvance(text) + 9, metrics.height() + 3);
            const qreal h = metrics.height() + 3;
            // Widgets clip to their own rectangle, so the badge sits inside the corner.
            const QRectF badge(width() - w, 0, w, h);
            p.setOpacity(1.0);
            QPainterPath capsule;
            capsule.addRoundedRect(badge, h / 2, h / 2);
            p.fillPath(capsule, DezoDuduvo::accent());
            p.setFont(badgeFont);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, text);
        }
    }

private:
    static QColor blend(const QColor &a, const QColor &b, qreal t)
    {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t,
                                a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }

    Style m_style;
    motion::HoverProgress *m_hover = nullptr;
    bool m_dimmed = false;
};

// The save state: a coloured dot and, except in the narrowest bar, its label,
// on a capsule of the same colour.
class SavePill : public QWidget {
public:
    explicit SavePill(QWidget *parent = nullptr) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void set(SaveStatus status, bool showLabel, SavePillInsets insets)
    {
        m_status = status;
        m_showLabel = showLabel;
        m_insets = insets;
        setToolTip(saveStatusLabel(status));
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        int width = 2 * m_insets.horizontal + 6;
        if (m_showLabel)
            width += 5 + QFontMetrics(Fonts::system(12, QFont::Medium)).horizontalAdvance(saveStatusLabel(m_status));
        return {width + m_insets.leadingExtra, QFontMetrics(Fonts::system(12, QFont::Medium)).height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = saveStatusForeground(m_status);
        const QRectF capsule(m_insets.leadingExtra, 0, width() - m_insets.leadingExtra, height());
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.fillPath(path, withAlpha(color, 0.12));
        const qreal x = capsule.left() + m_insets.horizontal;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, capsule.center().y() - 3, 6, 6));
        if (m_showLabel) {
            p.setPen(color);
            p.setFont(Fonts::system(12, QFont::Medium));
            p.drawText(QRectF(x + 11, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                       saveStatusLabel(m_status));
        }
    }

private:
    SaveStatus m_status = SaveStatus::Saved;
    bool m_showLabel = true;
    SavePillInsets m_insets;
};

// The status indicator of the right group: the Nearby pill, the offline pill
// or the live-collaboration dot.
class StatusIndicatorView : public QWidget {
public:
    explicit StatusIndicatorView(QWidget *parent = nullptr) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void set(FlowStatusIndicator kind, const FlowToolbarControl &control, CollaborationConnectionState state)
    {
        m_kind = kind;
        m_control = control;
        m_state = state;
        setVisible(kind != FlowStatusIndicator::None);
        setToolTip(kind == FlowStatusIndicator::ConnectionDot ? ConnectionStatusDot::label(state) : control.tooltip);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        if (m_kind == FlowStatusIndicator::ConnectionDot)
            return {16, 16};
        const QFontMetrics metrics(Fonts::system(11, QFont::DemiBold));
        return {16 + 13 + 6 + metrics.horizontalAdvance(m_control.label), metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_kind == FlowStatusIndicator::ConnectionDot) {
            p.setPen(Qt::NoPen);
            p.setBrush(ConnectionStatusDot::color(m_state));
            p.drawEllipse(QRectF(4, 4, 8, 8));
            return;
        }
        const bool nearby = m_kind == FlowStatusIndicator::NearbyPill;
        const QColor ink = nearby ? DezoDuduvo::accent() : DezoDuduvo::warning();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(path, nearby ? RideVod::accentSoft() : withAlpha(DezoDuduvo::warning(), 0.12));
        p.drawPixmap(QRect(8, (height() - 13) / 2, 13, 13), Icons::pixmap(m_control.symbol, 13, ink));
        p.setPen(ink);
        p.setFont(Fonts::system(11, QFont::DemiBold));
        p.drawText(QRect(8 + 13 + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_control.label);
    }

private:
    FlowStatusIndicator m_kind = FlowStatusIndicator::None;
    FlowToolbarControl m_control;
    CollaborationConnectionState m_state = CollaborationConnectionState::Disconnected;
};

namespace {

// One row of the More menu: a tinted badge, the title and an optional
// trailing chevron, highlighted under the pointer.
class MoreMenuRowView : public QAbstractButton {
public:
    MoreMenuRowView(const MoreMenuRow &row, QWidget *parent) : QAbstractButton(parent), m_row(row)
    {
        setFixedHeight(40);
        setEnabled(row.enabled);
        setCursor(row.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        m_hover = new motion::HoverProgress(this, motion::Curve::easeInOut(0.12));
    }
    QSize sizeHint() const override { return {218, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_row.opacity);
        const QRectF area = QRectF(rect()).adjusted(m_row.leadingIndent, 0, 0, 0);
        if (m_hover->value() > 0) {
            QPainterPath hover;
            hover.addRoundedRect(area, 9, 9);
            p.fillPath(hover, withAlpha(FlowNoteStyle::softFill(), m_hover->value()));
        }
        const QRectF badge(area.left() + 8, (height() - 28) / 2.0, 28, 28);
        QPainterPath badgePath;
        badgePath.addRoundedRect(badge, 8, 8);
        p.fillPath(badgePath, m_row.tintSoft);
        p.drawPixmap(QRectF(badge.center().x() - 7.5, badge.center().y() - 7.5, 15, 15).toRect(),
                     Icons::pixmap(m_row.icon, 15, m_row.tint));
        p.setPen(FlowNoteStyle::textPrimary());
        p.setFont(Fonts::system(13.5, QFont::Medium));
        p.drawText(QRectF(badge.right() + 11, 0, area.width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_row.title);
        if (!m_row.trailingIcon.isEmpty())
            p.drawPixmap(QRect(int(area.right()) - 8 - 11, (height() - 11) / 2, 11, 11),
                         Icons::pixmap(m_row.trailingIcon, 11, FlowNoteStyle::textTertiary()));
    }

private:
    MoreMenuRow m_row;
    motion::HoverProgress *m_hover = nullptr;
};

class MenuDivider : public QWidget {
public:
    explicit MenuDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(10, 4, width() - 20, 1), FlowNoteStyle::gridLine());
    }
};

} // namespace

FlowToolbar::FlowToolbar(QWidget *parent) : QWidget(parent)
{
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 1); // the bottom rule
    m_outer->setSpacing(0);

    auto *mainRowHost = new QWidget(this);
    m_mainRow = new QHBoxLayout(mainRowHost);
    m_leftGroup = new QHBoxLayout;
    m_rightGroup = new QHBoxLayout;
    m_leftGroup->setAlignment(Qt::AlignVCenter);
    m_rightGroup->setAlignment(Qt::AlignVCenter);
    m_mainRow->addLayout(m_leftGroup);
    m_mainRow->addStretch(1);
    m_mainRow->addLayout(m_rightGroup);
    m_outer->addWidget(mainRowHost);

    m_navigationRow = new QWidget(this);
    m_navigationLayout = new QHBoxLayout(m_navigationRow);
    m_navigationLayout->setContentsMargins(12, 0, 12, 0);
    m_navigationLayout->addStretch(1);
    m_outer->addWidget(m_navigationRow);

    m_back = new ToolbarButton;
    {
        ToolbarButton::Style s;
        s.symbol = QStringLiteral("chevron.left");
        s.symbolSize = 21;
        s.content = withAlpha(FlowNoteStyle::textPrimary(), 0.9);
        s.contentHover = FlowNoteStyle::textPrimary();
        s.drawsFrame = false;
        s.height = 34;
        s.minWidth = 30;
        m_back->setStyle(s);
        m_back->setFixedSize(30, 34);
    }
    m_back->setToolTip(QStringLiteral("Back to Dashboard"));
    connect(m_back, &QAbstractButton::clicked, this, &FlowToolbar::backRequested);
    m_leftGroup->addWidget(m_back);

    m_name = new QLineEdit;
    m_name->setFrame(false);
    m_name->setPlaceholderText(QStringLiteral("Untitled Ziri"));
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::Text, FlowNoteStyle::textPrimary());
    namePalette.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(namePalette);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString bounded = FlowNameLimits::bounded(typed);
        if (bounded != typed)
            m_name->setText(bounded);
        emit flowNameEdited(bounded);
    });
    m_leftGroup->addWidget(m_name);

    m_save = new SavePill;
    m_leftGroup->addWidget(m_save);

    // Stands in for the split toggle until the caller hands over its own
    // tab selector and split toggle.
    m_splitFallback = new ToolbarButton;
    m_splitFallback->setToolTip(QStringLiteral("Show the flow and documents side by side"));
    connect(m_splitFallback, &QAbstractButton::clicked, this, &FlowToolbar::splitToggled);
    m_leftGroup->addWidget(m_splitFallback);

    m_status = new StatusIndicatorView;
    m_rightGroup->addWidget(m_status);
    m_chat = new ToolbarButton;
    connect(m_chat, &QAbstractButton::clicked, this, [this] {
        if (!m_inputs.nearbySessionActiveElsewhere)
            emit commentsToggled();
    });
    m_rightGroup->addWidget(m_chat);
    m_ai = new ToolbarButton;
    connect(m_ai, &QAbstractButton::clicked, this, [this] {
        if (!m_inputs.isOffline && !m_inputs.nearbySessionActive)
            emit aiToggled();
    });
    m_rightGroup->addWidget(m_ai);
    m_cloud = new ToolbarButton;
    m_cloud->setCursor(Qt::ArrowCursor);
    connect(m_cloud, &QAbstractButton::clicked, this, &FlowToolbar::pressCloudButton);
    m_rightGroup->addWidget(m_cloud);
    m_avatars = new PresenceStrip;
    m_avatars->setFixedHeight(36);
    m_rightGroup->addWidget(m_avatars, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_more = new ToolbarButton;
    connect(m_more, &QAbstractButton::clicked, this, [this] { setMoreMenuOpen(!m_menu.showMoreMenu); });
    m_rightGroup->addWidget(m_more);

    m_chooser = [this](const QString &title, const QString &suggested, const QString &accept,
                       std::function<void(QString)> reply) { choosePath(title, suggested, accept, std::move(reply)); };
    rebuild();
}

FlowToolbar::~FlowToolbar() = default;

QString FlowToolbar::statusText(SaveStatus status)
{
    return saveStatusLabel(status);
}

void FlowToolbar::setFlowName(const QString &name)
{
    // The echo of the user's own typing changes nothing, so the caret stays
    // where it is.
    if (m_name->text() == name)
        return;
    const int caret = m_name->cursorPosition();
    m_name->setText(name);
    m_name->setCursorPosition(m_name->hasFocus() ? std::min<int>(caret, int(name.size())) : 0);
}

void FlowToolbar::setSaveStatus(SaveStatus status)
{
    m_inputs.saveStatus = status;
    rebuild();
}

void FlowToolbar::setDensity(FlowToolbarDensity density)
{
    m_inputs.density = density;
    rebuild();
}

void FlowToolbar::setToggles(bool splitView, bool splitSupported, bool aiPanel, bool commentsPanel)
{
    m_splitView = splitView;
    m_splitSupported = splitSupported;
    m_inputs.showAIPanel = aiPanel;
    m_inputs.showCommentsPanel = commentsPanel;
    rebuild();
}

void FlowToolbar::setCollaboration(bool isCollaborative, CollabRole myRole, const QList<PresenceUser> &others,
                                   const QHash<QString, RemoteCursor> &cursors, const QHash<QString, QString> &roles)
{
    m_inputs.isCollaborative = isCollaborative;
    m_inputs.myRole = myRole;
    m_avatars->setPeople(others, cursors, roles, myRole);
    rebuild();
}

void FlowToolbar::setNearby(bool active, bool activeElsewhere, bool guestMode, bool connected, int unreadCount)
{
    m_inputs.nearbySessionActive = active;
    m_inputs.nearbySessionActiveElsewhere = activeElsewhere;
    m_inputs.nearbyGuestMode = guestMode;
    m_inputs.nearbyConnected = connected;
    m_inputs.nearbyUnreadCount = unreadCount;
    rebuild();
}

void FlowToolbar::setConnectionState(CollaborationConnectionState state)
{
    m_connectionState = state;
    rebuild();
}

void FlowToolbar::setOffline(bool offline)
{
    m_inputs.isOffline = offline;
    rebuild();
}

void FlowToolbar::setActiveTab(const QString &tab)
{
    m_inputs.activeTab = tab;
    rebuild();
}

void FlowToolbar::setCloudAccounts(bool googleConnected, bool microsoftConnected)
{
    m_inputs.googleConnected = googleConnected;
    m_inputs.microsoftConnected = microsoftConnected;
    rebuild();
}

void FlowToolbar::setCloudBinding(const std::optional<FlowCloudBinding> &binding)
{
    m_inputs.cloudBinding = binding;
    rebuild();
}

void FlowToolbar::setDisplayDiagonal(std::optional<double> inches)
{
    m_inputs.displayDiagonalInches = inches;
    rebuild();
}

void FlowToolbar::setNavigationControls(QWidget *controls)
{
    if (m_navigationControls == controls)
        return;
    if (m_navigationControls)
        m_navigationControls->hide();
    m_navigationControls = controls;
    rebuild();
}

void FlowToolbar::applyMetrics()
{
    const FlowToolbarMetrics m = flowToolbarMetrics(m_inputs.density);
    setFixedHeight(m.barHeight + 1);
    m_mainRow->setContentsMargins(m.horizontalInset, 0, m.horizontalInset, 0);
    m_mainRow->setSpacing(m.groupSpacing);
    m_leftGroup->setSpacing(m.leftSpacing);
    m_rightGroup->setSpacing(m.rightSpacing);
    m_mainRow->parentWidget()->setFixedHeight(m.mainRowHeight);
    m_name->setFont(Fonts::system(m.nameFontSize, QFont::Medium));
    m_name->setMinimumWidth(m.nameMinWidth);
    m_name->setMaximumWidth(m.nameMaxWidth);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_name->setFixedWidth(m.nameIdealWidth);
    m_navigationRow->setVisible(!m.tabsInLeftGroup);
    m_navigationRow->setFixedHeight(m.tabsInLeftGroup ? 0 : m.barHeight - m.mainRowHeight);

    // The navigation controls move between the left group and the row beneath.
    QWidget *nav = m_navigationControls ? m_navigationControls : m_splitFallback;
    if (m_navigationControls)
        m_splitFallback->hide();
    if (m.tabsInLeftGroup) {
        if (m_leftGroup->indexOf(nav) < 0)
            m_leftGroup->addWidget(nav);
    } else if (m_navigationLayout->indexOf(nav) < 0) {
        m_navigationLayout->insertWidget(0, nav);
    }
    nav->show();
    if (m_avatars)
        m_avatars->setFixedWidth(std::max(m.avatarStripWidth, 1));
}

void FlowToolbar::rebuild()
{
    applyMetrics();
    const FlowToolbarMetrics m = flowToolbarMetrics(m_inputs.density);
    const QList<FlowToolbarControl> controls = flowToolbarControls(m_inputs);
    auto get = [&](const char *id) { return *findControl(controls, QString::fromLatin1(id)); };
    const QColor accent = DezoDuduvo::accent();
    const QColor accentSoft = RideVod::accentSoft();

    const FlowToolbarControl name = get("name");
    m_name->setEnabled(name.enabled);
    m_name->setToolTip(name.tooltip);

    m_save->set(m_inputs.saveStatus, m.saveLabelShown,
                savePillInsets(m_inputs.density, m_inputs.displayDiagonalInches));

    {
        ToolbarButton::Style s;
        s.symbol = QStringLiteral("rectangle.split.2x1");
        s.selected = m_splitView;
        s.content = m_splitView ? accent : FlowNoteStyle::textPrimary();
        s.strokeSelected = withAlpha(accent, 0.45);
        m_splitFallback->setStyle(s);
        m_splitFallback->setEnabled(m_splitSupported || m_splitView);
    }

    m_status->set(statusIndicator(m_inputs), get("status"), m_connectionState);

    const FlowToolbarControl chat = get("chat");
    {
        ToolbarButton::Style s;
        s.symbol = chat.symbol;
        s.selected = chat.selected;
        s.content = chat.selected ? accent : FlowNoteStyle::textPrimary();
        s.strokeSelected = withAlpha(accent, 0.45);
        s.badge = chat.badge;
        m_chat->setStyle(s);
        m_chat->setEnabled(chat.enabled);
        m_chat->setToolTip(chat.tooltip);
    }

    const FlowToolbarControl ai = get("ai");
    {
        ToolbarButton::Style s;
        s.symbol = ai.symbol;
        s.label = ai.label;
        s.spacing = 9;
        s.content = accent;
        s.fillActive = accentSoft;
        s.selected = ai.selected;
        s.stroke = withAlpha(accent, 0.28);
        s.strokeHover = withAlpha(accent, 0.42);
        s.strokeSelected = withAlpha(accent, 0.58);
        s.strokeWidthSelected = 1.5;
        s.horizontalInset = m.aiHorizontalInset;
        m_ai->setStyle(s);
        m_ai->setEnabled(ai.enabled);
        m_ai->setToolTip(ai.tooltip);
    }

    const FlowToolbarControl cloud = get("cloud");
    {
        ToolbarButton::Style s;
        s.symbol = cloud.symbol;
        s.symbolSize = 13;
        s.label = cloud.label;
        s.labelSize = 13;
        s.fillActive = s.fill; // no hover state
        s.horizontalInset = m.cloudHorizontalInset;
        m_cloud->setStyle(s);
        m_cloud->setEnabled(cloud.enabled);
        m_cloud->setToolTip(cloud.tooltip);
        m_cloud->setVisible(cloud.visible);
    }

    m_avatars->setVisible(get("avatars").visible);

    const FlowToolbarControl more = get("more");
    {
        ToolbarButton::Style s;
        s.symbol = more.symbol;
        s.symbolSize = 17;
        s.selected = more.selected;
        s.content = FlowNoteStyle::textSecondary();
        s.contentHover = FlowNoteStyle::textPrimary();
        s.strokeSelected = withAlpha(FlowNoteStyle::activeBlue(), 0.55);
        s.strokeWidthSelected = 1.5;
        m_more->setStyle(s);
    }
    update();
}

void FlowToolbar::pressCloudButton()
{
    const CloudButtonPress press = cloudButtonPress(m_inputs.cloudBinding, m_inputs.nearbySessionActive);
    switch (press.kind) {
    case CloudButtonPress::Nothing:
        return;
    case CloudButtonPress::OpenLink:
        safety::openExternalUrl(press.url);
        return;
    case CloudButtonPress::OpenSheet:
        emit cloudDocumentSheetRequested();
        return;
    }
}

void FlowToolbar::setMoreMenuOpen(bool open)
{
    if (open == m_menu.showMoreMenu)
        return;
    m_menu.showMoreMenu = open;
    if (open)
        openMenuPopover();
    else if (m_popover)
        m_popover->close();
    rebuild();
}

void FlowToolbar::openMenuPopover()
{
    if (m_popover) {
        m_popover->disconnect(this);
        m_popover->close();
    }
    m_popover = new Popover(this);
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    m_menuContent = new QWidget(m_popover);
    m_menuContent->setFixedWidth(230 - 12);
    auto *rows = new QVBoxLayout(m_menuContent);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    m_popover->layout()->addWidget(m_menuContent);
    fillMenu();
    connect(m_popover, &Popover::closed, this, [this] {
        m_popover = nullptr;
        m_menuContent = nullptr;
        if (m_menu.showMoreMenu) {
            m_menu.dismiss();
            rebuild();
        }
    });
    m_popover->openAt(m_more, m_more->rect(), 4);
}

void FlowToolbar::fillMenu()
{
    if (!m_menuContent)
        return;
    auto *rows = static_cast<QVBoxLayout *>(m_menuContent->layout());
    // The row being clicked may be among the old ones: delete them later.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const MoreMenuRow &row : m_menu.rows(m_inputs.nearbySessionActive)) {
        QWidget *view = nullptr;
        if (row.id == QLatin1String("divider")) {
            view = new MenuDivider(m_menuContent);
        } else {
            auto *button = new MoreMenuRowView(row, m_menuContent);
            const QString id = row.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { activateMoreMenuRow(id); });
            view = button;
        }
        rows->addWidget(view);
        view->show();
        if (m_unfoldingFormats && row.leadingIndent > 0)
            motion::fade(view, 0.0, 1.0, motion::Curve::easeInOut(0.16));
    }
    m_unfoldingFormats = false;
    m_menuContent->adjustSize();
    if (m_popover && m_popover->isVisible())
        m_popover->openAt(m_more, m_more->rect(), 4);
}

void FlowToolbar::activateMoreMenuRow(const QString &rowID)
{
    const bool folded = !m_menu.showExportFormats;
    const FlowMoreMenuState::Action action = m_menu.activate(rowID, m_inputs.nearbySessionActive);
    m_unfoldingFormats = folded && m_menu.showExportFormats;
    if (m_menu.showMoreMenu) {
        // The Export row folds its formats in place.
        fillMenu();
    } else if (m_popover) {
        m_popover->disconnect(this);
        m_popover->close();
        m_popover = nullptr;
    }
    rebuild();
    switch (action) {
    case FlowMoreMenuState::Action::None:
        break;
    case FlowMoreMenuState::Action::Save:
        emit saveRequested();
        break;
    case FlowMoreMenuState::Action::Download:
        downloadFlow();
        break;
    case FlowMoreMenuState::Action::ExportDocx:
        exportFlow(FlowOfficeExportFormat::Docx);
        break;
    case FlowMoreMenuState::Action::ExportXlsx:
        exportFlow(FlowOfficeExportFormat::Xlsx);
        break;
    case FlowMoreMenuState::Action::Share:
        emit shareRequested();
        break;
    case FlowMoreMenuState::Action::Print:
        if (m_prepareExport)
            m_prepareExport();
        emit printRequested();
        break;
    }
}

void FlowToolbar::setExportSources(std::function<void()> prepareExport, std::function<SavedFlow()> flowSnapshot)
{
    m_prepareExport = std::move(prepareExport);
    m_flowSnapshot = std::move(flowSnapshot);
}

void FlowToolbar::choosePath(const QString &title, const QString &suggested, const QString &accept,
                             std::function<void(QString)> reply)
{
    auto *dialog = new QFileDialog(window(), title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        dialog->setDirectory(downloads);
    dialog->selectFile(suggested);
    const QString suffix = suggested.section(QLatin1Char('.'), -1);
    dialog->setDefaultSuffix(suffix);
    dialog->setNameFilter(QStringLiteral("*.") + suffix);
    if (!accept.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, accept);
    QPointer<QFileDialog> guard(dialog);
    connect(dialog, &QFileDialog::finished, this, [guard, reply](int result) {
        if (!guard)
            return;
        const QStringList files = guard->selectedFiles();
        reply(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
}

void FlowToolbar::downloadFlow()
{
    if (!m_flowSnapshot)
        return;
    if (m_prepareExport)
        m_prepareExport();
    const SavedFlow copy = m_flowSnapshot();
    QPointer<FlowToolbar> self(this);
    m_chooser(QStringLiteral("Save Ziri"), FlowFileTransfer::suggestedFileName(copy.name), QString(),
              [self, copy](const QString &path) {
                  if (!self || path.isEmpty())
                      return;
                  const Status written = FlowFileTransfer::exportFlow(copy, path);
                  if (!written) {
                      const QString message = written.error().description;
                      dispatch::toMain(self.data(), [self, message] {
                          if (self)
                              self->showExportError(message);
                      });
                  }
              });
}

void FlowToolbar::exportFlow(FlowOfficeExportFormat format)
{
    if (!m_flowSnapshot)
        return;
    if (m_prepareExport)
        m_prepareExport();
    const SavedFlow copy = m_flowSnapshot();
    const QString suggested = safeExportFileName(copy.name) + QLatin1Char('.') + fileExtension(format);
    QPointer<FlowToolbar> self(this);
    m_chooser(QStringLiteral("Export Ziri"), suggested, QStringLiteral("Export"),
              [self, copy, format](const QString &path) {
                  if (!self || path.isEmpty())
                      return;
                  // The copy is the flow as it was when chosen; editing goes on.
                  dispatch::background([self, copy, format, path] {
                      const Status written = FlowOfficeExporter::exportFlow(copy, format, path);
                      if (written)
                          return;
                      const QString message = written.error().description;
                      dispatch::toMain([self, message] {
                          if (self)
                              self->showExportError(message);
                      });
                  });
              });
}

void FlowToolbar::showExportError(const QString &message)
{
    m_exportErrorMessage = message;
    m_showExportError = true;
    emit exportFailed(message);
    auto *alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Export Failed"), message, QMessageBox::NoButton,
                                  window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    QPointer<FlowToolbar> self(this);
    connect(alert, &QMessageBox::finished, this, [self] {
        if (self)
            self->m_showExportError = false;
    });
    alert->open();
}

void FlowToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FlowNoteStyle::panelBackground());
    painter.fillRect(QRect(0, height() - 1, width(), 1), FlowNoteStyle::gridLine());
}

} // namespace qs
