#include "richtext/views/EditorFormatBar.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"
#include "richtext/views/PasteAwareTextView.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextCursor>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace qs {

FormatBarStateBinder::FormatBarStateBinder(FormatBarState *state, QObject *parent) : QObject(parent), m_state(state) {}

void FormatBarStateBinder::attach(QTextEdit *view)
{
    if (m_view == view) {
        refresh();
        return;
    }
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_view = view;
    if (view) {
        m_connections << connect(view, &QTextEdit::cursorPositionChanged, this, &FormatBarStateBinder::refresh)
                      << connect(view, &QTextEdit::selectionChanged, this, &FormatBarStateBinder::refresh)
                      << connect(view, &QTextEdit::textChanged, this, &FormatBarStateBinder::refresh)
                      << connect(view, &QTextEdit::currentCharFormatChanged, this, &FormatBarStateBinder::refresh);
    }
    refresh();
}

void FormatBarStateBinder::refresh()
{
    if (!m_view) {
        m_state->refresh(std::nullopt);
        return;
    }
    m_state->refresh(TextFormattingHelper::inspectionSample(m_view));
}

namespace {

QToolButton *framedMenuButton(QWidget *parent, const QString &help, const FormatBarTheme &theme, int minWidth)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(26);
    button->setMinimumWidth(minWidth);
    button->setFont(Fonts::system(12.5, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 6px;"
                                         " padding: 0 9px; color: %3; text-align: left; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg(theme.background.name(), theme.border.name(), theme.text.name()));
    return button;
}

} // namespace

EditorFormatBar::EditorFormatBar(FormatBarStateBinder *binder, const EditorFormatBarConfig &config,
                                 const FormatBarTheme &theme, QWidget *parent)
    : QWidget(parent), m_binder(binder), m_config(config), m_theme(theme)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);

    if (m_config.showsUndoRedo) {
        addChip(row, QStringLiteral("arrow.uturn.backward"), 12, QStringLiteral("Undo (⌘Z)"), [this] {
            QTextEdit *view = m_binder->textView();
            if (!view)
                return;
            view->setFocus();
            if (auto *aware = qobject_cast<PasteAwareTextView *>(view))
                aware->guardedUndo();
            else
                view->undo();
            m_binder->refresh();
        });
        addChip(row, QStringLiteral("arrow.uturn.forward"), 12, QStringLiteral("Redo (⇧⌘Z)"), [this] {
            QTextEdit *view = m_binder->textView();
            if (!view)
                return;
            view->setFocus();
            if (auto *aware = qobject_cast<PasteAwareTextView *>(view))
                aware->guardedRedo();
            else
                view->redo();
            m_binder->refresh();
        });
        row->addWidget(divider());
    }

    m_family = framedMenuButton(this, QStringLiteral("Font"), m_theme, 96);
    auto *familyMenu = new QMenu(m_family);
    for (const QString &family : m_config.fontFamilies) {
        QAction *item = familyMenu->addAction(family);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, family] {
            if (onFontFamily)
                onFontFamily(family);
            apply(Ending::Restore, [family](QTextEdit *view) { TextFormattingHelper::setFontFamily(family, view); });
        });
    }
    m_family->setMenu(familyMenu);
    row->addWidget(m_family);
    row->addWidget(divider());

    addChip(row, QStringLiteral("minus"), 9, QStringLiteral("Decrease font size"), [this] {
        commitFontSize(FormatBar::decreasedSize(m_config, FormatBar::displayedFontSize(*m_binder->state(), m_currentSize)));
    });
    m_size = framedMenuButton(this, QStringLiteral("Font size"), m_theme, 30);
    m_size->setStyleSheet(m_size->styleSheet().replace(QStringLiteral("padding: 0 9px"), QStringLiteral("padding: 0 4px")));
    auto *sizeMenu = new QMenu(m_size);
    for (double size : FormatBar::menuSizes(m_config)) {
        QAction *item = sizeMenu->addAction(FormatBar::fontSizeLabel(size));
        item->setCheckable(true);
        item->setData(size);
        connect(item, &QAction::triggered, this, [this, size] { commitFontSize(size); });
    }
    m_size->setMenu(sizeMenu);
    row->addWidget(m_size);
    addChip(row, QStringLiteral("plus"), 9, QStringLiteral("Increase font size"), [this] {
        commitFontSize(FormatBar::increasedSize(m_config, FormatBar::displayedFontSize(*m_binder->state(), m_currentSize)));
    });
    row->addWidget(divider());

    addChip(row, QStringLiteral("bold"), 12, QStringLiteral("Bold (⌘B)"),
            [this] { apply(Ending::Restore, TextFormattingHelper::toggleBold); });
    addChip(row, QStringLiteral("italic"), 12, QStringLiteral("Italic (⌘I)"),
            [this] { apply(Ending::Restore, TextFormattingHelper::toggleItalic); });
    addChip(row, QStringLiteral("underline"), 12, QStringLiteral("Underline (⌘U)"),
            [this] { apply(Ending::Restore, TextFormattingHelper::toggleUnderline); });
    if (m_config.showsStrikethrough)
        addChip(row, QStringLiteral("strikethrough"), 12, QStringLiteral("Strikethrough"),
                [this] { apply(Ending::Restore, TextFormattingHelper::toggleStrikethrough); });

    if (m_config.showsVerbatimStyles) {
        row->addWidget(divider());
        m_styles = framedMenuButton(this, QString(), m_theme, 92);
        auto *stylesMenu = new QMenu(m_styles);
        auto *galleryAction = new QWidgetAction(stylesMenu);
        auto *gallery = new VerbatimStyleGallery(m_theme);
        gallery->onPick = [this, stylesMenu](VerbatimStyle style) {
            stylesMenu->close();
            apply(Ending::Restore, [style](QTextEdit *view) { TextFormattingHelper::applyVerbatimStyle(style, view); });
        };
        galleryAction->setDefaultWidget(gallery);
        stylesMenu->addAction(galleryAction);
        m_styles->setMenu(stylesMenu);
        row->addWidget(m_styles);
        row->addSpacing(10);
        m_indicator = new QLabel(this);
        m_indicator->setTextFormat(Qt::PlainText);
        m_indicator->setToolTip(QStringLiteral("Current Verbatim style"));
        m_indicator->setFont(Fonts::system(12.5, QFont::DemiBold));
        m_indicator->setMinimumWidth(106);
        m_indicator->setFixedHeight(26);
        row->addWidget(m_indicator);
        row->addSpacing(10);
        auto *normal = new QToolButton(this);
        normal->setText(QStringLiteral("Normal Text"));
        normal->setIcon(Icons::icon(QStringLiteral("textformat"), m_theme.textSecondary));
        normal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        normal->setToolTip(QStringLiteral("Apply normal Card text"));
        normal->setFocusPolicy(Qt::NoFocus);
        normal->setFixedHeight(26);
        normal->setFont(Fonts::system(12.5, QFont::DemiBold));
        normal->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 6px;"
                                             " padding: 0 9px; color: %3; }")
                                  .arg(m_theme.background.name(), m_theme.border.name(), m_theme.textSecondary.name()));
        connect(normal, &QToolButton::clicked, this, [this] {
            apply(Ending::Restore, [](QTextEdit *view) { TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Card, view); });
        });
        row->addWidget(normal);
    }

    row->addWidget(divider());
    const auto &highlights = EditorPalettes::highlights();
    for (int i = 0; i < highlights.size(); ++i) {
        const QColor colour = highlights[i].color;
        FormatBarChip *chip = addChip(row, QStringLiteral("highlighter"), 10.5, highlights[i].name + QStringLiteral(" highlight"),
                                      [this, colour] {
                                          apply(Ending::Collapse, [colour](QTextEdit *view) {
                                              TextFormattingHelper::setHighlightColor(colour, view);
                                          });
                                      });
        chip->setSwatch(colour);
        chip->setProperty("highlightIndex", i);
    }
    addChip(row, QStringLiteral("circle.slash"), 11, QStringLiteral("Clear highlight"),
            [this] { apply(Ending::Collapse, TextFormattingHelper::removeHighlight); });
    if (m_config.showsTextColor) {
        FormatBarChip *colourChip = addChip(row, QString(), 12, QStringLiteral("Text color"), [] {});
        colourChip->setLetter(QStringLiteral("A"));
        auto *menu = new QMenu(colourChip);
        for (const Swatch &swatch : EditorPalettes::textColors()) {
            QPixmap dot(14, 14);
            dot.fill(swatch.color);
            QAction *item = menu->addAction(QIcon(dot), swatch.name);
            const QColor colour = swatch.color;
            connect(item, &QAction::triggered, this, [this, colour] {
                apply(Ending::Restore, [colour](QTextEdit *view) { TextFormattingHelper::setTextColor(colour, view); });
            });
        }
        menu->addSeparator();
        connect(menu->addAction(Icons::icon(QStringLiteral("circle.slash")), QStringLiteral("Default color")), &QAction::triggered,
                this, [this] {
                    apply(Ending::Restore, [](QTextEdit *view) { TextFormattingHelper::setTextColor(std::nullopt, view); });
                });
        connect(colourChip, &QAbstractButton::clicked, colourChip,
                [colourChip, menu] { menu->popup(colourChip->mapToGlobal(QPoint(0, colourChip->height()))); });
    }
    if (m_config.showsAlignment) {
        row->addWidget(divider());
        const struct {
            const char *symbol;
            const char *help;
            Qt::Alignment alignment;
        } aligns[] = {{"text.alignleft", "Align left", Qt::AlignLeading},
                      {"text.aligncenter", "Align center", Qt::AlignHCenter},
                      {"text.alignright", "Align right", Qt::AlignTrailing}};
        for (const auto &a : aligns) {
            const Qt::Alignment alignment = a.alignment;
            addChip(row, QString::fromLatin1(a.symbol), 12, QString::fromLatin1(a.help), [this, alignment] {
                apply(Ending::Restore, [alignment](QTextEdit *view) { TextFormattingHelper::setAlignment(alignment, view); });
            });
        }
    }
    if (m_config.showsLists) {
        row->addWidget(divider());
        addChip(row, QStringLiteral("list.bullet"), 12, QStringLiteral("Bulleted list"), [this] {
            apply(Ending::Plain, [](QTextEdit *view) { TextFormattingHelper::toggleList(FlowListKind::Bullet, view); });
        });
        addChip(row, QStringLiteral("list.number"), 12, QStringLiteral("Numbered list"), [this] {
            apply(Ending::Plain, [](QTextEdit *view) { TextFormattingHelper::toggleList(FlowListKind::Numbered, view); });
        });
    }
    if (m_config.showsClearFormatting) {
        row->addWidget(divider());
        addChip(row, QStringLiteral("eraser"), 12, QStringLiteral("Clear formatting"),
                [this] { apply(Ending::Restore, TextFormattingHelper::clearFormatting); });
    }
    row->addStretch();
    auto *dimming = new QGraphicsOpacityEffect(this);
    dimming->setOpacity(1.0);
    setGraphicsEffect(dimming);
    m_dim = new motion::Tween(this, motion::Curve::easeInOut(0.15), 1.0,
                              [dimming](qreal opacity) { dimming->setOpacity(opacity); });
    connect(m_binder->state(), &FormatBarState::changed, this, &EditorFormatBar::sync);
    sync();
}

FormatBarChip *EditorFormatBar::addChip(QLayout *row, const QString &symbol, double size, const QString &help,
                                        const std::function<void()> &action)
{
    auto *chip = new FormatBarChip(symbol, size, help, m_theme, this);
    connect(chip, &QAbstractButton::clicked, this, action);
    row->addWidget(chip);
    m_chips.append(chip);
    return chip;
}

QWidget *EditorFormatBar::divider()
{
    auto *holder = new QWidget(this);
    holder->setFixedSize(13, 18);
    auto *line = new QWidget(holder);
    line->setGeometry(6, 0, 1, 18);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, m_theme.border);
    line->setPalette(pal);
    return holder;
}

FormatBarChip *EditorFormatBar::chip(const QString &help) const
{
    for (FormatBarChip *c : m_chips)
        if (c->toolTip() == help)
            return c;
    return nullptr;
}

void EditorFormatBar::setCurrentFont(const QString &family, double size)
{
    m_currentFamily = family;
    m_currentSize = size;
    sync();
}

void EditorFormatBar::apply(Ending ending, const std::function<void(QTextEdit *)> &operation)
{
    QTextEdit *view = m_binder->textView();
    if (!view)
        return;
    const TextRange range = flowFormattingRange(view);
    operation(view);
    const qsizetype length = view->document()->characterCount() - 1;
    if (ending == Ending::Restore && range.length >= 1 && range.end() <= length) {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    } else if (ending == Ending::Collapse && range.length >= 1) {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(std::min(range.end(), length)));
        view->setTextCursor(cursor);
        if (auto *aware = qobject_cast<PasteAwareTextView *>(view))
            aware->clearStoredFormattingSelection();
        QTextCharFormat plain = view->currentCharFormat();
        plain.clearBackground();
        view->setCurrentCharFormat(plain);
    }
    m_binder->refresh();
    sync();
}

void EditorFormatBar::commitFontSize(double size)
{
    const double pt = FormatBar::sanitizedSize(size);
    if (onFontSize)
        onFontSize(pt);
    apply(Ending::Restore, [pt](QTextEdit *view) { TextFormattingHelper::setFontSize(pt, view); });
}

void EditorFormatBar::sync()
{
    const FormatBarState &state = *m_binder->state();
    // Dimmed while no text view takes the formatting.
    m_dim->animateTo(m_binder->textView() ? 1.0 : 0.55);
    auto set = [this](const QString &help, bool active, bool enabled = true) {
        if (FormatBarChip *c = chip(help)) {
            c->setActive(active);
            c->setEnabled(enabled);
        }
    };
    set(QStringLiteral("Undo (⌘Z)"), false, state.canUndo);
    set(QStringLiteral("Redo (⇧⌘Z)"), false, state.canRedo);
    set(QStringLiteral("Bold (⌘B)"), state.isBold);
    set(QStringLiteral("Italic (⌘I)"), state.isItalic);
    set(QStringLiteral("Underline (⌘U)"), state.isUnderline);
    set(QStringLiteral("Strikethrough"), state.isStrikethrough);
    set(QStringLiteral("Clear highlight"), false, state.highlightColor.has_value());
    set(QStringLiteral("Align left"), state.alignment == TextAlignment::Natural || state.alignment == TextAlignment::Left);
    set(QStringLiteral("Align center"), state.alignment == TextAlignment::Center);
    set(QStringLiteral("Align right"), state.alignment == TextAlignment::Right);
    set(QStringLiteral("Bulleted list"), state.listKind == FlowListKind::Bullet);
    set(QStringLiteral("Numbered list"), state.listKind == FlowListKind::Numbered);
    const auto highlight = EditorPalettes::matchingIndex(EditorPalettes::highlights(), state.highlightColor);
    for (FormatBarChip *c : m_chips) {
        const QVariant index = c->property("highlightIndex");
        if (index.isValid())
            c->setActive(highlight && *highlight == index.toInt());
    }
    if (FormatBarChip *colour = chip(QStringLiteral("Text color")))
        colour->setSwatch(state.textColor.value_or(m_theme.text));

    m_family->setText(m_currentFamily + QStringLiteral("  \u25BE"));
    m_family->setMinimumWidth(std::max(96, m_family->fontMetrics().horizontalAdvance(m_family->text()) + 24));
    for (QAction *item : m_family->menu()->actions())
        item->setChecked(item->text() == m_currentFamily);
    m_size->setMinimumWidth(30);
    const double displayed = FormatBar::displayedFontSize(state, m_currentSize);
    m_size->setText(FormatBar::fontSizeLabel(displayed));
    for (QAction *item : m_size->menu()->actions())
        item->setChecked(std::abs(item->data().toDouble() - displayed) < 0.5);

    if (m_styles) {
        const bool current = state.verbatimStyleName.has_value();
        m_styleName = FormatBar::styleButtonText(state);
        m_indicatorName = FormatBar::styleIndicatorText(state);
        m_styles->setText(QStringLiteral("Aa  ") + m_styleName + QStringLiteral("  \u25BE"));
        m_styles->setToolTip(FormatBar::styleButtonHelp(state));
        const QColor text = current ? m_theme.accent : m_theme.text;
        QColor fill = current ? m_theme.accent : m_theme.background;
        if (current)
            fill.setAlphaF(0.08f);
        m_styles->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 6px;"
                                               " padding: 0 9px; color: %3; font-weight: %4; }"
                                               "QToolButton::menu-indicator { image: none; width: 0; }")
                                    .arg(fill.name(QColor::HexArgb), (current ? m_theme.accent : m_theme.border).name(),
                                         text.name(), current ? QStringLiteral("600") : QStringLiteral("500")));
        QColor border = current ? m_theme.accent : m_theme.border;
        if (current)
            border.setAlphaF(0.55f);
        m_indicator->setText(QStringLiteral("Current  ") + m_indicatorName);
        // Style sheets' padding is not in the hints: size the frames from the text.
        const QFontMetrics metrics(m_styles->font());
        m_styles->setMinimumWidth(std::max(92, metrics.horizontalAdvance(m_styles->text()) + 24));
        m_indicator->setMinimumWidth(std::max(106, QFontMetrics(m_indicator->font()).horizontalAdvance(m_indicator->text()) + 30));
        m_indicator->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px;"
                                                  " padding: 0 9px; color: %3; }")
                                       .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                            (current ? m_theme.accent : m_theme.textSecondary).name()));
    }
}

QString EditorFormatBar::sizeLabelText() const { return m_size->text(); }
QString EditorFormatBar::familyLabelText() const { return m_currentFamily; }
QString EditorFormatBar::styleButtonText() const { return m_styleName; }
QString EditorFormatBar::indicatorText() const { return m_indicatorName; }

} // namespace qs
