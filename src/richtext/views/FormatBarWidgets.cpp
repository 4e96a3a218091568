#include "richtext/views/FormatBarWidgets.h"

#include "platform/DesignTokens.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Symbols the icon set lacks stand in with their nearest neighbours.
QString availableSymbol(const QString &symbol)
{
    if (Icons::hasIcon(symbol))
        return symbol;
    if (symbol == QLatin1String("highlighter"))
        return QStringLiteral("pencil.line");
    if (symbol == QLatin1String("eraser"))
        return QStringLiteral("xmark.circle");
    return symbol;
}

} // namespace

FormatBarTheme FormatBarTheme::standard()
{
    return {Color::hex(0x4F6BED), Color::hex(0xFFFFFF), Color::hex(0xF6F6F4), Color::hex(0x1F2328),
            Color::hex(0x59636E), Color::hex(0x8C959F), Color::hex(0xD8DEE4)};
}

FormatBarChip::FormatBarChip(const QString &symbol, double pointSize, const QString &help, const FormatBarTheme &theme,
                             QWidget *parent)
    : QAbstractButton(parent), m_symbol(availableSymbol(symbol)), m_pointSize(FormatBar::glyphPointSize(pointSize)),
      m_theme(theme)
{
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(28, 26);
    setCursor(Qt::PointingHandCursor);
    m_hover = new motion::HoverProgress(this, motion::Curve::easeInOut(0.15));
}

void FormatBarChip::setActive(bool active)
{
    if (m_active != active) {
        m_active = active;
        update();
    }
}

void FormatBarChip::setSwatch(const std::optional<QColor> &colour)
{
    m_swatch = colour;
    update();
}

void FormatBarChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    if (m_active)
        p.fillPath(shape, withAlpha(m_theme.accent, 0.14));
    else if (isEnabled() && m_hover->value() > 0)
        p.fillPath(shape, withAlpha(m_theme.text, 0.06 * m_hover->value()));
    const QColor tint = !isEnabled() ? withAlpha(m_theme.textTertiary, 0.5)
                        : m_active   ? m_theme.accent
                                     : m_theme.textSecondary;
    const int glyph = int(std::round(m_pointSize * 4.0 / 3.0)); // points to pixels at 96 dpi
    const int barHeight = m_swatch ? 5 : 0;
    const QRect glyphRect((width() - glyph) / 2, (height() - glyph - barHeight) / 2, glyph, glyph);
    if (!m_letter.isEmpty()) {
        QFont f = Fonts::system(12, QFont::DemiBold);
        p.setFont(f);
        p.setPen(tint);
        p.drawText(glyphRect.adjusted(-4, -2, 4, 2), Qt::AlignCenter, m_letter);
    } else {
        p.drawPixmap(glyphRect, Icons::pixmap(m_symbol, glyph, tint, devicePixelRatioF()));
    }
    if (m_swatch) {
        QColor bar = *m_swatch;
        bar.setAlpha(255);
        const QRectF barRect((width() - 15) / 2.0, glyphRect.bottom() + 3, 15, 3);
        QPainterPath barPath;
        barPath.addRoundedRect(barRect, 1, 1);
        p.fillPath(barPath, bar);
    }
}

VerbatimStyleChip::VerbatimStyleChip(VerbatimStyle style, const FormatBarTheme &theme, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_theme(theme)
{
    setFixedSize(106, 54);
    m_hover = new motion::HoverProgress(this, motion::Curve::easeInOut(0.15));
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Apply %1 style").arg(verbatim::displayName(style)));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
}

void VerbatimStyleChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1, -1.5, -3);
    // Shadow: a soft offset copy of the shape.
    // Hover deepens the shadow and tints the fill and outline with the accent.
    const qreal h = m_hover->value();
    const auto mix = [h](const QColor &from, const QColor &to) {
        return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * h,
                                from.greenF() + (to.greenF() - from.greenF()) * h,
                                from.blueF() + (to.blueF() - from.blueF()) * h,
                                from.alphaF() + (to.alphaF() - from.alphaF()) * h);
    };
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 1 + h), 8, 8);
    p.fillPath(shadow, QColor(0, 0, 0, int(std::lround(10 + 16 * h))));
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, m_theme.background);
    p.fillPath(shape, withAlpha(m_theme.accent, 0.10 * h));
    p.setPen(QPen(mix(m_theme.border, m_theme.accent), 1.0 + 0.5 * h));
    p.drawPath(shape);

    // The name in the style's preview font, shrinking to 55 % before cutting.
    QFont font = verbatim::previewFont(m_style);
    font.setUnderline(verbatim::isUnderlined(m_style));
    const QRectF inner = box.adjusted(6, 6, -6, -6);
    const QString name = verbatim::displayName(m_style);
    const double full = font.pointSizeF();
    for (double scale = 1.0; scale >= 0.55; scale -= 0.05) {
        font.setPointSizeF(full * scale);
        if (QFontMetricsF(font).horizontalAdvance(name) <= inner.width())
            break;
    }
    QFont caption = Fonts::system(8.5, QFont::Medium);
    const QFontMetricsF nameMetrics(font), captionMetrics(caption);
    const double total = nameMetrics.height() + 3 + captionMetrics.height();
    const double top = inner.top() + (inner.height() - total) / 2;
    p.setFont(font);
    p.setPen(m_theme.text);
    p.drawText(QRectF(inner.left(), top, inner.width(), nameMetrics.height()), Qt::AlignCenter,
               nameMetrics.elidedText(name, Qt::ElideRight, inner.width()));
    p.setFont(caption);
    p.setPen(m_theme.textTertiary);
    p.drawText(QRectF(inner.left(), top + nameMetrics.height() + 3, inner.width(), captionMetrics.height()),
               Qt::AlignCenter, verbatim::specCaption(m_style));
}

VerbatimStyleGallery::VerbatimStyleGallery(const FormatBarTheme &theme, QWidget *parent)
    : QWidget(parent), m_theme(theme)
{
    setFixedWidth(250);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Icons::pixmap(QStringLiteral("text.book.closed"), 15, m_theme.accent, devicePixelRatioF()));
    auto *title = new QLabel(QStringLiteral("Verbatim Styles"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::system(12.5, QFont::DemiBold));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, m_theme.text);
    title->setPalette(pal);
    header->addWidget(symbol);
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (VerbatimStyle style : verbatim::allCases()) {
        auto *chip = new VerbatimStyleChip(style, m_theme, this);
        connect(chip, &QAbstractButton::clicked, this, [this, style] {
            if (onPick)
                onPick(style);
        });
        grid->addWidget(chip, index / 2, index % 2, Qt::AlignCenter);
        m_chips.append(chip);
        ++index;
    }
    column->addLayout(grid);
}

void VerbatimStyleGallery::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.surface);
}

} // namespace qs
