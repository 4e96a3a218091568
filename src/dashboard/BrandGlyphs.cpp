#include "BrandGlyphs.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "research/VizizoVoraBrand.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace qs::brand {

namespace {

QFont pixelFont(qreal px, QFont::Weight weight)
{
    QFont f = Fonts::system(12, weight);
    f.setPixelSize(std::max(1, qRound(px)));
    return f;
}

QPainterPath roundedSquare(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The closing quote of the OpenCaselist marks: two heavy commas.
void paintQuote(QPainter &p, const QPointF &centre, qreal size, const QColor &color)
{
    p.save();
    QFont f = pixelFont(size * 1.6, QFont::Black);
    p.setFont(f);
    p.setPen(color);
    const QRectF box(centre.x() - size, centre.y() - size * 0.55, 2 * size, 2 * size);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString(QChar(0x201D)));
    p.restore();
}

// A rising line with its two axes, for the Vizizo Vora marks.
void paintTrend(QPainter &p, const QPointF &centre, qreal size, const QColor &color)
{
    p.save();
    const qreal h = size * 0.9;
    const QRectF box(centre.x() - h / 2, centre.y() - h / 2, h, h);
    QPen pen(color, std::max(1.0, size * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath axes;
    axes.moveTo(box.left(), box.top());
    axes.lineTo(box.left(), box.bottom());
    axes.lineTo(box.right(), box.bottom());
    p.drawPath(axes);
    QPainterPath trend;
    trend.moveTo(box.left() + h * 0.2, box.top() + h * 0.72);
    trend.lineTo(box.left() + h * 0.45, box.top() + h * 0.45);
    trend.lineTo(box.left() + h * 0.63, box.top() + h * 0.6);
    trend.lineTo(box.right(), box.top() + h * 0.18);
    p.drawPath(trend);
    p.restore();
}

void paintSymbol(QPainter &p, const QPointF &centre, const QString &name, qreal px, const QColor &color, qreal dpr)
{
    const int side = std::max(1, qRound(px));
    const QPixmap pix = Icons::pixmap(name, side, color, dpr);
    p.drawPixmap(QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side), pix, QRectF(pix.rect()));
}

} // namespace

Brand brandForIcon(const QString &icon)
{
    if (icon == QLatin1String("brand.tabroom"))
        return Brand::tabroom;
    if (icon == QLatin1String("brand.opencaselist"))
        return Brand::opencaselist;
    if (icon == QLatin1String("brand.vizizovora"))
        return Brand::vizizovora;
    return Brand::none;
}

QPainterPath nsdaFigurePath(const QRectF &rect)
{
    using Quad = std::array<QPointF, 4>;
    static const std::array<Quad, 5> quads{{
        {{{0.40, 0.40}, {0.56, 0.46}, {0.52, 0.60}, {0.38, 0.56}}}, // torso
        {{{0.48, 0.42}, {0.56, 0.48}, {0.94, 0.12}, {0.87, 0.04}}}, // raised arm
        {{{0.40, 0.44}, {0.42, 0.53}, {0.06, 0.50}, {0.07, 0.41}}}, // stretched arm
        {{{0.40, 0.56}, {0.48, 0.60}, {0.26, 0.96}, {0.16, 0.91}}}, // left leg
        {{{0.48, 0.60}, {0.55, 0.55}, {0.77, 0.90}, {0.68, 0.96}}}, // right leg
    }};
    const auto pt = [&rect](const QPointF &u) {
        return QPointF(rect.left() + rect.width() * u.x(), rect.top() + rect.height() * u.y());
    };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Quad &quad : quads) {
        path.moveTo(pt(quad[0]));
        for (int i = 1; i < 4; ++i)
            path.lineTo(pt(quad[i]));
        path.closeSubpath();
    }
    return path;
}

QRectF figureMarkSquare(const QRectF &offered)
{
    const qreal s = std::min(offered.width(), offered.height());
    return QRectF(offered.topLeft(), QSizeF(s, s));
}

QRectF figureHeadRect(const QPointF &origin, qreal s)
{
    return QRectF(origin.x() + s * 0.32, origin.y() + s * 0.06, s * 0.20, s * 0.20);
}

qreal badgeCornerRadius(qreal size, std::optional<qreal> cornerRadius)
{
    return cornerRadius.value_or(size * 0.24);
}

qreal glyphStrokeWidth(qreal size)
{
    return std::max(size * 0.09, 1.2);
}

qreal brandGlyphExtent(Brand brand, qreal fontSize)
{
    return fontSize * (brand == Brand::opencaselist ? 1.4 : 1.35);
}

void paintNSDAFigureMark(QPainter &p, const QRectF &offered, std::optional<QColor> color)
{
    const QRectF square = figureMarkSquare(offered);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color.value_or(BrandMark::nsdaYellow()));
    p.drawPath(nsdaFigurePath(square));
    p.setBrush(color.value_or(BrandMark::nsdaOrange()));
    p.drawEllipse(figureHeadRect(square.topLeft(), square.width()));
    p.restore();
}

void paintOpenCaselistGlyph(QPainter &p, const QPointF &centre, qreal size, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = glyphStrokeWidth(size);
    // The stroke lies wholly inside the circle.
    const QRectF circle(centre.x() - size / 2 + w / 2, centre.y() - size / 2 + w / 2, size - w, size - w);
    p.setPen(QPen(color, w));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    paintQuote(p, centre - QPointF(0, size * 0.02), size * 0.4, color);
    p.restore();
}

void paintVizizoVoraGlyph(QPainter &p, const QPointF &centre, qreal size, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = glyphStrokeWidth(size);
    const QRectF square(centre.x() - size / 2 + w / 2, centre.y() - size / 2 + w / 2, size - w, size - w);
    p.setPen(QPen(color, w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedSquare(square, std::max(0.0, size * 0.26 - w / 2)));
    paintTrend(p, centre, size * 0.46, color);
    p.restore();
}

void paintBrandGlyph(QPainter &p, const QPointF &centre, const QString &icon, qreal fontSize, const QColor &color,
                     bool monochrome, qreal dpr)
{
    const Brand brand = brandForIcon(icon);
    const qreal extent = brandGlyphExtent(brand, fontSize);
    switch (brand) {
    case Brand::tabroom:
        paintNSDAFigureMark(p, QRectF(centre.x() - extent / 2, centre.y() - extent / 2, extent, extent),
                            monochrome ? std::optional<QColor>(color) : std::nullopt);
        return;
    case Brand::opencaselist:
        paintOpenCaselistGlyph(p, centre, extent, color);
        return;
    case Brand::vizizovora:
        paintVizizoVoraGlyph(p, centre, extent, color);
        return;
    case Brand::none:
        paintSymbol(p, centre, icon, fontSize, color, dpr);
        return;
    }
}

void paintNSDALogoBadge(QPainter &p, const QRectF &square, std::optional<qreal> cornerRadius)
{
    const qreal s = square.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedSquare(square, badgeCornerRadius(s, cornerRadius)), BrandMark::nsdaBlue());
    if (!nsdaBadgeShowsName(s)) {
        const qreal m = s * 0.62;
        paintNSDAFigureMark(p, QRectF(square.center().x() - m / 2, square.center().y() - m / 2, m, m));
        p.restore();
        return;
    }
    // Figure, then the association's name in a column beside it.
    const qreal inset = s * 0.1;
    const qreal mark = s * 0.33;
    const qreal spacing = s * 0.07;
    const qreal textLeft = square.left() + inset + mark + spacing;
    const qreal textWidth = square.right() - inset - textLeft;
    const QStringList lines{QStringLiteral("NATIONAL"), QStringLiteral("SPEECH & DEBATE"),
                            QStringLiteral("ASSOCIATION")};
    const auto fitted = [textWidth](QFont font, const QString &text) {
        // One line each, shrinking to half size at most to fit.
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(text);
        if (width > textWidth && width > 0) {
            const qreal scale = std::max(0.5, textWidth / width);
            font.setPixelSize(std::max(1, int(font.pixelSize() * scale)));
        }
        return font;
    };
    QFont nameFont = pixelFont(s * 0.075, QFont::Bold);
    QFont leagueFont = pixelFont(s * 0.042, QFont::DemiBold);
    leagueFont.setLetterSpacing(QFont::AbsoluteSpacing, s * 0.004);
    const qreal lineGap = s * 0.012;
    qreal columnHeight = 0;
    for (const QString &line : lines)
        columnHeight += QFontMetricsF(fitted(nameFont, line)).height() + lineGap;
    const QString league = QStringLiteral("NATIONAL FORENSIC LEAGUE");
    columnHeight += s * 0.02 + QFontMetricsF(fitted(leagueFont, league)).height();
    const qreal rowHeight = std::max(mark, columnHeight);
    const qreal top = square.center().y() - rowHeight / 2;
    paintNSDAFigureMark(p, QRectF(square.left() + inset, square.center().y() - mark / 2, mark, mark));
    qreal y = top + (rowHeight - columnHeight) / 2;
    p.setPen(Qt::white);
    for (const QString &line : lines) {
        const QFont f = fitted(nameFont, line);
        p.setFont(f);
        const qreal h = QFontMetricsF(f).height();
        p.drawText(QRectF(textLeft, y, textWidth + s, h), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += h + lineGap;
    }
    y += s * 0.02;
    const QFont f = fitted(leagueFont, league);
    p.setFont(f);
    p.setPen(BrandMark::nsdaGray());
    p.drawText(QRectF(textLeft, y, textWidth + s, QFontMetricsF(f).height()), Qt::AlignLeft | Qt::AlignVCenter, league);
    p.restore();
}

void paintOpenCaselistLogoBadge(QPainter &p, const QRectF &square, std::optional<qreal> cornerRadius, bool onDark)
{
    const qreal s = square.width();
    const qreal r = badgeCornerRadius(s, cornerRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedSquare(square, r), Qt::white);
    const qreal ring = s * 0.64;
    const qreal w = s * 0.055;
    p.setPen(QPen(RideVod::primary(), w));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(square.center().x() - ring / 2 + w / 2, square.center().y() - ring / 2 + w / 2, ring - w,
                         ring - w));
    paintQuote(p, square.center() - QPointF(0, s * 0.01), s * 0.24, RideVod::primary());
    if (!onDark) {
        p.setPen(QPen(RideVod::line(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedSquare(square.adjusted(0.5, 0.5, -0.5, -0.5), r));
    }
    p.restore();
}

void paintVizizoVoraLogoBadge(QPainter &p, const QRectF &square, std::optional<qreal> cornerRadius)
{
    const qreal s = square.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedSquare(square, badgeCornerRadius(s, cornerRadius)), VizizoVoraBrand::navy());
    paintTrend(p, square.center(), s * 0.4, VizizoVoraBrand::orange());
    p.restore();
}

void paintBrandOrSymbolIcon(QPainter &p, const QPointF &centre, const QString &icon, const QColor &symbolColor,
                            qreal dpr)
{
    const QRectF badge(centre.x() - 10, centre.y() - 10, 20, 20);
    switch (brandForIcon(icon)) {
    case Brand::tabroom:
        paintNSDALogoBadge(p, badge, 5);
        return;
    case Brand::opencaselist:
        paintOpenCaselistLogoBadge(p, badge, 5, true);
        return;
    case Brand::vizizovora:
        paintVizizoVoraLogoBadge(p, badge, 5);
        return;
    case Brand::none:
        paintSymbol(p, centre, icon, 12, symbolColor, dpr);
        return;
    }
}

} // namespace qs::brand
