#include "formats/views/TemplateSpeechColumn.h"

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TemplateEditorPalette.h"

#include <QDropEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

namespace qs {

using namespace editorpalette;

TemplateSpeechColumn::TemplateSpeechColumn(CustomTemplateEditorState &state, const QUuid &id, QWidget *parent)
    : QWidget(parent), m_state(state), m_id(id)
{
    setAcceptDrops(true);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("speechTitle"));
    m_title->setGeometry(0, 0, kColumnWidth, kHeaderHeight);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(uiFont(11, QFont::Bold));
    m_title->setToolTip(QStringLiteral("Rename this speech — the colour follows the name"));
    m_title->installEventFilter(this);
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.setTitle(m_id, text); });
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        m_state.submitTitle();
        m_title->clearFocus();
    });
}

int TemplateSpeechColumn::heightFor(qint64 visibleRows)
{
    return kHeaderHeight + int(visibleRows) * (kGridGap + kCellHeight);
}

void TemplateSpeechColumn::refresh(qsizetype index)
{
    m_index = index;
    m_cells = int(m_state.visibleRows());
    setFixedSize(kColumnWidth, heightFor(m_cells));
    const QString title = m_state.title(m_id);
    if (m_title->text() != title)
        m_title->setText(title);
    m_title->setPlaceholderText(QStringLiteral("SPEECH %1").arg(index + 1));

    const Tone &tone = toneFor(m_state.tone(index));
    const bool focused = m_title->hasFocus();
    QPalette palette = m_title->palette();
    QColor placeholder = tone.text;
    placeholder.setAlphaF(0.4);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_title->setPalette(palette);
    m_title->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: %3px solid %4; "
                                          "border-radius: 4px; padding: 0 8px; }")
                               .arg(css(tone.text), css(tone.fill), focused ? QStringLiteral("1.5") : QStringLiteral("1"),
                                    focused ? css(tone.text, 0.8) : css(tone.border)));
    update();
}

void TemplateSpeechColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = cellBorder;
    if (m_state.selected() == m_id) {
        border = accent;
        border.setAlphaF(0.28);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::white);
    for (int row = 0; row < m_cells; ++row) {
        const qreal top = kHeaderHeight + kGridGap + row * (kCellHeight + kGridGap);
        p.drawRoundedRect(QRectF(0.5, top + 0.5, kColumnWidth - 1, kCellHeight - 1), 5, 5);
    }
}

bool TemplateSpeechColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title) {
        if (event->type() == QEvent::FocusIn)
            m_state.focusGained(m_id);
        else if (event->type() == QEvent::FocusOut)
            m_state.focusLost(m_id);
    }
    return QWidget::eventFilter(watched, event);
}

void TemplateSpeechColumn::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TemplateSpeechColumn::dropEvent(QDropEvent *event)
{
    if (m_state.drop({event->mimeData()->text()}, m_index))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace qs
