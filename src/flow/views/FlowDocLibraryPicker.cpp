#include "flow/views/FlowDocLibraryPicker.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qs {

namespace {

QFont uiFont(qreal px, QFont::Weight weight)
{
    QFont font = Fonts::system(px, weight);
    font.setPixelSize(qMax(1, qRound(px)));
    return font;
}

QColor kindTint(CaseDocKind kind)
{
    switch (kind) {
    case CaseDocKind::CaseDoc: return ThemeManager::userAccent().accent;
    case CaseDocKind::Blocks: return RideVod::plum();
    case CaseDocKind::Other: return RideVod::teal();
    }
    return RideVod::secondary();
}

// A filter chip: accent capsule when selected, hover fill otherwise.
class KindChip : public QAbstractButton {
public:
    KindChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(uiFont(10.5, QFont::DemiBold));
        setFixedSize(QFontMetrics(font()).horizontalAdvance(label) + 18, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? ThemeManager::userAccent().accent : RideVod::hoverFill());
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(isChecked() ? QColor(Qt::white) : RideVod::secondary());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

QColor providerTint(CaseDocProvider provider)
{
    switch (provider) {
    case CaseDocProvider::GoogleDocs: return QColor(0x42, 0x85, 0xF4);
    case CaseDocProvider::OneDrive: return QColor(0x00, 0x78, 0xD4);
    case CaseDocProvider::Pdf: return QColor(0xD9, 0x30, 0x25);
    case CaseDocProvider::OpenCaselist: return QColor(0x0F, 0x76, 0x6E);
    case CaseDocProvider::Pages: return QColor(0xF0, 0x8A, 0x24);
    case CaseDocProvider::TeamPrep: return QColor(0x7C, 0x3A, 0xED);
    case CaseDocProvider::EvidenceCard: return QColor(0xB4, 0x53, 0x09);
    case CaseDocProvider::SavedFile: return QColor(0x6B, 0x72, 0x80);
    case CaseDocProvider::LocalFile: break;
    }
    return QColor(0x2B, 0x57, 0x9A);
}

} // namespace

FlowDocPickerRow::FlowDocPickerRow(FlowDocLinkedDocument document, QWidget *parent)
    : QWidget(parent), m_document(std::move(document))
{
    setObjectName(QStringLiteral("pickerRow"));
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_hoverTween = new motion::Tween(this, motion::Curve::easeInOut(0.12), 0, [this](qreal v) {
        m_hover = v;
        update();
    });
}

void FlowDocPickerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hover > 0) {
        QColor fill = RideVod::hoverFill();
        fill.setAlphaF(fill.alphaF() * qBound(0.0, m_hover, 1.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    qreal x = 8;
    const QRectF mark(x, (height() - 13) / 2.0, 13, 13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(providerTint(m_document.provider));
    painter.drawRoundedRect(mark, 3, 3);
    painter.setPen(Qt::white);
    painter.setFont(uiFont(8, QFont::Bold));
    painter.drawText(mark, Qt::AlignCenter, displayName(m_document.provider).left(1));
    x += 13 + 8;

    qreal right = width() - 8 - 10;
    if (m_hover > 0) {
        QColor accent = ThemeManager::userAccent().accent;
        painter.setOpacity(qBound(0.0, m_hover, 1.0));
        painter.drawPixmap(QPointF(right, (height() - 9) / 2.0),
                           Icons::pixmap(QStringLiteral("arrow.right"), 9, accent, devicePixelRatioF()));
        painter.setOpacity(1);
    }
    if (m_document.pinned) {
        right -= 8 + 9;
        painter.drawPixmap(QPointF(right, (height() - 9) / 2.0),
                           Icons::pixmap(QStringLiteral("pin.fill"), 9, RideVod::tertiary(), devicePixelRatioF()));
    }
    const qreal textWidth = qMax<qreal>(0, right - 8 - x);
    const QFont titleFont = uiFont(12, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(RideVod::primary());
    painter.drawText(QRectF(x, 3, textWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(m_document.title, Qt::ElideRight, int(textWidth)));
    painter.setFont(uiFont(9.5, QFont::DemiBold));
    painter.setPen(kindTint(m_document.kind));
    painter.drawText(QRectF(x, 20, textWidth, 13), Qt::AlignLeft | Qt::AlignVCenter,
                     FlowDocPickerRules::kindLabel(m_document.kind));
}

void FlowDocPickerRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    static_cast<motion::Tween *>(m_hoverTween)->animateTo(1);
}

void FlowDocPickerRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    static_cast<motion::Tween *>(m_hoverTween)->animateTo(0);
}

void FlowDocPickerRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit picked();
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------

FlowDocLibraryPicker::FlowDocLibraryPicker(QList<FlowDocLinkedDocument> documents,
                                           std::function<void(const FlowDocLinkedDocument &)> onPick, QWidget *parent)
    : QWidget(parent), m_documents(std::move(documents)), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("flowDocLibraryPicker"));
    setFixedWidth(300);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);

    auto *heading = new QLabel(QStringLiteral("OPEN FROM ZAZO DOVIDUV"), this);
    QFont headingFont = Fonts::font(QStringLiteral("Avenir Next"), 9.5, QFont::DemiBold);
    headingFont.setPixelSize(10);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(RideVod::tertiary().name()));
    m_column->addWidget(heading);

    m_emptyLibrary = new QLabel(QStringLiteral("No documents yet — link Google Docs or Word files in the Zazo Doviduv, "
                                               "or pull cases from OpenCaselist."),
                                this);
    m_emptyLibrary->setWordWrap(true);
    m_emptyLibrary->setTextFormat(Qt::PlainText);
    m_emptyLibrary->setFont(uiFont(11.5, QFont::Normal));
    m_emptyLibrary->setStyleSheet(QStringLiteral("color: %1; margin: 8px 0;").arg(RideVod::secondary().name()));
    m_column->addWidget(m_emptyLibrary);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    m_search = new QLineEdit(m_body);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search documents"));
    m_search->setFont(uiFont(12, QFont::Normal));
    m_search->addAction(Icons::icon(QStringLiteral("magnifyingglass"), RideVod::tertiary()), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 7px; "
                                           "padding: 5px 8px; }")
                                .arg(RideVod::hoverFill().name(QColor::HexArgb)));
    connect(m_search, &QLineEdit::textChanged, this, &FlowDocLibraryPicker::setSearchText);
    body->addWidget(m_search);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(4);
    const QList<std::pair<QString, std::optional<CaseDocKind>>> kinds{
        {QStringLiteral("All"), std::nullopt},
        {QStringLiteral("Case"), CaseDocKind::CaseDoc},
        {QStringLiteral("Blocks"), CaseDocKind::Blocks},
        {QStringLiteral("Prep"), CaseDocKind::Other}};
    for (const auto &[label, kind] : kinds) {
        auto *chip = new KindChip(label, m_body);
        chip->setObjectName(QStringLiteral("kindChip") + label);
        const std::optional<CaseDocKind> chosen = kind;
        connect(chip, &QAbstractButton::clicked, this, [this, chosen] { setKindFilter(chosen); });
        chip->setProperty("qsKind", kind ? int(*kind) : -1);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    body->addLayout(chips);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(280);
    body->addWidget(m_scroll);
    m_noMatches = new QLabel(QStringLiteral("No matches."), m_body);
    m_noMatches->setFont(uiFont(11.5, QFont::Normal));
    m_noMatches->setStyleSheet(QStringLiteral("color: %1; margin: 8px 0;").arg(RideVod::secondary().name()));
    body->addWidget(m_noMatches);
    m_column->addWidget(m_body);
    rebuild();
}

void FlowDocLibraryPicker::setDocuments(QList<FlowDocLinkedDocument> documents)
{
    m_documents = std::move(documents);
    rebuild();
}

void FlowDocLibraryPicker::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    rebuild();
}

void FlowDocLibraryPicker::setKindFilter(std::optional<CaseDocKind> kind)
{
    m_kindFilter = kind;
    rebuild();
}

QList<FlowDocPickerRow *> FlowDocLibraryPicker::rows() const
{
    return m_list ? m_list->findChildren<FlowDocPickerRow *>() : QList<FlowDocPickerRow *>{};
}

void FlowDocLibraryPicker::rebuild()
{
    const bool empty = m_documents.isEmpty();
    m_emptyLibrary->setVisible(empty);
    m_body->setVisible(!empty);
    for (QWidget *chip : std::as_const(m_chips)) {
        const int kind = chip->property("qsKind").toInt();
        static_cast<QAbstractButton *>(chip)->setChecked(m_kindFilter ? kind == int(*m_kindFilter) : kind == -1);
    }
    const QList<FlowDocLinkedDocument> results = FlowDocPickerRules::results(m_documents, m_searchText, m_kindFilter);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const FlowDocLinkedDocument &document : results) {
        auto *row = new FlowDocPickerRow(document, list);
        connect(row, &FlowDocPickerRow::picked, this, [this, document] {
            if (m_onPick)
                m_onPick(document);
        });
        column->addWidget(row);
    }
    column->addStretch(1);
    m_scroll->setWidget(list); // deletes the previous list
    m_list = list;
    m_scroll->setFixedHeight(qMin(280, results.size() * 38));
    m_scroll->setVisible(!results.isEmpty());
    m_noMatches->setVisible(results.isEmpty());
    adjustSize();
}

} // namespace qs
