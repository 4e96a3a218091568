#include "account/views/AuthKit.h"

#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qs {

namespace {

QString rgb(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

struct FloatingLogo {
    const char *mark;
    double x, y, scale, rotation, opacity;
};

// The tools debaters work with, as faint tilted marks.
const FloatingLogo kLogos[] = {
    {"G", 0.16, 0.14, 1.0, -8, 0.14},  {"W", 0.8, 0.12, 1.05, 7, 0.13},  {"T", 0.86, 0.4, 1.15, -5, 0.12},
    {"N", 0.12, 0.42, 1.1, 6, 0.14},   {"P", 0.22, 0.72, 0.95, -6, 0.13}, {"C", 0.78, 0.74, 1.0, 8, 0.14},
    {"Pg", 0.5, 0.86, 0.9, -4, 0.12},  {"Z", 0.5, 0.1, 0.9, 5, 0.12},
};

} // namespace

LoginPreviewPane::LoginPreviewPane(bool lock, QWidget *parent)
    : QWidget(parent)
    , m_lock(lock)
{
    setObjectName(lock ? QStringLiteral("LockPreviewPane") : QStringLiteral("LoginPreviewPane"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LoginPreviewPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    p.fillRect(rect(), LoginPalette::previewBackground());
    const double base = std::max(std::min(W, H) * 0.13, 64.0);
    for (const FloatingLogo &logo : kLogos) {
        const double size = base * logo.scale;
        p.save();
        p.translate(W * logo.x, H * logo.y);
        p.rotate(logo.rotation);
        p.setOpacity(logo.opacity);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(-size / 2, -size / 2, size, size), size * 0.22, size * 0.22);
        p.fillPath(tile, LoginPalette::primary());
        QFont font = p.font();
        font.setPixelSize(int(size * 0.42));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(-size / 2, -size / 2, size, size), Qt::AlignCenter, QString::fromLatin1(logo.mark));
        p.restore();
    }
    const double E = std::clamp(W * 0.26, 130.0, 200.0);
    const QRectF emblem(W / 2 - E / 2, H / 2 - E / 2, E, E);
    QPainterPath shape;
    shape.addRoundedRect(emblem, E * 0.24, E * 0.24);
    // A soft shadow 16 points below the emblem.
    for (int i = 6; i >= 1; --i) {
        p.setOpacity(0.1 / 6);
        QPainterPath shadow;
        shadow.addRoundedRect(emblem.translated(0, 16).adjusted(-i * 3, -i * 3, i * 3, i * 3), E * 0.24 + i * 3,
                              E * 0.24 + i * 3);
        p.fillPath(shadow, Qt::black);
    }
    p.setOpacity(1);
    p.fillPath(shape, LoginPalette::primary());
    p.setPen(Qt::white);
    if (m_lock) {
        // A padlock: shackle and body.
        const double u = E * 0.42;
        QRectF body(emblem.center().x() - u * 0.45, emblem.center().y() - u * 0.05, u * 0.9, u * 0.62);
        QPen pen(Qt::white, u * 0.12);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(body.left() + u * 0.15, body.top() - u * 0.5, u * 0.6, u * 0.9), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(body, u * 0.08, u * 0.08);
    } else {
        QFont font = authkit::serifFont(E * 0.5);
        font.setPixelSize(int(E * 0.55));
        p.setFont(font);
        p.drawText(emblem, Qt::AlignCenter, QStringLiteral("Q"));
    }
}

AuthPageFrame::AuthPageFrame(QWidget *form, bool liftAboveCenter, bool lockPane, QWidget *parent)
    : QWidget(parent)
    , m_lift(liftAboveCenter)
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, LoginPalette::leftBackground());
    setPalette(colours);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("AuthFormColumn"));
    auto *columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_scroll = new QScrollArea(m_column);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(true);
    m_inner->setPalette(colours);
    m_innerLayout = new QVBoxLayout(m_inner);
    m_innerLayout->addStretch(1);
    form->setParent(m_inner);
    m_innerLayout->addWidget(form, 0, Qt::AlignLeft);
    m_innerLayout->addStretch(1);
    m_scroll->setWidget(m_inner);
    columnLayout->addWidget(m_scroll, 1);
    m_version = new QLabel(quillstoneVersionLabel(), m_column);
    m_version->setTextFormat(Qt::PlainText);
    m_version->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(LoginPalette::muted())));
    columnLayout->addWidget(m_version);
    row->addWidget(m_column);

    m_pane = new LoginPreviewPane(lockPane, this);
    row->addWidget(m_pane, 1);
}

void AuthPageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double W = width(), H = height();
    const RegLayout layout(W, H);
    m_column->setFixedWidth(int(layout.formColumnWidth(W)));
    m_pane->setVisible(layout.showPreviewPane);
    const int side = int(layout.sidePadding);
    m_innerLayout->setContentsMargins(side + int(0.4 * layout.sidePadding), 0, side,
                                      m_lift ? int(RegLayout::liftPadding(H)) : 0);
    QFont footer = m_version->font();
    footer.setPointSizeF(layout.footerFontSize * 0.75);
    m_version->setFont(footer);
    m_version->setContentsMargins(side, 0, side, int(layout.footerBottomPadding));
    if (apply)
        apply(layout);
    // Wrapped labels report their height only for a given width, which an
    // aligned layout item never asks for: size the form from its width.
    if (QWidget *form = m_innerLayout->itemAt(1)->widget()) {
        const int formWidth =
            int(std::min(layout.formMaxWidth, layout.formColumnWidth(W) - 2.4 * layout.sidePadding));
        form->setFixedWidth(formWidth);
        form->layout()->activate();
        const int height = form->hasHeightForWidth() ? form->heightForWidth(formWidth) : -1;
        form->setFixedHeight(height > 0 ? height : form->sizeHint().height());
    }
}

namespace authkit {

QFont serifFont(double pointSize)
{
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Untitled Serif")))
        font.setFamily(QStringLiteral("Untitled Serif"));
    else
        font.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(std::max(1, int(pointSize)));
    return font;
}

QLabel *headline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(LoginPalette::primary())));
    return label;
}

QLabel *subtitle(const QString &text, QWidget *parent)
{
    return headline(text, parent);
}

QLineEdit *field(const QString &placeholder, bool secure, QWidget *parent, bool monospaced)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    if (secure) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                  | Qt::ImhNoAutoUppercase);
    }
    if (monospaced) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setWeight(QFont::Medium);
        edit->setFont(mono);
    }
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,128); color: %1; border: 1px solid %2;"
                                       " border-radius: 8px; padding: 0 16px; }"
                                       "QLineEdit:focus { border: 1.5px solid rgba(16,16,16,115); }"
                                       "QLineEdit[invalid=\"true\"] { border: 1px solid %3; }")
                            .arg(rgb(LoginPalette::primary()), rgb(LoginPalette::border()), rgb(DezoDuduvo::error())));
    edit->setMinimumHeight(46);
    return edit;
}

void sizeField(QLineEdit *edit, const RegLayout &layout)
{
    edit->setFixedHeight(int(layout.inputHeight));
    QFont font = edit->font();
    font.setPixelSize(int(layout.inputFontSize));
    edit->setFont(font);
}

QPushButton *primaryButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(46);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " font-weight: 500; }"
                                         "QPushButton:disabled { background: %2; color: white; }")
                              .arg(rgb(LoginPalette::primary()), rgb(LoginPalette::secondary())));
    return button;
}

void setPrimaryBusy(QPushButton *button, bool busy, const QString &idle, const QString &busyText, bool enabled)
{
    button->setText(busy ? busyText : idle);
    button->setEnabled(enabled && !busy);
}

QPushButton *outlineButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 10px; padding: 0 20px; font-size: 15px; font-weight: 600; }")
                              .arg(rgb(LoginPalette::leftBackground()), rgb(LoginPalette::primary()),
                                   rgb(LoginPalette::border())));
    return button;
}

QPushButton *linkButton(const QString &title, QWidget *parent, bool underline)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                         " font-size: 13px; text-decoration: %2; }")
                              .arg(rgb(LoginPalette::muted()), underline ? QStringLiteral("underline")
                                                                         : QStringLiteral("none")));
    return button;
}

QPushButton *backLink(QWidget *parent)
{
    return outlineButton(QStringLiteral("← Back to sign in"), parent);
}

QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("AuthCard"));
    frame->setStyleSheet(QStringLiteral("#AuthCard { background: %1; border: 1px solid %2; border-radius: 32px; }")
                             .arg(rgb(LoginPalette::panel()), rgb(LoginPalette::border())));
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 14));
    frame->setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(28, 28, 28, 28);
    return frame;
}

QLabel *statusRow(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("statusRow"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

namespace {

const QString kStatusTransition = QStringLiteral("statusTransition");

void paintStatusRow(QLabel *row, qreal strength)
{
    // The row sits in a card that draws a shadow effect, so it fades through
    // its text colour rather than through an effect of its own.
    QColor colour = row->property("statusColour").value<QColor>();
    colour.setAlphaF(float(std::clamp(strength, 0.0, 1.0)));
    row->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colour.name(QColor::HexArgb)));
}

// The row's transition, made on first use and owned by the row: 0 gone, 1 shown.
motion::Tween *statusTween(QLabel *row, bool reveal)
{
    if (auto *tween = row->findChild<motion::Tween *>(kStatusTransition, Qt::FindDirectChildrenOnly))
        return tween;
    const motion::Curve curve = reveal ? motion::Curve::easeInOut(0.25) : motion::Curve::easeInOut(0.15);
    auto *tween = new motion::Tween(row, curve, row->isHidden() ? 0.0 : 1.0, [row, reveal](qreal v) {
        const auto *self = row->findChild<motion::Tween *>(kStatusTransition, Qt::FindDirectChildrenOnly);
        const qreal target = self ? self->target() : v;
        // Visibility both ways on every step: a restarted fade can pass
        // through its end value first.
        row->setVisible(v > 0.0 || target > 0.0);
        paintStatusRow(row, v);
        if (!reveal)
            return;
        // Opens from its top edge down to its full height.
        const int full = row->width() > 0 ? row->heightForWidth(row->width()) : row->sizeHint().height();
        row->setMaximumHeight(v >= 1.0 || target <= 0.0 ? QWIDGETSIZE_MAX : int(std::lround(std::max(0.0, v) * full)));
    });
    tween->setObjectName(kStatusTransition);
    return tween;
}

} // namespace

void showStatus(QLabel *row, const std::optional<QString> &message, bool isError, StatusTransition transition)
{
    if (message) {
        row->setText((isError ? QStringLiteral("⚠ ") : QStringLiteral("✓ ")) + *message);
        row->setProperty("statusColour", isError ? DezoDuduvo::error() : DezoDuduvo::success());
    }
    if (transition == StatusTransition::None) {
        row->setVisible(message.has_value());
        if (message)
            paintStatusRow(row, 1.0);
        return;
    }
    const bool reveal = transition == StatusTransition::Reveal;
    motion::Tween *tween = statusTween(row, reveal);
    if (!message) {
        if (reveal)
            tween->jumpTo(0.0); // an error row vanishes at once
        else
            tween->animateTo(0.0);
        return;
    }
    if (row->isHidden()) {
        // Shown first, so the transition runs rather than jumping, from nothing.
        tween->jumpTo(0.0);
        row->show();
    }
    tween->animateTo(1.0);
    if (!tween->running())
        paintStatusRow(row, tween->value()); // the colour may have changed while shown
}

FormHero::FormHero(QWidget *form, QVBoxLayout *layout)
    : headline1(headline(QStringLiteral("Prepare your"), form))
    , headline2(headline(QStringLiteral("next round"), form))
    , tagline(subtitle(QStringLiteral("Your thinking partner for big ambitions"), form))
{
    layout->addWidget(headline1);
    layout->addSpacing(-12);
    layout->addWidget(headline2);
    layout->addSpacing(14);
    layout->addWidget(tagline);
    space = new QWidget(form);
    layout->addWidget(space);
}

void FormHero::applyLayout(const RegLayout &l) const
{
    headline1->setFont(serifFont(l.headlineSize));
    headline2->setFont(serifFont(l.headlineSize));
    tagline->setFont(serifFont(l.descriptionSize));
    tagline->setVisible(l.tier != RegLayout::Tier::VeryCompact);
    space->setFixedHeight(int(l.formBottomPadding));
}

} // namespace authkit
} // namespace qs
