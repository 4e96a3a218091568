#include "flow/views/SpeechDocumentEditor.h"

#include "flow/views/SpeechCollabBanner.h"

#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/views/SpeechPagesCanvas.h"
#include "platform/Icons.h"
#include "platform/Fonts.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"
#include "richtext/FormatBarModel.h"
#include "richtext/FormatBarState.h"
#include "richtext/views/DocFindBar.h"
#include "richtext/views/EditorFormatBar.h"
#include "richtext/views/SpeechDocListTextView.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace qs {

namespace {

const QString kFontFamilyKey = QStringLiteral("speechDocFontFamily_v4");
const QString kFontSizeKey = QStringLiteral("speechDocFontSize_v4");

// The editor holding the shared comment-handler slot, if any.
std::optional<QUuid> &commentHandlerOwner()
{
    static std::optional<QUuid> owner;
    return owner;
}

QString hex(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

SpeechDocumentEditor::SpeechDocumentEditor(SpeechDocumentBinding binding,
                                           SpeechDocumentEditorModel::Placement placement, bool sharedFormatBar,
                                           std::shared_ptr<FlowEditorScheduler> scheduler, DetachedWork *work,
                                           QWidget *parent)
    : QWidget(parent), m_scheduler(scheduler ? std::move(scheduler) : std::make_shared<QtFlowEditorScheduler>(this)),
      m_sharedFormatBar(sharedFormatBar)
{
    m_model = std::make_unique<SpeechDocumentEditorModel>(std::move(binding), placement, m_scheduler,
                                                          work ? *work : DetachedWorkGate::shared());
    const UserDefaults &defaults = UserDefaults::standard();
    m_fontName = defaults.string(kFontFamilyKey).value_or(QStringLiteral("Carlito"));
    m_fontSize = defaults.real(kFontSizeKey, 11);
    if (!(m_fontSize > 0))
        m_fontSize = 11;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool compact = placement.compact;

    // 1. Format bar row.
    if (!m_sharedFormatBar) {
        m_barState = new FormatBarState(this);
        m_binder = new FormatBarStateBinder(m_barState, this);
        m_formatBar = new EditorFormatBar(m_binder, compact ? EditorFormatBarConfig::flowCells()
                                                            : EditorFormatBarConfig::speechDoc());
        m_formatBar->setCurrentFont(m_fontName, m_fontSize);
        m_formatBar->onFontFamily = [this](const QString &family) {
            m_fontName = family;
            UserDefaults::standard().set(kFontFamilyKey, family);
            m_canvas->setDocumentFont(m_fontName, m_fontSize);
            m_formatBar->setCurrentFont(m_fontName, m_fontSize);
        };
        m_formatBar->onFontSize = [this](double size) {
            m_fontSize = size;
            UserDefaults::standard().set(kFontSizeKey, size);
            m_canvas->setDocumentFont(m_fontName, m_fontSize);
            m_formatBar->setCurrentFont(m_fontName, m_fontSize);
        };
        m_formatRow = new QWidget(this);
        m_formatRow->setObjectName(QStringLiteral("speechFormatRow"));
        m_formatRow->setAttribute(Qt::WA_StyledBackground);
        m_formatRow->setStyleSheet(QStringLiteral("#speechFormatRow { background: %1; border-bottom: 1px solid %2; }")
                                       .arg(hex(DezoDuduvo::surfaceHover()), hex(DezoDuduvo::borderSubtle())));
        auto *row = new QHBoxLayout(m_formatRow);
        const int inset = compact ? 12 : 20;
        row->setContentsMargins(inset, 7, inset, 7);
        row->setSpacing(12);
        if (compact) {
            // Narrow placement: the bar scrolls sideways without scroll bars.
            auto *scroll = new QScrollArea(m_formatRow);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidgetResizable(false);
            scroll->setWidget(m_formatBar);
            scroll->setFixedHeight(m_formatBar->sizeHint().height());
            scroll->setStyleSheet(QStringLiteral("background: transparent;"));
            row->addWidget(scroll, 1);
        } else {
            row->addWidget(m_formatBar);
            row->addStretch(1);
        }
        column->addWidget(m_formatRow);
    }

    // 2. Read-only banner.
    m_readOnlyBanner = new QWidget(this);
    m_readOnlyBanner->setObjectName(QStringLiteral("speechReadOnly"));
    m_readOnlyBanner->setAttribute(Qt::WA_StyledBackground);
    m_readOnlyBanner->setStyleSheet(QStringLiteral("#speechReadOnly { background: %1; }").arg(hex(RideVod::tealSoft())));
    {
        auto *row = new QHBoxLayout(m_readOnlyBanner);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(6);
        auto *eye = new QLabel(m_readOnlyBanner);
        eye->setPixmap(Icons::pixmap(QStringLiteral("eye"), 10, RideVod::teal()));
        m_readOnlyText = new QLabel(m_readOnlyBanner);
        m_readOnlyText->setFont(Fonts::system(11, QFont::Medium));
        m_readOnlyText->setStyleSheet(QStringLiteral("color: %1;").arg(hex(RideVod::teal())));
        row->addWidget(eye);
        row->addWidget(m_readOnlyText);
        row->addStretch(1);
    }
    column->addWidget(m_readOnlyBanner);

    // 3. Safety banner.
    m_safetyBanner = new QLabel(this);
    m_safetyBanner->setWordWrap(true);
    m_safetyBanner->setFont(Fonts::system(11, QFont::Medium));
    QColor orangeFill(0xFF, 0x95, 0x00);
    orangeFill.setAlphaF(0.08);
    m_safetyBanner->setStyleSheet(QStringLiteral("QLabel { color: #FF9500; background: %1; padding: 5px 10px; }")
                                      .arg(hex(orangeFill)));
    column->addWidget(m_safetyBanner);

    // 4. Find bar row.
    m_findRow = new QWidget(this);
    {
        auto *row = new QHBoxLayout(m_findRow);
        const int inset = compact ? 10 : 16;
        row->setContentsMargins(inset, 6, inset, 6);
        row->addStretch(1);
        m_findBar = new DocFindBar(QStringLiteral("Find in document"), m_findRow);
        row->addWidget(m_findBar);
        m_findBar->onPrevious = [this] { m_model->stepFind(-1); };
        m_findBar->onNext = [this] { m_model->stepFind(1); };
        m_findBar->onClose = [this] { m_model->closeFind(); };
        connect(m_findBar, &DocFindBar::queryChanged, this, [this](const QString &query) { m_model->setFindQuery(query); });
    }
    column->addWidget(m_findRow);
    // The row springs open from the top edge as it fades in, and closes the
    // same way; it is hidden once closed.
    m_findRow->setVisible(false);
    m_findReveal = new motion::Tween(this, motion::Curve::spring(0.3, 0.85), 0.0, [this](qreal v) {
        const bool open = v > 0.0 || m_findReveal->target() > 0.0;
        m_findRow->setMaximumHeight(v >= 1.0 && m_findReveal->target() > 0.0
                                        ? QWIDGETSIZE_MAX
                                        : int(std::lround(qMax(0.0, v) * m_findRow->sizeHint().height())));
        motion::ControlEffect::of(m_findRow)->setOpacity(v);
        m_findRow->setVisible(open);
    });

    // 5. The canvas, with the word count over its bottom-leading corner.
    m_canvasArea = new QWidget(this);
    m_canvasArea->setObjectName(QStringLiteral("speechCanvasArea"));
    m_canvasArea->setAttribute(Qt::WA_StyledBackground);
    m_canvasArea->setStyleSheet(QStringLiteral("#speechCanvasArea { background: %1; }").arg(hex(DezoDuduvo::background())));
    auto *areaLayout = new QVBoxLayout(m_canvasArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new SpeechPagesCanvas(m_canvasArea);
    m_canvas->setPageLayout(SpeechPageLayout::letter());
    m_canvas->setDocumentFont(m_fontName, m_fontSize);
    m_canvas->setPages(m_model->pages());
    areaLayout->addWidget(m_canvas);
    column->addWidget(m_canvasArea, 1);

    if (!compact) {
        // Over the pages, ignoring clicks so the pages stay usable.
        m_coEditorBanner = new SpeechCollabBanner(m_canvasArea);
        m_coEditorBanner->setAttribute(Qt::WA_TransparentForMouseEvents);
        FlowCollaborationManager &collab = sharedCollaborationManager();
        connect(&collab, &FlowCollaborationManager::cursorsChanged, this,
                [this] { setCoEditors(sharedCollaborationManager().remoteCursors()); });

        m_wordChip = new QWidget(m_canvasArea);
        m_wordChip->setObjectName(QStringLiteral("speechWordChip"));
        m_wordChip->setAttribute(Qt::WA_StyledBackground);
        m_wordChip->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_wordChip->setStyleSheet(QStringLiteral("#speechWordChip { background: %1; border: 1px solid %2;"
                                                 " border-radius: 13px; }")
                                      .arg(hex(DezoDuduvo::background()), hex(DezoDuduvo::border())));
        auto *row = new QHBoxLayout(m_wordChip);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(5);
        auto *symbol = new QLabel(m_wordChip);
        symbol->setPixmap(Icons::pixmap(QStringLiteral("textformat.123"), 10, DezoDuduvo::textTertiary()));
        m_wordText = new QLabel(m_wordChip);
        m_wordText->setFont(Fonts::system(11, QFont::Medium));
        m_wordText->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(DezoDuduvo::textSecondary())));
        row->addWidget(symbol);
        row->addWidget(m_wordText);
        auto *shadow = new QGraphicsDropShadowEffect(m_wordChip);
        shadow->setColor(QColor(0, 0, 0, int(255 * ThemeManager::shared().palette.shadowSmOpacity)));
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        m_wordChip->setGraphicsEffect(shadow);
    }

    m_model->isLocalEditorFocused = [this] {
        auto *view = qobject_cast<SpeechDocListTextView *>(m_activeTextView.data());
        return view && view->hasFocus();
    };
    connect(m_canvas, &SpeechPagesCanvas::pagesEdited, this,
            [this](const QList<SpeechPage> &pages) { m_model->editPages(pages); });
    connect(m_canvas, &SpeechPagesCanvas::activeTextViewChanged, this, [this](PasteAwareTextView *view) {
        m_activeTextView = view;
        if (m_sharedFormatBar)
            emit activeTextViewChanged(view);
        else
            attachFormatBar(view);
    });
    connect(m_model.get(), &SpeechDocumentEditorModel::pagesReplaced, this,
            [this] { m_canvas->setPages(m_model->pages()); });
    connect(m_model.get(), &SpeechDocumentEditorModel::editingEnded, this, [this] {
        if (m_activeTextView && m_activeTextView->hasFocus())
            m_activeTextView->clearFocus();
        m_activeTextView = nullptr;
        if (m_sharedFormatBar)
            emit activeTextViewChanged(nullptr);
        else
            attachFormatBar(nullptr);
    });
    connect(m_model.get(), &SpeechDocumentEditorModel::revealRequested, this,
            [](const DocFindMatch &match) { SpeechDocFind::reveal(match); });
    connect(m_model.get(), &SpeechDocumentEditorModel::changed, this, &SpeechDocumentEditor::sync);
    // The live session's role: losing edit rights protects an unsaved draft.
    m_couldEdit = m_model->roleCanEdit();
    connect(&sharedCollaborationManager(), &FlowCollaborationManager::roleChanged, this, [this] {
        const bool canEdit = m_model->roleCanEdit();
        const bool couldEdit = std::exchange(m_couldEdit, canEdit);
        m_model->roleChanged(couldEdit, canEdit);
    });
    m_wasReadOnly = m_model->speechReadOnly();
    sync();
}

SpeechDocumentEditor::~SpeechDocumentEditor()
{
    m_model->disappear();
    releaseCommentSlot();
}

QString SpeechDocumentEditor::wordCountLabel(int count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("word") : QStringLiteral("words"));
}

QString SpeechDocumentEditor::wordCountText() const
{
    return m_wordText ? m_wordText->text() : QString();
}

QString SpeechDocumentEditor::readOnlyBannerText() const
{
    return m_readOnlyText->text();
}

bool SpeechDocumentEditor::readOnlyBannerShown() const
{
    return !m_readOnlyBanner->isHidden();
}

QString SpeechDocumentEditor::coEditorBannerText() const
{
    return m_coEditorBanner ? m_coEditorBanner->bannerText() : QString();
}

void SpeechDocumentEditor::setCoEditors(const QHash<QString, RemoteCursor> &cursors)
{
    if (!m_coEditorBanner)
        return;
    m_coEditorBanner->setEditors(m_model->isCollaborative() ? SpeechDocumentEditorModel::speechCoEditors(cursors)
                                                            : QList<RemoteCursor>());
    placeWordChip();
}

bool SpeechDocumentEditor::safetyBannerShown() const
{
    return !m_safetyBanner->isHidden();
}

void SpeechDocumentEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->appear();
    if (!m_sharedFormatBar)
        attachFormatBar(m_activeTextView);
    releaseCommentSlot();
    placeWordChip();
}

void SpeechDocumentEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeWordChip();
}

void SpeechDocumentEditor::placeWordChip()
{
    if (!m_wordChip)
        return;
    if (m_coEditorBanner) {
        m_coEditorBanner->adjustSize();
        m_coEditorBanner->move((m_canvasArea->width() - m_coEditorBanner->width()) / 2, 14);
        m_coEditorBanner->raise();
    }
    m_wordChip->adjustSize();
    m_wordChip->move(20, m_canvasArea->height() - 16 - m_wordChip->height());
    m_wordChip->raise();
}

void SpeechDocumentEditor::attachFormatBar(PasteAwareTextView *textView)
{
    if (m_binder)
        m_binder->attach(textView);
}

void SpeechDocumentEditor::releaseCommentSlot()
{
    // No editor installs a comment handler; one that may hold the slot
    // clears it, so no stale handler outlives its editor.
    auto &owner = commentHandlerOwner();
    if (!owner || *owner == m_commentHandlerToken) {
        PasteAwareTextView::speechCommentHandler() = nullptr;
        owner.reset();
    }
}

void SpeechDocumentEditor::sync()
{
    const bool readOnly = m_model->speechReadOnly();
    if (m_formatRow)
        m_formatRow->setEnabled(!readOnly);
    m_readOnlyText->setText(m_model->nearbyReadOnly()
                                ? QStringLiteral("Viewing only — the Nearby host controls documents")
                                : QStringLiteral("Viewing only — ask the owner for edit access"));
    m_readOnlyBanner->setVisible(readOnly);
    if (readOnly != m_wasReadOnly) {
        m_wasReadOnly = readOnly;
        if (m_formatRow) // dimmed to 0.55 while read-only
            motion::fade(m_formatRow, readOnly ? 1.0 : 0.55, readOnly ? 0.55 : 1.0, motion::Curve::spring(0.35, 0.85));
        releaseCommentSlot();
    }

    const auto message = m_model->speechSafetyMessage();
    m_safetyBanner->setText(message.value_or(QString()));
    m_safetyBanner->setVisible(message.has_value());

    if (m_model->showFindBar() && m_findRow->isHidden())
        m_findReveal->jumpTo(0.0); // opens from nothing
    m_findReveal->animateTo(m_model->showFindBar() ? 1.0 : 0.0);
    m_findRow->setVisible(m_findReveal->value() > 0.0 || m_findReveal->target() > 0.0);
    if (m_findBar->query() != m_model->findQuery())
        m_findBar->setQuery(m_model->findQuery());
    m_findBar->setMatches(int(m_model->findMatches().size()), m_model->findIndex());
    if (m_model->findFocusToken() != m_shownFindToken) {
        m_shownFindToken = m_model->findFocusToken();
        m_findBar->requestFocus();
    }

    m_canvas->setEditable(m_model->isEditable());
    if (m_wordText) {
        m_wordText->setText(wordCountLabel(m_model->wordCount()));
        placeWordChip();
    }
}

} // namespace qs
