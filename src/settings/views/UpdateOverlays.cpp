#include "UpdateOverlays.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "platform/views/ZazeVurora.h"
#include "settings/AppUpdates.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace {

QLabel *symbolLabel(const QString &symbol, int size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(symbol, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// A borderless text button in one colour and weight.
QPushButton *plainButton(const QString &title, qreal size, QFont::Weight weight, const QColor &colour,
                         QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Fonts::system(size, weight));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                              .arg(colour.name()));
    return button;
}

// The notice's card: a surface-coloured rounded rectangle that paints itself,
// so its shadow stays underneath.
class NoticeCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, ThemeManager::shared().palette.surface);
    }
};

} // namespace

ForcedUpdateView::ForcedUpdateView(const ReleaseGateInfo &info, QWidget *parent)
    : QWidget(parent)
    , m_info(info)
{
    setObjectName(QStringLiteral("ForcedUpdateView"));
    setAttribute(Qt::WA_NoSystemBackground);
    const auto &palette = ThemeManager::shared().palette;

    m_card = new NoticeCard(this);
    m_card->setObjectName(QStringLiteral("ForcedUpdateView.card"));
    m_card->setFixedWidth(460);
    auto *stack = new QVBoxLayout(m_card);
    stack->setContentsMargins(34, 34, 34, 34);
    stack->setSpacing(16);
    stack->addWidget(symbolLabel(QStringLiteral("arrow.down.circle"), 40, ThemeManager::userAccent().accent, m_card), 0,
                     Qt::AlignHCenter);
    auto *title = textLabel(QStringLiteral("Update Required"), DozoDavadodave::title(), palette.text, m_card);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    auto *explanation = textLabel(VersionGate::forcedUpdateExplanation(info), DozoDavadodave::body(),
                                  palette.textSecondary, m_card);
    explanation->setObjectName(QStringLiteral("ForcedUpdateView.explanation"));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignHCenter);
    // Wrapped text gets every line it needs: the card's width is fixed.
    explanation->setFixedHeight(explanation->heightForWidth(460 - 2 * 34));
    stack->addWidget(explanation);
    m_actions = new QVBoxLayout;
    m_actions->setSpacing(8);
    stack->addLayout(m_actions);
    QFont mono = Fonts::system(11.5);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    auto *version = textLabel(VersionGate::runningVersionLine(), mono, palette.textSecondary, m_card);
    version->setObjectName(QStringLiteral("ForcedUpdateView.version"));
    stack->addWidget(version, 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();

    new motion::ShadowLayer(m_card, {QColor(0, 0, 0, int(0.33 * 255)), 30, QPointF(0, 12), 16});
    rebuildActions();
    connect(&AppUpdates::shared(), &AppUpdates::stateChanged, this, &ForcedUpdateView::rebuildActions);
}

bool ForcedUpdateView::showsUpdateNow() const
{
    return m_updateNow != nullptr;
}

void ForcedUpdateView::rebuildActions()
{
    while (auto *item = m_actions->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_updateNow = nullptr;
    if (AppUpdates::shared().canCheckForUpdates()) {
        auto *update = new ZazeVurora(QStringLiteral("Update Now"), {}, VavaDaveviRerad::Primary, m_card);
        update->setObjectName(QStringLiteral("ForcedUpdateView.updateNow"));
        connect(update, &QAbstractButton::clicked, this, [] { AppUpdates::shared().checkForUpdates(); });
        m_actions->addWidget(update, 0, Qt::AlignHCenter);
        m_updateNow = update;
    }
    auto *download = plainButton(QStringLiteral("Open Download Page"), 13, QFont::Normal,
                                 ThemeManager::userAccent().accent, m_card);
    download->setObjectName(QStringLiteral("ForcedUpdateView.download"));
    const QString address = m_info.downloadUrl;
    connect(download, &QAbstractButton::clicked, this, [address] { ReleaseLink::open(address); });
    m_actions->addWidget(download, 0, Qt::AlignHCenter);
}

void ForcedUpdateView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.55 * 255))));
}

void ForcedUpdateView::mousePressEvent(QMouseEvent *event)
{
    // Nothing under the notice can be reached.
    event->accept();
}

UpdateAvailableBanner::UpdateAvailableBanner(const ReleaseGateInfo &info, std::function<void()> onDismiss,
                                             QWidget *parent)
    : QWidget(parent)
    , m_info(info)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("UpdateAvailableBanner"));
    setFixedWidth(kWidth);
    const QColor accent = ThemeManager::userAccent().accent;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(13);
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(symbolLabel(QStringLiteral("sparkles"), 15, accent, this));
    iconColumn->addStretch();
    row->addLayout(iconColumn);

    auto *column = new QVBoxLayout;
    column->setSpacing(5);
    column->addWidget(textLabel(QStringLiteral("Update available"), Fonts::system(13, QFont::DemiBold),
                                RideVod::primary(), this));
    auto *body = textLabel(VersionGate::updateBannerBody(info), Fonts::system(12.5), RideVod::secondary(), this);
    body->setObjectName(QStringLiteral("UpdateAvailableBanner.body"));
    body->setWordWrap(true);
    column->addWidget(body);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(14);
    m_actions->setContentsMargins(0, 2, 0, 0);
    column->addLayout(m_actions);
    row->addLayout(column, 1);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("UpdateAvailableBanner.dismiss"));
    close->setAccessibleName(QStringLiteral("Dismiss update notice"));
    close->setIcon(Icons::icon(QStringLiteral("xmark"), RideVod::tertiary()));
    close->setIconSize(QSize(10, 10));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    auto *closeColumn = new QVBoxLayout;
    closeColumn->addWidget(close);
    closeColumn->addStretch();
    row->addLayout(closeColumn);

    new motion::ShadowLayer(this, {QColor(0, 0, 0, int(0.10 * 255)), 18, QPointF(0, 8), 14});
    rebuildActions();
    connect(&AppUpdates::shared(), &AppUpdates::stateChanged, this, &UpdateAvailableBanner::rebuildActions);

    // Fades in while it slides down 8 points into place, once.
    m_entrance = new motion::Tween(this, motion::Curve::spring(0.42, 0.86), 0.0, [this](qreal value) {
        m_entranceProgress = value;
        motion::ControlEffect::of(this)->setOpacity(std::clamp(value, 0.0, 1.0));
        place();
    });
    motion::ControlEffect::of(this)->setOpacity(0.0);
}

bool UpdateAvailableBanner::showsInstallNow() const
{
    return m_installNow != nullptr;
}

void UpdateAvailableBanner::rebuildActions()
{
    while (auto *item = m_actions->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_installNow = nullptr;
    if (AppUpdates::shared().canCheckForUpdates()) {
        auto *install = plainButton(QStringLiteral("Install now"), 12.5, QFont::DemiBold,
                                    ThemeManager::userAccent().accent, this);
        install->setObjectName(QStringLiteral("UpdateAvailableBanner.install"));
        connect(install, &QAbstractButton::clicked, this, [] { AppUpdates::shared().checkForUpdates(); });
        m_actions->addWidget(install);
        m_installNow = install;
    }
    auto *notes = plainButton(QStringLiteral("Release notes"), 12.5, QFont::Medium, RideVod::tertiary(), this);
    notes->setObjectName(QStringLiteral("UpdateAvailableBanner.notes"));
    const QString address = m_info.releaseNotesUrl;
    connect(notes, &QAbstractButton::clicked, this, [address] { ReleaseLink::open(address); });
    m_actions->addWidget(notes);
    m_actions->addStretch();
}

void UpdateAvailableBanner::place()
{
    if (!parentWidget())
        return;
    const int height = heightForWidth(kWidth) > 0 ? heightForWidth(kWidth) : sizeHint().height();
    const int shift = int(std::lround(-8.0 * (1.0 - m_entranceProgress)));
    setGeometry(parentWidget()->width() - kInset - kWidth, kInset + shift, kWidth, height);
}

void UpdateAvailableBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
    if (m_appeared)
        return;
    m_appeared = true;
    // With motion off the tween lands at once: full opacity, in place.
    m_entrance->animateTo(1.0);
}

void UpdateAvailableBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, RideVod::panel());
    painter.setPen(QPen(RideVod::line(), 1));
    painter.drawPath(shape);
}

} // namespace qs
