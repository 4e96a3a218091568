#pragma once

#include "platform/AttributedString.h"
#include "richtext/ContentSizeGate.h"
#include "richtext/GridKeys.h"

#include <QTextEdit>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;

namespace qs {

// The text view of grid cells and speech-document pages. Qt offers no veto
// before a change, so every entry point that changes text (keys, committed
// input-method text, paste and drop, cut, undo and redo, formatting) goes
// through one gate (runApprovedEdit) that checks the UTF-8 budget first; a
// change that slipped past anyway and made the text grow over the limit is
// undone right after it (the backstop).
class PasteAwareTextView : public QTextEdit {
    Q_OBJECT
public:
    enum class Kind { Cell, SpeechPage };

    static constexpr qsizetype kNotFound = -1;
    static constexpr qsizetype kAIScalarLimit = 20'000;
    static constexpr qsizetype kAIUtf8Limit = 80'000;
    static constexpr qsizetype kAIUtf16Limit = 40'000;
    static inline const QString AIQueryNotification = QStringLiteral("QSAIQueryFromSelection");
    static inline const QString EvidencePrefix = QStringLiteral(
        "Find recent, credible evidence I can cite on this, with author, publication, and date:\n\n");

    explicit PasteAwareTextView(Kind kind = Kind::Cell, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    qint64 contentUTF8Limit() const;
    qint64 pasteboardByteLimit() const;

    // Handlers set by the owners.
    std::function<void(const QString &)> onAddComment;
    std::function<bool(FlowGridKeyMove)> onGridKeyMove;
    std::function<void(PasteAwareTextView *)> onPaste; // the editor's paste handling; default: the menu
    static std::function<void(const QString &)> &speechCommentHandler();
    void setRestOfDocumentUTF16(std::function<qint64()> rest);

    // The last selection of at least one character, or location kNotFound.
    TextRange lastNonEmptySelection() const { return m_lastNonEmptySelection; }
    void collapseVisibleSelectionToCaret();
    void clearStoredFormattingSelection() { m_lastNonEmptySelection = {kNotFound, 0}; }

    // Loads text without the gate (a programmatic replacement).
    void loadAttributedText(const AttributedString &text, std::optional<qint64> knownUTF8Bytes);
    void noteProgrammaticContentReplacement(std::optional<qint64> knownUTF8Bytes);

    // The gate: approves replacing `range` with `replacement` (none: an
    // attribute-only change), runs `edit` and completes the count. Refusal
    // beeps and changes nothing.
    bool runApprovedEdit(TextRange range, std::optional<QString> replacement, const std::function<void()> &edit);

    double measuredContentHeight() const;
    void presentPasteOptionsMenu();
    QMenu *buildPasteOptionsMenu();
    // The cell's fixed formatting menu (Bold, Italic, Underline, Change Font...).
    void setFormattingMenu(QMenu *menu) { m_formattingMenu = menu; }
    QMenu *contextMenuForSelection();

    // Pastes from `source` (the clipboard when null).
    bool performPlainTextPaste(const QMimeData *source = nullptr);
    bool performOriginalPaste(const QMimeData *source = nullptr);
    void performAddComment();
    void performAskQuillstoneAI(const QString &text = {});
    void performEvidenceSearch(const QString &text = {});
    bool guardedUndo();
    bool guardedRedo();

    QString selectedPlainText() const;
    TextRange selectionRange() const;
    // Beeps; the one place every refusal goes through.
    void refuse();
    int refusalCount() const { return m_refusals; }

signals:
    void textEdited();     // a user change completed (not a load)
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Formatting shortcuts; true when handled.
    virtual bool handleShortcut(QKeyEvent *event);

private:
    // One undo (or redo) step, taken back when it would leave the text over
    // the size limit.
    bool guardedHistoryStep(bool undo);
    std::optional<QString> safePlainPasteboardString(const QMimeData *source);
    bool pasteboardPayloadIsSafe(const QMimeData *source);
    void onContentsChange(int position, int removed, int added);
    void onSelectionChanged();
    void postAIQuery(const QString &text, const QString &prefix);

    Kind m_kind;
    ContentSizeGate m_gate;
    TextRange m_lastNonEmptySelection{kNotFound, 0};
    bool m_deliberateCollapse = false;
    bool m_inApprovedEdit = false;
    bool m_changedInEdit = false;
    bool m_loading = false;
    bool m_revertingOversize = false;
    qint64 m_lastKnownBytes = 0;
    int m_refusals = 0;
    QMenu *m_formattingMenu = nullptr;
};

// The range formatting acts on: the selection, or, when it is empty, the
// view's remembered selection while that still lies inside the text.
TextRange flowFormattingRange(const QTextEdit *view);

} // namespace qs
