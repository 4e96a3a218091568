#pragma once

#include "platform/AttributedString.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTextDocument>

// HTML in and out of attributed strings. Export makes a small self-contained
// fragment for clipboard copies; import goes through a QTextDocument that
// loads nothing from outside. Errors use the rich-text domain of RtfCodec.h.
namespace qs::html {

struct ImportLimits {
    qsizetype maxBytes = 2 * 1024 * 1024; // the paste limit of one representation
    qsizetype maxDataUrlBytes = 256 * 1024; // inline images up to this size are kept
    int maxNestingDepth = 256; // Qt's importer slows down sharply with depth
    // Qt's importer takes time that grows with the square of a list's items,
    // with images times the length of their paragraph, with style sheets
    // times elements and with every cell of a table (rows × widest span,
    // whatever the markup holds). This bounds that estimate (TooComplex
    // beyond it): about a second on a desktop machine, e.g. one list of
    // 3,000 items or a table of 300,000 cells.
    qint64 maxImportWork = 10'000'000;
    qsizetype maxRuns = 100'000;
    qsizetype maxTextLength = 4'000'000; // UTF-16 units
};

// A QTextDocument that never fetches a resource: no files, no network, no
// style sheets; only small inline data: images of PNG, JPEG or GIF that
// decode as such, handed to Qt as decoded images. Every other image shows as
// refusedImagePlaceholder(). Use it wherever outside HTML is shown.
class ResourceFreeTextDocument : public QTextDocument {
public:
    explicit ResourceFreeTextDocument(qsizetype maxDataUrlBytes = ImportLimits{}.maxDataUrlBytes, QObject *parent = nullptr);

    // PNG bytes of the small grey square that stands for a refused image
    // (loadResource hands it over decoded).
    static QByteArray refusedImagePlaceholder();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    qsizetype m_maxDataUrlBytes;
};

// UTF-8 HTML of the text: paragraphs with inline styles, links as anchors,
// list paragraphs with their markers as text. Deterministic.
QByteArray writeFragment(const AttributedString &text);

// Reads UTF-8 HTML; scripts are ignored and outside resources refused.
// Markup beyond the limits is refused before Qt's importer sees it.
Result<AttributedString> read(QByteArrayView utf8, const ImportLimits &limits = {});

} // namespace qs::html
