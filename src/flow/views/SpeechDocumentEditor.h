#pragma once

#include "flow/SpeechDocumentEditorModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace qs {

class DocFindBar;
class EditorFormatBar;
class FormatBarState;
class FormatBarStateBinder;
class PasteAwareTextView;
class SpeechCollabBanner;
class SpeechPagesCanvas;
namespace motion {
class Tween;
}

// The flow's speech document as letter-size pages: its own format bar (or
// the host's), the read-only and safety banners, the find bar, the paged
// canvas and the word count. The rules live in SpeechDocumentEditorModel.
//
// The host (the document pane) creates it with:
//   binding          the open flow and its live session (SpeechDocumentBinding)
//   placement        compact beside the grid; nearby guest (read-only)
//   sharedFormatBar  true when the host's own format bar follows the pages;
//                    it listens to activeTextViewChanged
// and tells it:
//   storedContentChanged()  flow.speechDocContent (or the flow) changed
//   requestFind()           the host's find command
// Destroying the editor saves an unsaved draft into the flow (and asks the
// host to save), or keeps a recovery copy when that cannot be done.
class SpeechDocumentEditor : public QWidget {
    Q_OBJECT
public:
    SpeechDocumentEditor(SpeechDocumentBinding binding, SpeechDocumentEditorModel::Placement placement,
                         bool sharedFormatBar, std::shared_ptr<FlowEditorScheduler> scheduler = {},
                         DetachedWork *work = nullptr, QWidget *parent = nullptr);
    ~SpeechDocumentEditor() override;

    SpeechDocumentEditorModel &model() { return *m_model; }
    void storedContentChanged() { m_model->storedContentChanged(); }
    void requestFind() { m_model->requestFind(); }

    SpeechPagesCanvas *canvas() const { return m_canvas; }
    EditorFormatBar *formatBar() const { return m_formatBar; }
    DocFindBar *findBar() const { return m_findBar; }
    QString wordCountText() const;
    QString readOnlyBannerText() const;
    bool readOnlyBannerShown() const;
    bool safetyBannerShown() const;
    // The line over the pages naming collaborators typing in the document.
    QString coEditorBannerText() const;
    void setCoEditors(const QHash<QString, RemoteCursor> &cursors);

    static QString wordCountLabel(int count);

signals:
    // The page text view that has focus, for a host whose format bar follows it.
    void activeTextViewChanged(PasteAwareTextView *textView);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void placeWordChip();
    void attachFormatBar(PasteAwareTextView *textView);
    void releaseCommentSlot();

    std::shared_ptr<FlowEditorScheduler> m_scheduler;
    std::unique_ptr<SpeechDocumentEditorModel> m_model;
    bool m_sharedFormatBar = false;
    QString m_fontName;
    double m_fontSize = 11;
    const QUuid m_commentHandlerToken = QUuid::createUuid();

    QWidget *m_formatRow = nullptr;
    FormatBarState *m_barState = nullptr;
    FormatBarStateBinder *m_binder = nullptr;
    EditorFormatBar *m_formatBar = nullptr;
    QWidget *m_readOnlyBanner = nullptr;
    QLabel *m_readOnlyText = nullptr;
    QLabel *m_safetyBanner = nullptr;
    QWidget *m_findRow = nullptr;
    DocFindBar *m_findBar = nullptr;
    motion::Tween *m_findReveal = nullptr;
    QWidget *m_canvasArea = nullptr;
    SpeechPagesCanvas *m_canvas = nullptr;
    SpeechCollabBanner *m_coEditorBanner = nullptr;
    QWidget *m_wordChip = nullptr;
    QLabel *m_wordText = nullptr;
    QPointer<PasteAwareTextView> m_activeTextView;
    int m_shownFindToken = 0;
    bool m_wasReadOnly = false;
    bool m_couldEdit = true;
};

} // namespace qs
