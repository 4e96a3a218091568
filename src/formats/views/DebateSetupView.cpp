#include "formats/views/DebateSetupView.h"

#include "platform/DesignTokens.h"
#include "core/VeruRazaraz.h"
#include "formats/CustomTemplateEditorState.h"
#include "formats/DebateSetupState.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "formats/views/SetupControls.h"
#include "platform/Dispatch.h"
#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"
#include "team/TeamFormatStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace qs {

namespace {

using S = DebateSetupState;

// Opening and closing the template editor: an ease-in-out fade of 0.16 s.
motion::Curve editorLayerCurve()
{
    return motion::Curve::easeInOut(0.16);
}

QString rgba(const QColor &c, qreal opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

QLabel *text(const QString &value, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText); // names from outside are shown as they are
    label->setFont(editorpalette::uiFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    return label;
}

// One line that shrinks to `minimumScale` and then is cut with an ellipsis.
FittedLabel *fitted(const QString &value, qreal size, QFont::Weight weight, const QColor &color, qreal minimumScale,
                    QWidget *parent)
{
    auto *label = new FittedLabel(value, minimumScale, parent);
    label->setFont(editorpalette::uiFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    return label;
}

QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(name, size, color));
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *child = item->layout())
            clearLayout(child);
        delete item;
    }
}

QWidget *pill(const QString &value, const QColor &fill, QWidget *parent)
{
    auto *label = fitted(value, 9, QFont::Bold, S::setupPrimary(), 0.7, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(123, 28);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 3px;")
                             .arg(rgba(S::setupPrimary()), rgba(fill)));
    return label;
}

// Keeps a widget at the full height its layout asks for, however small its
// parent: the parent cuts off what does not fit instead of squeezing rows.
class NaturalHeight : public QObject {
public:
    NaturalHeight(QWidget *content, int minimumHeight) : QObject(content), m_content(content), m_minimum(minimumHeight)
    {
        content->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_content && event->type() == QEvent::LayoutRequest)
            m_content->resize(m_content->width(), qMax(m_minimum, m_content->sizeHint().height()));
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_content;
    int m_minimum;
};

} // namespace

DebateSetupView::DebateSetupView(DebateSetupState &state, TeamIdProvider teamId, QWidget *parent)
    : QWidget(parent), m_state(state), m_teamId(std::move(teamId))
{
    setObjectName(QStringLiteral("debateSetup"));
    if (parent)
        parent->installEventFilter(this);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("setupCard"));
    m_card->setFixedSize(S::kModalWidth, S::kModalHeight);
    m_card->setStyleSheet(QStringLiteral("#setupCard { background: rgba(255,255,255,0.94); border: 1px solid "
                                         "rgba(255,255,255,0.75); border-radius: 18px; }"));
    // The entrance grows the card from 0.94 and fades it in (with its
    // shadow) while the backdrop darkens.
    new motion::ShadowLayer(m_card, {QColor(0, 0, 0, int(0.18 * 255)), 34, QPointF(0, 18), 18});
    m_entrance = new motion::Tween(this, motion::Curve::spring(0.42, 0.82), 0, [this](qreal t) {
        auto *effect = motion::ControlEffect::of(m_card);
        effect->setFactor(motion::ControlEffect::Entrance, 0.94 + 0.06 * t);
        effect->setOpacity(t);
        m_backdrop = qBound(0.0, t, 1.0);
        update();
    });
    m_entrance->jumpTo(0);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *body = new QHBoxLayout;
    // The fixed widths exceed the inner width by 13 points; the row stays centred.
    body->setContentsMargins(31, 34, 31, 0);
    body->setSpacing(34);
    body->addWidget(buildSetupColumn(), 0, Qt::AlignTop);
    auto *divider = new QFrame(m_card);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(S::setupLine())));
    auto *dividerBox = new QVBoxLayout;
    dividerBox->setContentsMargins(0, 74, 0, 78);
    dividerBox->addWidget(divider);
    body->addLayout(dividerBox);
    body->addWidget(buildPreviewColumn(), 0, Qt::AlignTop);
    column->addLayout(body);
    column->addStretch(1);
    column->addWidget(buildFooter());

    m_close = new QPushButton(m_card);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setFixedSize(32, 32);
    m_close->setIcon(Icons::icon(QStringLiteral("xmark"), S::setupPrimary()));
    m_close->setIconSize(QSize(14, 14));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: rgba(245,245,245,0.95); border: 1px solid %1; "
                                          "border-radius: 16px; }")
                               .arg(rgba(S::setupLine())));
    m_close->move(S::kModalWidth - 28 - 32, 26);
    new SetupPressStyle(m_close, 0.88);
    hoverLift(m_close, 1.12);
    connect(m_close, &QPushButton::clicked, &m_state, &DebateSetupState::cancel);

    connect(&m_state, &DebateSetupState::changed, this, &DebateSetupView::refresh);
    placeOverParent();
    refresh();
}

QPushButton *DebateSetupView::formatCard(int index) const
{
    return m_cards.value(index);
}

QWidget *DebateSetupView::buildSetupColumn()
{
    auto *setup = new QWidget(m_card);
    setup->setFixedWidth(436);
    auto *col = new QVBoxLayout(setup);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(text(QStringLiteral("New Round Setup"), 23, QFont::Bold, S::setupPrimary(), setup));
    col->addSpacing(8);
    col->addWidget(text(QStringLiteral("Configure your flow before the round starts."), 13, QFont::Normal,
                        S::setupSecondary(), setup));
    col->addSpacing(24);

    // Topic.
    auto *topicHeader = new QHBoxLayout;
    topicHeader->setSpacing(7);
    topicHeader->addWidget(text(QStringLiteral("Topic"), 13, QFont::Medium, S::setupPrimary(), setup));
    auto *badge = text(QStringLiteral("Optional"), 9, QFont::DemiBold, S::setupSecondary(), setup);
    badge->setFixedHeight(16);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 0 6px;")
                             .arg(rgba(S::setupSecondary()), rgba(Color::hex(0xF0F0F0))));
    topicHeader->addWidget(badge);
    topicHeader->addStretch(1);
    col->addLayout(topicHeader);
    col->addSpacing(10);
    auto *input = new QFrame(setup);
    input->setObjectName(QStringLiteral("topicInput"));
    input->setFixedHeight(45);
    input->setStyleSheet(QStringLiteral("#topicInput { background: white; border: 1px solid %1; border-radius: 10px; }")
                             .arg(rgba(S::setupLine())));
    auto *inputRow = new QHBoxLayout(input);
    inputRow->setContentsMargins(14, 0, 12, 0);
    inputRow->setSpacing(10);
    m_topic = new QLineEdit(m_state.config().topic, input);
    m_topic->setPlaceholderText(QStringLiteral("Resolved: The USFG should..."));
    m_topic->setFrame(false);
    m_topic->setFont(editorpalette::uiFont(14));
    m_topic->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(rgba(S::setupPrimary())));
    connect(m_topic, &QLineEdit::textEdited, &m_state, &DebateSetupState::setTopic);
    inputRow->addWidget(m_topic, 1);
    auto *clip = symbol(QStringLiteral("doc.on.clipboard"), 15, S::setupBlue(), input);
    clip->setFixedSize(24, 24);
    clip->setAlignment(Qt::AlignCenter);
    clip->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(rgba(S::setupBlueSoft())));
    inputRow->addWidget(clip);
    col->addWidget(input);
    col->addSpacing(10);
    auto *foot = new QHBoxLayout;
    foot->setSpacing(7);
    foot->addWidget(symbol(QStringLiteral("clock"), 12, S::setupTertiary(), setup));
    foot->addWidget(text(QStringLiteral("Used for AI blocks and round analysis."), 11, QFont::Normal,
                         S::setupTertiary(), setup));
    foot->addStretch(1);
    col->addLayout(foot);
    col->addSpacing(22);

    // Format cards.
    col->addWidget(text(QStringLiteral("Debate format"), 13, QFont::Medium, S::setupPrimary(), setup));
    col->addSpacing(11);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    for (const S::FormatCard &info : S::formatCards()) {
        auto *card = new QPushButton(setup);
        card->setObjectName(QStringLiteral("formatCard"));
        card->setFixedSize(138, 103);
        card->setCursor(Qt::PointingHandCursor);
        auto *face = new QVBoxLayout(card);
        face->setContentsMargins(13, 13, 13, 13);
        face->setSpacing(0);
        auto *top = new QHBoxLayout;
        auto *tile = symbol(info.icon, 18, info.tint, card);
        tile->setFixedSize(35, 35);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(rgba(info.tintSoft)));
        top->addWidget(tile, 0, Qt::AlignTop);
        top->addStretch(1);
        auto *check = symbol(QStringLiteral("checkmark.circle.fill"), 17, S::setupBlue(), card);
        check->setObjectName(QStringLiteral("check"));
        top->addWidget(check, 0, Qt::AlignTop);
        face->addLayout(top);
        face->addStretch(1);
        auto *title = fitted(info.title, 12, QFont::Bold, S::setupPrimary(), 0.75, card);
        title->setObjectName(QStringLiteral("cardTitle"));
        face->addWidget(title);
        face->addSpacing(4);
        auto *subtitle = fitted(info.subtitle, 11, QFont::Normal, S::setupSecondary(), 0.75, card);
        subtitle->setObjectName(QStringLiteral("cardSubtitle"));
        face->addWidget(subtitle);
        for (QLabel *l : card->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const BaseDebateFormat format = info.format;
        connect(card, &QPushButton::clicked, &m_state, [this, format] { m_state.chooseFormat(format); });
        new SetupPressStyle(card, 0.965);
        hoverLift(card, 1.03);
        cards->addWidget(card);
        m_cards.append(card);
    }
    cards->addStretch(1);
    col->addLayout(cards);
    col->addSpacing(14);

    // Custom template and team format row.
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_templateMenu = new QToolButton(setup);
    m_templateMenu->setObjectName(QStringLiteral("templateMenu"));
    m_templateMenu->setFixedHeight(42);
    m_templateMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_templateMenu->setPopupMode(QToolButton::InstantPopup);
    m_templateMenu->setCursor(Qt::PointingHandCursor);
    m_templateMenu->setMenu(new QMenu(m_templateMenu));
    // The label draws its own icon, title, check and chevron; the whole
    // rectangle opens the menu.
    auto *label = new QHBoxLayout(m_templateMenu);
    label->setContentsMargins(13, 0, 13, 0);
    label->setSpacing(9);
    m_templateIcon = new QLabel(m_templateMenu);
    m_templateTitle = new FittedLabel(QString(), 1.0, m_templateMenu);
    m_templateTitle->setObjectName(QStringLiteral("templateRowTitle"));
    m_templateTitle->setTextFormat(Qt::PlainText); // template and team format names are shown as they are
    m_templateTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long name is cut
    m_templateCheck = symbol(QStringLiteral("checkmark.circle.fill"), 14, S::setupBlue(), m_templateMenu);
    m_templateCheck->setObjectName(QStringLiteral("templateRowCheck"));
    label->addWidget(m_templateIcon);
    label->addWidget(m_templateTitle, 1);
    label->addWidget(m_templateCheck);
    label->addWidget(symbol(QStringLiteral("chevron.up.chevron.down"), 10, S::setupSecondary(), m_templateMenu));
    for (QLabel *part : m_templateMenu->findChildren<QLabel *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_templateMenu->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu *menu = m_templateMenu->menu();
        menu->clear();
        menu->setMinimumWidth(m_templateMenu->width()); // opens as wide as the row
        for (const S::MenuItem &item : m_state.menuItems()) {
            switch (item.kind) {
            case S::MenuItem::Kind::teamHeading:
                menu->addSection(item.title);
                break;
            case S::MenuItem::Kind::divider:
                menu->addSeparator();
                break;
            default: {
                // Names come from users and the team: an "&" is shown, not
                // taken as a shortcut marker.
                QAction *action = menu->addAction(QString(item.title).replace(u'&', QStringLiteral("&&")));
                if (!item.symbol.isEmpty())
                    action->setIcon(Icons::icon(item.symbol, S::setupPrimary()));
                // Run after the menu closes: the action may open the editor.
                connect(action, &QAction::triggered, this, [this, item] {
                    dispatch::toMain(this, [this, item] { m_state.activate(item); });
                });
            }
            }
        }
    });
    row->addWidget(m_templateMenu, 1);
    m_editTemplate = new QPushButton(setup);
    m_editTemplate->setObjectName(QStringLiteral("editTemplate"));
    m_editTemplate->setFixedSize(42, 42);
    m_editTemplate->setIcon(Icons::icon(QStringLiteral("pencil"), S::setupBlue()));
    m_editTemplate->setIconSize(QSize(13, 13));
    m_editTemplate->setToolTip(QStringLiteral("Edit this template"));
    m_editTemplate->setCursor(Qt::PointingHandCursor);
    m_editTemplate->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 9px; }")
                                      .arg(rgba(S::setupBlueSoft()), rgba(S::setupBlue(), 0.3)));
    connect(m_editTemplate, &QPushButton::clicked, &m_state, &DebateSetupState::openEditorFromCurrentSelection);
    new SetupPressStyle(m_editTemplate, 0.94);
    hoverLift(m_editTemplate, 1.05);
    row->addWidget(m_editTemplate);
    col->addLayout(row);

    // The note that replaces side and order while a template applies.
    m_templateNote = new QWidget(setup);
    auto *note = new QHBoxLayout(m_templateNote);
    note->setContentsMargins(0, 20, 0, 0);
    note->setSpacing(7);
    note->addWidget(symbol(QStringLiteral("info.circle"), 12, S::setupTertiary(), m_templateNote));
    note->addWidget(text(QStringLiteral("Side and speaking order don't apply to custom templates."), 11,
                         QFont::Normal, S::setupTertiary(), m_templateNote));
    note->addStretch(1);
    col->addWidget(m_templateNote);

    m_sideSections = new QWidget(setup);
    auto *sections = new QVBoxLayout(m_sideSections);
    sections->setContentsMargins(0, 20, 0, 0);
    sections->setSpacing(0);
    sections->addWidget(text(QStringLiteral("Your side"), 13, QFont::Medium, S::setupPrimary(), m_sideSections));
    sections->addSpacing(8);
    m_side = new SetupSegmentedControl(m_state.sideOptions(), m_state.sideSelection(),
                                       [this](int i) { m_state.selectSide(i); }, m_sideSections);
    m_side->setFixedWidth(314);
    sections->addWidget(m_side);
    sections->addSpacing(18);
    sections->addWidget(text(QStringLiteral("Speaking order"), 13, QFont::Medium, S::setupPrimary(), m_sideSections));
    sections->addSpacing(8);
    m_speaker = new SetupSegmentedControl(S::speakerOptions(), m_state.speakerSelection(),
                                          [this](int i) { m_state.selectSpeaker(i); }, m_sideSections);
    m_speaker->setFixedWidth(314);
    sections->addWidget(m_speaker);
    col->addWidget(m_sideSections);
    col->addStretch(1);
    return setup;
}

QWidget *DebateSetupView::buildPreviewColumn()
{
    auto *preview = new QWidget(m_card);
    preview->setFixedWidth(282);
    auto *col = new QVBoxLayout(preview);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(text(QStringLiteral("Round Preview"), 13, QFont::Medium, S::setupPrimary(), preview));
    auto *card = new QFrame(preview);
    card->setObjectName(QStringLiteral("previewCard"));
    card->setFixedSize(282, 357);
    card->setStyleSheet(QStringLiteral("#previewCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(rgba(Color::hex(0xFAFAFA)), rgba(S::setupLine())));
    // What does not fit the card's fixed height is cut off above its bottom
    // outline rather than squeezed.
    auto *clip = new QWidget(card);
    clip->setGeometry(0, 0, 282, 357 - 1);
    auto *content = new QWidget(clip);
    content->setObjectName(QStringLiteral("previewContent"));
    content->setGeometry(0, 0, 282, 357 - 1);
    new NaturalHeight(content, 357 - 1);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(13, 19, 13, 0);
    inner->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(13);
    auto *disc = symbol(QStringLiteral("person.2.fill"), 23, S::setupBlue(), card);
    disc->setFixedSize(42, 42);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(QStringLiteral("background: %1; border-radius: 21px;").arg(rgba(S::setupBlueSoft())));
    header->addWidget(disc, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 4, 0, 0);
    titles->setSpacing(7);
    m_previewTitle = fitted(QString(), 13, QFont::Bold, S::setupPrimary(), 0.8, card);
    m_previewTitle->setObjectName(QStringLiteral("previewTitle"));
    m_previewSubtitle = text(QString(), 11, QFont::Normal, S::setupSecondary(), card);
    m_previewSubtitle->setWordWrap(true);
    titles->addWidget(m_previewTitle);
    titles->addWidget(m_previewSubtitle);
    header->addLayout(titles, 1);
    inner->addLayout(header);
    inner->addSpacing(31);
    m_previewGrid = new QWidget(card);
    m_previewGridLayout = new QVBoxLayout(m_previewGrid);
    m_previewGridLayout->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_previewGrid);
    const auto rule = [card] {
        auto *line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(S::setupLine())));
        return line;
    };
    inner->addSpacing(30);
    inner->addWidget(rule());
    inner->addSpacing(16);
    auto *timer = new QHBoxLayout;
    timer->setSpacing(13);
    auto *clock = symbol(QStringLiteral("clock"), 15, S::setupSecondary(), card);
    clock->setFixedWidth(22);
    clock->setAlignment(Qt::AlignCenter);
    timer->addWidget(clock);
    timer->addWidget(text(QStringLiteral("Shared timer across the round"), 12, QFont::Medium, S::setupPrimary(), card));
    timer->addStretch(1);
    inner->addLayout(timer);
    inner->addSpacing(16);
    inner->addWidget(rule());
    inner->addSpacing(20);
    auto *closing = text(QStringLiteral("You can adjust speech order later."), 11, QFont::Normal, S::setupTertiary(), card);
    closing->setAlignment(Qt::AlignCenter);
    inner->addWidget(closing);
    inner->addStretch(1);
    col->addWidget(card);
    col->addStretch(1);
    return preview;
}

QWidget *DebateSetupView::buildFooter()
{
    auto *footer = new QWidget(m_card);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(36, 0, 36, 27);
    row->setSpacing(0);
    m_templateButton = new QPushButton(footer);
    m_templateButton->setObjectName(QStringLiteral("templateButton"));
    m_templateButton->setIcon(Icons::icon(QStringLiteral("doc.text"), S::setupPrimary()));
    m_templateButton->setIconSize(QSize(15, 15));
    m_templateButton->setFont(editorpalette::uiFont(13, QFont::Medium));
    m_templateButton->setFixedHeight(43);
    m_templateButton->setCursor(Qt::PointingHandCursor);
    m_templateButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                                   "border-radius: 10px; padding: 0 16px; }")
                                        .arg(rgba(S::setupPrimary()), rgba(S::setupLine())));
    connect(m_templateButton, &QPushButton::clicked, &m_state, &DebateSetupState::openEditorFromCurrentSelection);
    new SetupPressStyle(m_templateButton, 0.97);
    hoverLift(m_templateButton, 1.015);
    row->addWidget(m_templateButton);
    row->addStretch(1);
    m_start = new StartRoundButton(S::setupBlue(), footer);
    connect(m_start, &QPushButton::clicked, &m_state, &DebateSetupState::start);
    row->addWidget(m_start);
    return footer;
}

void DebateSetupView::refresh()
{
    const DebateConfiguration &config = m_state.config();
    if (m_topic->text() != config.topic)
        m_topic->setText(config.topic);

    for (int i = 0; i < m_cards.size(); ++i) {
        const bool selected = m_state.isFormatSelected(S::formatCards().at(i).format);
        m_cards.at(i)->setStyleSheet(
            selected ? QStringLiteral("#formatCard { background: %1; border: 1.5px solid %2; border-radius: 9px; }")
                           .arg(rgba(S::setupBlueSoft(), 0.72), rgba(S::setupBlue()))
                     : QStringLiteral("#formatCard { background: white; border: 1px solid %1; border-radius: 9px; }")
                           .arg(rgba(S::setupLine())));
        if (auto *check = m_cards.at(i)->findChild<QLabel *>(QStringLiteral("check")))
            check->setVisible(selected);
    }

    const bool chosen = m_state.isTemplateChosen();
    m_templateIcon->setPixmap(Icons::pixmap(QStringLiteral("slider.horizontal.3"), 13,
                                            chosen ? S::setupBlue() : S::setupSecondary()));
    m_templateTitle->setText(m_state.templateRowTitle());
    m_templateTitle->setFont(editorpalette::uiFont(12.5, chosen ? QFont::Bold : QFont::Medium));
    m_templateTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(S::setupPrimary())));
    m_templateMenu->setAccessibleName(m_state.templateRowTitle());
    m_templateCheck->setVisible(chosen);
    m_templateMenu->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: %2 solid %3; border-radius: 9px; } "
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(chosen ? rgba(S::setupBlueSoft(), 0.72) : QStringLiteral("white"),
                 chosen ? QStringLiteral("1.5px") : QStringLiteral("1px"), rgba(chosen ? S::setupBlue() : S::setupLine())));
    m_editTemplate->setVisible(chosen);
    m_templateNote->setVisible(!m_state.showsSideAndOrder());
    m_sideSections->setVisible(m_state.showsSideAndOrder());
    m_side->setOptions(m_state.sideOptions(), m_state.sideSelection());
    m_speaker->setOptions(S::speakerOptions(), m_state.speakerSelection());

    m_templateButton->setText(m_state.templateButtonLabel());
    m_templateButton->setToolTip(m_state.templateButtonHelp());
    refreshPreview();
    syncEditor();
    update();
}

void DebateSetupView::refreshPreview()
{
    m_previewTitle->setText(m_state.previewTitle());
    m_previewSubtitle->setText(m_state.previewSubtitle());
    clearLayout(m_previewGridLayout);
    QWidget *grid = m_previewGrid;
    if (m_state.previewsCustom()) {
        m_previewGridLayout->setSpacing(8);
        auto *heading = text(QStringLiteral("COLUMNS"), 10, QFont::Bold, S::setupBlue(), grid);
        heading->setAlignment(Qt::AlignCenter);
        m_previewGridLayout->addWidget(heading);
        const QStringList columns = m_state.previewColumns();
        for (int i = 0; i < columns.size(); ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *number = text(QString::number(i + 1), 9, QFont::Bold, S::setupBlue(), grid);
            number->setFixedSize(18, 18);
            number->setAlignment(Qt::AlignCenter);
            number->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px;")
                                      .arg(rgba(S::setupBlue()), rgba(S::setupBlueSoft())));
            row->addWidget(number);
            auto *bar = fitted(columns.at(i), 9, QFont::Bold, S::setupPrimary(), 0.7, grid);
            bar->setObjectName(QStringLiteral("previewColumnBar"));
            bar->setFixedHeight(24);
            bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            bar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 3px; padding: 0 9px;")
                                   .arg(rgba(S::setupPrimary()), rgba(S::setupBlueSoft())));
            row->addWidget(bar, 1);
            m_previewGridLayout->addLayout(row);
        }
        if (const auto more = m_state.previewMoreLine()) {
            auto *line = text(*more, 10, QFont::Medium, S::setupTertiary(), grid);
            line->setAlignment(Qt::AlignCenter);
            m_previewGridLayout->addWidget(line);
        }
        return;
    }
    m_previewGridLayout->setSpacing(10);
    const QStringList sides = m_state.sideOptions();
    auto *header = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto *label = text(sides.at(i).toUpper(), 10, QFont::Bold, i == 0 ? S::setupBlue() : S::setupRed(), grid);
        label->setAlignment(Qt::AlignCenter);
        header->addWidget(label, 1);
    }
    m_previewGridLayout->addLayout(header);
    for (const QString &rowLabel : m_state.previewRows()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(pill(rowLabel, S::setupBlueSoft(), grid));
        row->addWidget(pill(rowLabel, S::setupRedSoft(), grid));
        m_previewGridLayout->addLayout(row);
    }
}

void DebateSetupView::syncEditor()
{
    if (m_state.showTemplateEditor() && !m_editorView) {
        CustomTemplateEditorState::Inputs inputs;
        inputs.initial = m_state.editingTemplate();
        inputs.suggestedColumns = m_state.editorSuggestedColumns();
        inputs.suggestedDurations = m_state.editorSuggestedDurations();
        inputs.suggestedName = m_state.editorSuggestedName();
        QPointer<DebateSetupView> self(this);
        inputs.onSave = [self](const CustomFlowTemplate &t) {
            if (self)
                self->m_state.editorSaved(t);
        };
        inputs.onDelete = [self](const QUuid &id) {
            if (self)
                self->m_state.editorDeleted(id);
        };
        inputs.onCancel = [self] {
            if (self)
                self->m_state.editorCancelled();
        };
        auto editorState = std::make_unique<CustomTemplateEditorState>(std::move(inputs));
        if (m_teamId) {
            // Publishing is offered while the signed-in user has a team; the
            // editor asks again each time it draws its footer.
            const TeamIdProvider teamId = m_teamId;
            editorState->setTeamPublishing(
                [](const CustomFlowTemplate &t, std::function<void(Result<TeamFlowFormat>)> done) {
                    VeruRazaraz::shared().writeTeamFormat(
                        QStringLiteral("/team/formats"), t,
                        [done](std::optional<TeamFlowFormat> format, std::optional<QString> message) {
                            if (format)
                                done(*format);
                            else
                                done(Error(QStringLiteral("TeamFormats"), 0, message.value_or(QString())));
                        });
                },
                [](const TeamFlowFormat &stored) { TeamFormatStore::shared().upsertLocally(stored); },
                [teamId] { return teamId().has_value(); });
        }
        m_editorView = new CustomTemplateEditorView(std::move(editorState), this);
        m_editorView->show();
        m_editorView->raise();
        motion::fade(m_editorView, 0, 1, editorLayerCurve());
    } else if (!m_state.showTemplateEditor() && m_editorView) {
        // The layer fades out and takes no input meanwhile; it goes later
        // in any case, since the editor's callbacks run inside its own
        // handlers.
        QPointer<CustomTemplateEditorView> leaving = m_editorView;
        m_editorView.clear();
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (QWidget *focus = leaving->focusWidget())
            focus->clearFocus();
        motion::fade(leaving, motion::ControlEffect::of(leaving)->opacity(), 0, editorLayerCurve(), [leaving] {
            if (leaving) {
                leaving->hide();
                leaving->deleteLater();
            }
        });
    }
}

void DebateSetupView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.28 * 255 * m_backdrop)));
}

void DebateSetupView::mousePressEvent(QMouseEvent *event)
{
    // Only the backdrop cancels; clicks on the card land on the card.
    if (event->button() == Qt::LeftButton && !m_card->geometry().contains(event->position().toPoint()))
        m_state.cancel();
}

bool DebateSetupView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverParent();
    return QWidget::eventFilter(watched, event);
}

void DebateSetupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_state.appeared())
        return;
    m_state.appear();
    m_entrance->animateTo(1);
}

void DebateSetupView::placeOverParent()
{
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    if (m_editorView)
        m_editorView->setGeometry(rect());
}

DebateSetupView *openDebateSetup(QWidget *parent, const DebateConfiguration &config,
                                 std::function<void(const DebateSetupOutcome &)> done,
                                 DebateSetupView::TeamIdProvider teamId)
{
    struct Session {
        QPointer<DebateSetupView> view;
        bool finished = false;
    };
    auto session = std::make_shared<Session>();
    const auto finish = [session, done](bool started) {
        if (session->finished || !session->view)
            return;
        session->finished = true;
        const DebateSetupOutcome outcome{started, session->view->state().config()};
        session->view->hide();
        session->view->deleteLater();
        if (done)
            done(outcome);
    };
    auto *state = new DebateSetupState(config, [finish] { finish(false); }, [finish] { finish(true); });
    auto *view = new DebateSetupView(*state, std::move(teamId), parent);
    state->setParent(view); // the state lives exactly as long as its view
    session->view = view;
    view->show();
    view->raise();
    return view;
}

} // namespace qs
