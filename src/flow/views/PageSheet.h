#pragma once

#include "flow/SpeechPage.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsProxyWidget;
class QLabel;

namespace qs {

class PasteAwareTextView;
class SpeechDocListTextView;

// The card that asks before a page is deleted.
class DeletePageConfirmation : public QWidget {
    Q_OBJECT
public:
    explicit DeletePageConfirmation(QWidget *parent = nullptr);
    void setPageNumber(int number);

signals:
    void cancelled();
    void confirmed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_heading = nullptr;
};

// One page of the canvas: a sheet of white paper the size of the page layout
// (taller when its text needs it) with a border and a drop shadow, the page
// label under its lower-left corner and, when deletion is allowed, a delete
// control with its confirmation card at the upper-right corner. The text is
// edited in a SpeechDocListTextView laid inside the margins. The sheet is a
// scene item: the canvas zooms the view, never the sheet, so the text keeps
// its layout at every zoom.
class PageSheet : public QGraphicsObject {
    Q_OBJECT
public:
    PageSheet(const QUuid &pageID, const SpeechPageLayout &layout, QGraphicsItem *parent = nullptr);
    ~PageSheet() override;

    QUuid pageID() const { return m_pageID; }
    void setPageNumber(int number);
    int pageNumber() const { return m_pageNumber; }
    void setCanDelete(bool canDelete);
    bool canDelete() const { return m_canDelete; }
    void setEditable(bool editable);
    void setDocumentFont(const QString &fontName, double fontSize);
    void setPageLayout(const SpeechPageLayout &layout);
    // The other pages' share of the document, for the typing guard.
    void setRestOfDocumentUTF16(std::function<qint64()> rest);

    // Content from the binding. The page's own last edit, or an equal copy,
    // changes nothing; other content replaces the text and keeps the caret's
    // location when the new text is long enough.
    void setContent(const AttributedString &content);
    const AttributedString &lastPushed() const { return m_lastPushed; }

    // The height the sheet is drawn at (see SpeechCanvasPages).
    double renderedPageHeight() const;
    double measuredHeight() const { return m_pageHeight; }
    // Measures the text now (normally 0.15 s after the first request).
    void recalcHeight();

    SpeechDocListTextView *textView() const { return m_textView; }
    QWidget *paper() const { return m_paper; }
    bool isConfirmingDelete() const { return m_confirmingDelete; }
    void setConfirmingDelete(bool open);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    // The user changed the text (the binding's write).
    void contentEdited(const QUuid &pageID, const AttributedString &content);
    // The page's text view takes the format bar.
    void activated(PasteAwareTextView *textView);
    // Confirmed in the card; sent once per confirmation.
    void deleteConfirmed(const QUuid &pageID);
    // The drawn height changed; the canvas lays the column out again.
    void heightChanged();
    // A scroll request for this page: reveal this rectangle (item coordinates).
    void revealRequested(const QRectF &rect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleHeightRecalc();
    void applyGeometry();
    void handleScrollRequest(const QVariantMap &userInfo);

    QUuid m_pageID;
    SpeechPageLayout m_layout;
    int m_pageNumber = 1;
    bool m_canDelete = false;
    bool m_editable = true;
    bool m_confirmingDelete = false;
    double m_pageHeight = 0;
    bool m_completedInitialHeightRecalc = false;
    AttributedString m_lastPushed;
    QTimer m_heightTimer;
    quint64 m_scrollObserver = 0;

    QGraphicsProxyWidget *m_proxy = nullptr;
    QWidget *m_paper = nullptr;
    SpeechDocListTextView *m_textView = nullptr;
    QAbstractButton *m_deleteButton = nullptr;
    DeletePageConfirmation *m_card = nullptr;
    QObject *m_cardSlide = nullptr; // the card's slide (a motion::Tween)
};

} // namespace qs
