#include "richtext/views/PasteAwareTextView.h"

#include "platform/HtmlCodec.h"
#include "platform/Icons.h"
#include "platform/NotificationCenter.h"
#include "platform/RtfCodec.h"
#include "platform/Safety.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace qs {

namespace {

// The document conversion marks a double underline (a Hat heading) with this
// user property beside a single underline; this view draws the second line.
constexpr int kDoubleUnderlineProperty = QTextFormat::UserProperty + 0x5102;

const QStringList &rtfTypes()
{
    static const QStringList types = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                      QStringLiteral("text/richtext")};
    return types;
}

bool isFileOrUrlType(const QString &format)
{
    return format == QLatin1String("text/uri-list") || format == QLatin1String("x-special/gnome-copied-files")
           || format == QLatin1String("application/x-kde4-urilist")
           || format.startsWith(QLatin1String("application/x-qt-windows-mime;value=\"FileName"));
}

QString normalizedTypedText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

} // namespace

PasteAwareTextView::PasteAwareTextView(Kind kind, QWidget *parent)
    : QTextEdit(parent), m_kind(kind),
      m_gate(kind == Kind::SpeechPage ? ContentSizeGate::kSpeechPageContentLimit : ContentSizeGate::kCellContentLimit)
{
    // Outside rich text lands here: a document that never loads a resource.
    setDocument(new html::ResourceFreeTextDocument(html::ImportLimits{}.maxDataUrlBytes, this));
    setAcceptRichText(true);
    connect(document(), &QTextDocument::contentsChange, this, &PasteAwareTextView::onContentsChange);
    connect(this, &QTextEdit::selectionChanged, this, &PasteAwareTextView::onSelectionChanged);
}

qint64 PasteAwareTextView::contentUTF8Limit() const
{
    return m_gate.limit();
}

qint64 PasteAwareTextView::pasteboardByteLimit() const
{
    return m_kind == Kind::SpeechPage ? ContentSizeGate::kSpeechPagePasteboardLimit : ContentSizeGate::kCellPasteboardLimit;
}

std::function<void(const QString &)> &PasteAwareTextView::speechCommentHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

void PasteAwareTextView::setRestOfDocumentUTF16(std::function<qint64()> rest)
{
    m_gate.setRestOfDocumentUTF16(std::move(rest));
}

void PasteAwareTextView::refuse()
{
    ++m_refusals;
    QApplication::beep();
}

TextRange PasteAwareTextView::selectionRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

bool PasteAwareTextView::runApprovedEdit(TextRange range, std::optional<QString> replacement,
                                         const std::function<void()> &edit)
{
    const QString text = toPlainText();
    std::optional<QStringView> view;
    if (replacement)
        view = QStringView(*replacement);
    if (!m_gate.approve(text, range, view)) {
        refuse();
        return false;
    }
    m_inApprovedEdit = true;
    m_changedInEdit = false;
    edit();
    m_inApprovedEdit = false;
    if (m_changedInEdit) {
        m_gate.didChange();
        m_lastKnownBytes = m_gate.knownBytes().value_or(m_lastKnownBytes);
        m_lastNonEmptySelection = {kNotFound, 0};
        emit textEdited();
    }
    return true;
}

void PasteAwareTextView::onContentsChange(int, int removed, int added)
{
    if (m_loading || (removed == 0 && added == 0))
        return;
    if (m_inApprovedEdit) {
        m_changedInEdit = true;
        return;
    }
    // A change that did not pass the gate (undo or redo from the standard
    // menu, an input path Qt adds later): count again, and take back growth
    // over the limit.
    m_gate.didChange();
    const qint64 now = m_gate.currentBytes(toPlainText());
    const qint64 before = m_lastKnownBytes;
    m_lastKnownBytes = now;
    m_lastNonEmptySelection = {kNotFound, 0};
    if (now > m_gate.limit() && now > before && !m_revertingOversize) {
        QTimer::singleShot(0, this, [this] {
            m_revertingOversize = true;
            if (document()->isUndoAvailable())
                document()->undo();
            m_revertingOversize = false;
            refuse();
        });
        return;
    }
    emit textEdited();
}

void PasteAwareTextView::loadAttributedText(const AttributedString &text, std::optional<qint64> knownUTF8Bytes)
{
    m_loading = true;
    const bool undo = isUndoRedoEnabled();
    text.writeTo(*document());
    document()->setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(undo);
    m_loading = false;
    noteProgrammaticContentReplacement(knownUTF8Bytes);
}

void PasteAwareTextView::noteProgrammaticContentReplacement(std::optional<qint64> knownUTF8Bytes)
{
    m_gate.noteProgrammaticReplacement(knownUTF8Bytes);
    m_lastKnownBytes = knownUTF8Bytes ? *knownUTF8Bytes : m_gate.currentBytes(toPlainText());
}

void PasteAwareTextView::onSelectionChanged()
{
    const TextRange range = selectionRange();
    if (range.length >= 1)
        m_lastNonEmptySelection = range;
    else if (!m_deliberateCollapse)
        m_lastNonEmptySelection = {kNotFound, 0};
}

void PasteAwareTextView::collapseVisibleSelectionToCaret()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int caret = std::min(cursor.selectionEnd(), int(document()->characterCount() - 1));
    m_deliberateCollapse = true;
    cursor.setPosition(caret);
    setTextCursor(cursor);
    m_deliberateCollapse = false;
}

void PasteAwareTextView::focusOutEvent(QFocusEvent *event)
{
    // Popup menus (the paste menu, the context menu) take focus only briefly.
    if (event->reason() != Qt::PopupFocusReason) {
        collapseVisibleSelectionToCaret();
        emit editingEnded();
    }
    QTextEdit::focusOutEvent(event);
}

double PasteAwareTextView::measuredContentHeight() const
{
    auto *layout = document()->documentLayout();
    if (!layout)
        return 0;
    return std::ceil(layout->documentSize().height());
}

bool PasteAwareTextView::handleShortcut(QKeyEvent *event)
{
    return TextFormattingHelper::handleShortcut(this, event);
}

void PasteAwareTextView::keyPressEvent(QKeyEvent *event)
{
    const bool composing = !textCursor().block().layout()->preeditAreaText().isEmpty();
    if (composing) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (onGridKeyMove) {
        if (auto move = FlowGridKeyboard::decide(event->key(), event->modifiers())) {
            if (onGridKeyMove(*move)) {
                event->accept();
                return;
            }
        }
    }
    if (handleShortcut(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Never a direct paste: the menu offers plain or original formatting.
        if (onPaste)
            onPaste(this);
        else
            presentPasteOptionsMenu();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        guardedUndo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        guardedRedo();
        return;
    }
    const TextRange selection = selectionRange();
    if (event->matches(QKeySequence::Cut)) {
        runApprovedEdit(selection, QString(), [&] { QTextEdit::keyPressEvent(event); });
        return;
    }
    const QString text = event->text();
    const bool types = !text.isEmpty()
                       && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\r') || text.at(0) == QLatin1Char('\n')
                           || text.at(0) == QLatin1Char('\t'));
    if (types) {
        runApprovedEdit(selection, normalizedTypedText(text), [&] { QTextEdit::keyPressEvent(event); });
        return;
    }
    // Deletions and everything else: never larger than now. What they removed
    // (a character, a word) is not known beforehand, so the next check counts.
    const int revision = document()->revision();
    runApprovedEdit(selection, QString(), [&] { QTextEdit::keyPressEvent(event); });
    if (document()->revision() != revision)
        m_gate.noteProgrammaticReplacement(std::nullopt);
}

void PasteAwareTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        // Preedit only: shown in the layout, not part of the text.
        QTextEdit::inputMethodEvent(event);
        return;
    }
    TextRange range = selectionRange();
    if (event->replacementLength() > 0 && range.length == 0) {
        range.location = std::max<qsizetype>(0, range.location + event->replacementStart());
        range.length = event->replacementLength();
    }
    if (!runApprovedEdit(range, commit, [&] { QTextEdit::inputMethodEvent(event); })) {
        // End the composition without inserting its text.
        QInputMethodEvent cleared(QString(), {});
        QTextEdit::inputMethodEvent(&cleared);
    }
}

bool PasteAwareTextView::guardedUndo()
{
    return guardedHistoryStep(true);
}

bool PasteAwareTextView::guardedRedo()
{
    return guardedHistoryStep(false);
}

bool PasteAwareTextView::guardedHistoryStep(bool undo)
{
    if (!isUndoRedoEnabled() || !(undo ? document()->isUndoAvailable() : document()->isRedoAvailable()))
        return false;
    const qint64 before = m_gate.currentBytes(toPlainText());
    runApprovedEdit({0, 0}, std::nullopt, [&] { undo ? document()->undo() : document()->redo(); });
    m_gate.noteProgrammaticReplacement(std::nullopt);
    const qint64 after = m_gate.currentBytes(toPlainText());
    if (after > m_gate.limit() && after > before) {
        // The step would leave the text over the limit: take it back.
        m_revertingOversize = true;
        undo ? document()->redo() : document()->undo();
        m_revertingOversize = false;
        m_gate.noteProgrammaticReplacement(before);
        refuse();
        return false;
    }
    m_lastKnownBytes = after;
    return true;
}

// ---- paste ----

std::optional<QString> PasteAwareTextView::safePlainPasteboardString(const QMimeData *source)
{
    if (!source || !source->hasText())
        return std::nullopt;
    QByteArray bytes = source->data(QStringLiteral("text/plain;charset=utf-8"));
    if (bytes.isEmpty())
        bytes = source->data(QStringLiteral("text/plain"));
    QString text;
    if (bytes.isEmpty()) {
        text = source->text();
        if (ContentSizeGate::utf8Length(text) > pasteboardByteLimit())
            return std::nullopt;
    } else {
        if (bytes.size() > pasteboardByteLimit())
            return std::nullopt;
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
    }
    if (!m_gate.replacementFits(toPlainText(), selectionRange(), text))
        return std::nullopt;
    return text;
}

bool PasteAwareTextView::pasteboardPayloadIsSafe(const QMimeData *source)
{
    if (!source)
        return false;
    const QStringList formats = source->formats();
    for (const QString &format : formats)
        if (isFileOrUrlType(format))
            return false;
    const bool hasPlainOrRtf = source->hasText()
                               || std::any_of(rtfTypes().begin(), rtfTypes().end(),
                                              [&](const QString &t) { return formats.contains(t); });
    for (const QString &format : formats) {
        const bool rich = rtfTypes().contains(format) || format == QLatin1String("text/html");
        const bool image = format.startsWith(QLatin1String("image/"));
        if (!rich && !image)
            continue;
        // Every representation that is read is size-checked.
        const QByteArray data = source->data(format);
        if (data.isEmpty() || data.size() > pasteboardByteLimit())
            return false;
        if (image && m_kind == Kind::Cell && !hasPlainOrRtf)
            return false;
    }
    return safePlainPasteboardString(source).has_value();
}

bool PasteAwareTextView::performPlainTextPaste(const QMimeData *source)
{
    if (!source)
        source = QApplication::clipboard()->mimeData();
    auto text = safePlainPasteboardString(source);
    if (!text) {
        refuse();
        return false;
    }
    const QString inserted = *text;
    return runApprovedEdit(selectionRange(), inserted, [&] { textCursor().insertText(inserted); });
}

bool PasteAwareTextView::performOriginalPaste(const QMimeData *source)
{
    if (!source)
        source = QApplication::clipboard()->mimeData();
    if (!pasteboardPayloadIsSafe(source)) {
        refuse();
        return false;
    }
    // Outside rich text goes through the bounded codecs, never Qt's importer
    // on its own, and is shown in a document that loads no resources.
    std::optional<AttributedString> rich;
    const QStringList formats = source->formats();
    for (const QString &type : rtfTypes()) {
        if (!formats.contains(type))
            continue;
        rtf::ReadLimits limits;
        limits.maxBytes = pasteboardByteLimit();
        if (auto read = rtf::read(source->data(type), limits)) {
            rich = *read;
            break;
        }
    }
    if (!rich && formats.contains(QStringLiteral("text/html"))) {
        html::ImportLimits limits;
        limits.maxBytes = pasteboardByteLimit();
        if (auto read = html::read(source->data(QStringLiteral("text/html")), limits))
            rich = *read;
    }
    if (!rich) {
        auto plain = safePlainPasteboardString(source);
        if (!plain) {
            refuse();
            return false;
        }
        rich = AttributedString(*plain);
    }
    const AttributedString pasted = *rich;
    return runApprovedEdit(selectionRange(), pasted.string(), [&] {
        html::ResourceFreeTextDocument holder;
        pasted.writeTo(holder);
        QTextCursor cursor = textCursor();
        cursor.insertFragment(QTextDocumentFragment(&holder));
        setTextCursor(cursor);
    });
}

bool PasteAwareTextView::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source)
        return false;
    for (const QString &format : source->formats())
        if (isFileOrUrlType(format))
            return false;
    return QTextEdit::canInsertFromMimeData(source);
}

void PasteAwareTextView::insertFromMimeData(const QMimeData *source)
{
    // Drops and Qt's own paste path: the source's formatting, with every check.
    performOriginalPaste(source);
}

QMenu *PasteAwareTextView::buildPasteOptionsMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Paste as Plain Text"), this, [this] { performPlainTextPaste(); });
    menu->addAction(QStringLiteral("Paste with Original Format"), this, [this] { performOriginalPaste(); });
    return menu;
}

void PasteAwareTextView::presentPasteOptionsMenu()
{
    QMenu *menu = buildPasteOptionsMenu();
    QPoint at = QCursor::pos();
    if (window()) {
        const QRect caret = cursorRect(textCursor());
        at = viewport()->mapToGlobal(caret.bottomLeft());
    }
    menu->popup(at + QPoint(0, 10));
}

// ---- context menu and the AI commands ----

QString PasteAwareTextView::selectedPlainText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    QString text = cursor.selection().toPlainText();
    qsizetype cut = std::min<qsizetype>(text.size(), kAIUtf16Limit);
    if (cut > 0 && cut < text.size() && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    return scalarPrefix(text, kAIScalarLimit, kAIUtf8Limit, kAIUtf16Limit).trimmed();
}

QMenu *PasteAwareTextView::contextMenuForSelection()
{
    QMenu *menu = new QMenu(this);
    if (m_formattingMenu)
        menu->addActions(m_formattingMenu->actions());
    else
        delete std::exchange(menu, createStandardContextMenu());
    const QString text = selectedPlainText();
    if (text.isEmpty())
        return menu;
    QAction *first = menu->actions().value(0);
    auto *ask = new QAction(Icons::icon(QStringLiteral("sparkles")), QStringLiteral("Ask Quillstone AI"), menu);
    connect(ask, &QAction::triggered, this, [this, text] { performAskQuillstoneAI(text); });
    auto *evidence = new QAction(Icons::icon(QStringLiteral("doc.text.magnifyingglass")),
                                 QStringLiteral("Find evidence for this"), menu);
    connect(evidence, &QAction::triggered, this, [this, text] { performEvidenceSearch(text); });
    menu->insertAction(first, ask);
    menu->insertAction(first, evidence);
    menu->insertSeparator(first);
    return menu;
}

void PasteAwareTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenuForSelection();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PasteAwareTextView::postAIQuery(const QString &given, const QString &prefix)
{
    const QString text = scalarPrefix(given.isEmpty() ? selectedPlainText() : given, kAIScalarLimit, kAIUtf8Limit,
                                      kAIUtf16Limit)
                             .trimmed();
    if (text.isEmpty())
        return;
    const QString query = scalarPrefix(prefix + text, kAIScalarLimit, kAIUtf8Limit, kAIUtf16Limit);
    NotificationCenter::defaultCenter().post(AIQueryNotification, {}, {{QStringLiteral("text"), query}});
}

void PasteAwareTextView::performAskQuillstoneAI(const QString &text)
{
    postAIQuery(text, QString());
}

void PasteAwareTextView::performEvidenceSearch(const QString &text)
{
    postAIQuery(text, EvidencePrefix);
}

void PasteAwareTextView::performAddComment()
{
    auto handler = onAddComment;
    if (!handler && m_kind == Kind::SpeechPage)
        handler = speechCommentHandler();
    if (!handler)
        return;
    const QTextCursor cursor = textCursor();
    handler(cursor.hasSelection() ? cursor.selection().toPlainText() : QString());
}

void PasteAwareTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // Links in rich text open only as http, https or mailto, on Ctrl+click.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QString anchor = anchorAt(event->position().toPoint());
        if (!anchor.isEmpty()) {
            safety::openExternalUrl(QUrl(anchor), safety::HttpLinks::Allow);
            event->accept();
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

void PasteAwareTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // The second line of double underlines (Hat), which Qt does not draw.
    QPainter painter(viewport());
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF visible = QRectF(event->rect()).translated(-offset);
    auto *layoutEngine = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layoutEngine->blockBoundingRect(block);
        if (blockRect.bottom() < visible.top())
            continue;
        if (blockRect.top() > visible.bottom())
            break;
        QTextLayout *layout = block.layout();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.property(kDoubleUnderlineProperty).toBool())
                continue;
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length();
            const QFontMetricsF metrics(format.font());
            const qreal gap = std::max<qreal>(2.0, metrics.lineWidth() * 2.0);
            painter.setPen(QPen(format.foreground().style() == Qt::NoBrush ? palette().text().color()
                                                                             : format.foreground().color(),
                                std::max<qreal>(1.0, metrics.lineWidth())));
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int lineStart = std::max(start, line.textStart());
                const int lineEnd = std::min(end, line.textStart() + line.textLength());
                if (lineStart >= lineEnd)
                    continue;
                const qreal x1 = line.cursorToX(lineStart);
                const qreal x2 = line.cursorToX(lineEnd);
                const qreal y = line.y() + line.ascent() + metrics.underlinePos() + gap;
                const QPointF origin = layout->position() + offset;
                painter.drawLine(QPointF(x1, y) + origin, QPointF(x2, y) + origin);
            }
        }
    }
}

TextRange flowFormattingRange(const QTextEdit *view)
{
    const QTextCursor cursor = view->textCursor();
    const TextRange selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    if (selection.length >= 1)
        return selection;
    if (auto *aware = qobject_cast<const PasteAwareTextView *>(view)) {
        const TextRange remembered = aware->lastNonEmptySelection();
        const qsizetype textLength = view->document()->characterCount() - 1;
        if (remembered.length >= 1 && remembered.location != PasteAwareTextView::kNotFound
            && remembered.end() <= textLength)
            return remembered;
    }
    return selection;
}

} // namespace qs
