#pragma once

#include "flow/SpeechCanvasModel.h"
#include "flow/SpeechPage.h"
#include "richtext/views/PasteAwareTextView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace qs {

class PageSheet;
class ZoomableScrollView;

// A paged document as a column of paper pages on a zoomable surface, with a
// floating zoom control and an "Add Page" button. The canvas edits the
// caller's page list: the caller sets it with setPages and takes every edit
// back from pagesEdited (page identities are kept, so a page's view and its
// caret survive a round trip). Zoom fits the page to the width (never above
// 100 %) until the user picks a zoom by hand; a click on the percentage
// returns to the fit. Main thread.
//
//     auto *canvas = new SpeechPagesCanvas(parent);
//     canvas->setPages(pages);
//     connect(canvas, &SpeechPagesCanvas::pagesEdited, this, [this](auto pages) { m_pages = pages; });
class SpeechPagesCanvas : public QWidget {
    Q_OBJECT
public:
    explicit SpeechPagesCanvas(QWidget *parent = nullptr);
    ~SpeechPagesCanvas() override;

    void setPages(const QList<SpeechPage> &pages);
    const QList<SpeechPage> &pages() const { return m_pages; }
    void setDocumentFont(const QString &fontName, double fontSize);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setPageLayout(const SpeechPageLayout &layout);

    // The page text view the format bar acts on; cleared before a page is
    // added or removed.
    PasteAwareTextView *activeTextView() const { return m_activeTextView; }

    const SpeechCanvasZoomModel &zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void resetZoomToFit();
    void appendPage();
    void deletePage(const QUuid &pageID);

    ZoomableScrollView *scrollView() const { return m_view; }
    PageSheet *sheet(const QUuid &pageID) const { return m_sheets.value(pageID); }

signals:
    void pagesEdited(const QList<SpeechPage> &pages);
    void activeTextViewChanged(PasteAwareTextView *textView);
    void zoomChanged(double zoom);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncSheets();
    QSizeF layoutColumn();
    void setActiveTextView(PasteAwareTextView *textView);
    void applyZoomToView();
    void placeControls();
    void writeBack();

    QList<SpeechPage> m_pages;
    QString m_fontName = QStringLiteral("Carlito");
    double m_fontSize = 11;
    bool m_editable = true;
    SpeechPageLayout m_layout;
    SpeechCanvasZoomModel m_zoom;
    bool m_shownOnce = false;
    int m_lastWidth = -1;

    ZoomableScrollView *m_view = nullptr;
    QHash<QUuid, PageSheet *> m_sheets;
    QPointer<PasteAwareTextView> m_activeTextView;
    QWidget *m_controls = nullptr;
    QAbstractButton *m_addPage = nullptr;
    QWidget *m_zoomControl = nullptr;
    QAbstractButton *m_percentButton = nullptr;
};

} // namespace qs
