#include "flow/SpeechCanvasModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qs {

namespace SpeechCanvasZoom {
double clampedMagnification(double requested)
{
    if (!std::isfinite(requested))
        return 1.0;
    return std::clamp(requested, kMinZoom, kMaxZoom);
}
} // namespace SpeechCanvasZoom

using namespace SpeechCanvasZoom;

void SpeechCanvasZoomModel::setZoom(double requested)
{
    m_userAdjusted = true;
    const double value = std::isfinite(requested) ? requested : m_fitZoom;
    m_zoom = std::isfinite(value) ? std::clamp(value, kMinZoom, kMaxZoom) : 1.0;
}

void SpeechCanvasZoomModel::resetZoomToFit()
{
    m_userAdjusted = false;
    m_zoom = std::isfinite(m_fitZoom) ? std::clamp(m_fitZoom, kMinZoom, kMaxZoom) : 1.0;
}

void SpeechCanvasZoomModel::applyFitZoom(double containerWidth, double pageWidth)
{
    if (!std::isfinite(containerWidth) || !std::isfinite(pageWidth) || containerWidth <= 0 || pageWidth <= 0)
        return;
    // The largest zoom at which the page still fits, and the fit itself,
    // which never goes above 100 %. A hand-chosen zoom is measured against
    // the former: comparing it with the capped fit would pull every zoom
    // above 100 % back down at the first width change.
    const double room = std::clamp((containerWidth - kFitHorizontalRoom) / pageWidth, kMinZoom, kMaxZoom);
    m_fitZoom = std::min(room, kMaxFitZoom);
    if (!m_userAdjusted)
        m_zoom = m_fitZoom;
    else if (room < m_zoom)
        m_zoom = room;
}

void SpeechCanvasZoomModel::takeMagnificationFromView(double magnification)
{
    m_zoom = clampedMagnification(magnification);
}

int SpeechCanvasZoomModel::safeZoomPercent() const
{
    if (!std::isfinite(m_zoom))
        return 100;
    return int(std::round(std::clamp(m_zoom, kMinZoom, kMaxZoom) * 100.0));
}

namespace SpeechCanvasPages {

bool appendPage(QList<SpeechPage> &pages, const AttributedString &blankContent)
{
    if (pages.size() >= SpeechDocLimits::kMaxPages)
        return false;
    SpeechPage page;
    page.content = blankContent;
    pages.append(page);
    return true;
}

bool deletePage(QList<SpeechPage> &pages, const QUuid &id)
{
    if (pages.size() < 2)
        return false;
    const qsizetype removed = pages.removeIf([&](const SpeechPage &page) { return page.id == id; });
    if (pages.isEmpty()) // ids are unique, but the document never ends up empty
        pages.append(SpeechPage{});
    return removed > 0;
}

int pageNumber(const QList<SpeechPage> &pages, const QUuid &id)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i).id == id)
            return int(i + 1);
    }
    return 1;
}

qint64 utf16LengthExcluding(const QList<SpeechPage> &pages, const QUuid &id)
{
    const qint64 whole = SpeechDocPaging::joinedLength(pages);
    if (whole == std::numeric_limits<qint64>::max())
        return whole;
    qint64 own = 0;
    for (const SpeechPage &page : pages) {
        if (page.id == id)
            own += page.content.length();
    }
    return whole - own;
}

double renderedPageHeight(const SpeechPageLayout &layout, double measuredHeight)
{
    const double layoutHeight = std::isfinite(layout.height) && layout.height > 0 ? layout.height : 792.0;
    if (std::isfinite(measuredHeight) && measuredHeight > 0)
        return std::max(layoutHeight, measuredHeight);
    return layoutHeight;
}

std::optional<double> wantedPageHeight(double usedHeight, const SpeechPageLayout &layout)
{
    const double margins = layout.topMargin + layout.bottomMargin;
    if (!std::isfinite(usedHeight) || !std::isfinite(margins) || !std::isfinite(layout.height))
        return std::nullopt;
    if (usedHeight < 0 || margins < 0 || layout.height <= 0)
        return std::nullopt;
    return std::max(layout.height, usedHeight + margins);
}

std::optional<TextRange> scrollTargetRange(const QString &text, qint64 location, std::optional<qint64> length)
{
    const qint64 n = text.size();
    if (n < 1)
        return std::nullopt;
    const qint64 target = std::clamp<qint64>(location, 0, n - 1);
    if (length && *length >= 1 && *length <= n - target)
        return TextRange{qsizetype(target), qsizetype(*length)};
    // The paragraph holding the target: between the surrounding paragraph
    // separators, its own terminator included.
    auto isSeparator = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0x2028) || c == QChar(0x000C);
    };
    qint64 start = target;
    while (start > 0 && !isSeparator(text.at(start - 1)))
        --start;
    qint64 end = target;
    while (end < n && !isSeparator(text.at(end)))
        ++end;
    if (end < n)
        ++end;
    return TextRange{qsizetype(start), qsizetype(end - start)};
}

} // namespace SpeechCanvasPages

} // namespace qs
