#pragma once

#include "flow/SpeechPage.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The rules of the paged canvas, kept out of its widgets so tests drive them
// without pixels: the zoom (fit to width, hand-chosen steps, the scroll
// host's clamp), the page list operations the canvas offers, the sheet's
// height and the range a scroll request reveals.
namespace qs {

namespace SpeechCanvasZoom {
inline constexpr double kMinZoom = 0.4;
inline constexpr double kMaxZoom = 3.0;
inline constexpr double kMaxFitZoom = 1.0;
inline constexpr double kStep = 0.1;
// Room kept free beside the page column when fitting it to the width.
inline constexpr double kFitHorizontalRoom = 96;
// A magnification moving by no more than this is not applied.
inline constexpr double kApplyThreshold = 0.001;

// What the scroll host shows for a requested magnification: clamped to the
// zoom range, 1.0 for a non-finite value.
double clampedMagnification(double requested);
} // namespace SpeechCanvasZoom

// The canvas's zoom: 1.0 and "fits" at first. A hand-chosen zoom survives
// width changes as long as the page still fits at it (also above 100 %); a
// narrower window lowers it to the largest zoom that fits but leaves it
// hand-chosen.
class SpeechCanvasZoomModel {
public:
    double zoom() const { return m_zoom; }
    double fitZoom() const { return m_fitZoom; }
    bool userAdjustedZoom() const { return m_userAdjusted; }

    // A choice by hand (the minus and plus buttons): a non-finite value means
    // the fit; the result is clamped to the zoom range.
    void setZoom(double requested);
    void zoomOut() { setZoom(m_zoom - SpeechCanvasZoom::kStep); }
    void zoomIn() { setZoom(m_zoom + SpeechCanvasZoom::kStep); }
    // Back to the fit; later width changes drive the zoom again.
    void resetZoomToFit();
    // The page column fits (width − 96) at most at 100 %. Ignored unless both
    // widths are finite and positive.
    void applyFitZoom(double containerWidth, double pageWidth);
    // A magnification the user set on the scroll host itself (a pinch); it
    // does not make the zoom hand-chosen.
    void takeMagnificationFromView(double magnification);

    // The zoom as a rounded percentage (halves away from zero); 100 for a
    // non-finite zoom.
    int safeZoomPercent() const;

private:
    double m_zoom = 1.0;
    double m_fitZoom = 1.0;
    bool m_userAdjusted = false;
};

namespace SpeechCanvasPages {

// Appends an empty page unless the document already has 512. True when a
// page was added.
bool appendPage(QList<SpeechPage> &pages, const AttributedString &blankContent = {});
// Removes the page with `id` unless it is the only page. True when the list
// changed.
bool deletePage(QList<SpeechPage> &pages, const QUuid &id);
// 1-based position of the page; 1 for an id not in the list.
int pageNumber(const QList<SpeechPage> &pages, const QUuid &id);
// The UTF-16 length of the document outside page `id`, measured as the
// joined document (the page-break characters join inserts count), so the
// typing guard and saving use one measure. Saturates instead of overflowing.
qint64 utf16LengthExcluding(const QList<SpeechPage> &pages, const QUuid &id);

// The height a sheet is drawn at: the layout height (792 when it is not
// finite and positive), or the measured content height when taller.
double renderedPageHeight(const SpeechPageLayout &layout, double measuredHeight);
// The height a page wants for text of `usedHeight`: its layout height, or the
// text plus the top and bottom margins when taller. None when a value is not
// usable (not finite, negative, or a layout height that is not positive).
std::optional<double> wantedPageHeight(double usedHeight, const SpeechPageLayout &layout);

// The range a scroll request reveals in `text`: the location clamped into
// the text; (location, length) when a length of at least 1 fits, else the
// paragraph holding the location. None for an empty text.
std::optional<TextRange> scrollTargetRange(const QString &text, qint64 location, std::optional<qint64> length);

} // namespace SpeechCanvasPages

} // namespace qs
