#include "JoinFlowDialog.h"

#include "DashboardStyle.h"
#include "FlowShareWidgets.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"
#include "platform/views/ZazeVurora.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

namespace ds = dashboardstyle;
namespace pal = DashboardPalette;

namespace {

QColor toneColour(JoinDialogModel::Tone tone)
{
    switch (tone) {
    case JoinDialogModel::Tone::hint:
        return pal::tertiary();
    case JoinDialogModel::Tone::valid:
        return pal::live();
    case JoinDialogModel::Tone::warning:
        return pal::pendingAmber();
    case JoinDialogModel::Tone::error:
        return pal::errorInk();
    }
    return pal::tertiary();
}

// The code field's rounded box; its outline follows the model and focus.
class FieldBox : public QWidget {
public:
    using QWidget::QWidget;
    QColor border = pal::line();
    int borderWidth = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.fillPath(ds::rounded(r, 11), pal::background());
        p.setPen(QPen(border, borderWidth));
        p.drawPath(ds::rounded(r, 11));
    }
};

void setInk(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

JoinFlowDialog::JoinFlowDialog(JoinDialogModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    model->setParent(this);
    setObjectName(QStringLiteral("dashboard.joinFlowModal"));
    setFixedWidth(480);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_hero = new sharewidgets::HeroBand(184, 220, this);
    m_hero->setRingRest(1.0, 0.42);
    column->addWidget(m_hero);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body);

    // Form.
    auto *form = new QWidget(m_body);
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(26, 22, 26, 24);
    rows->setSpacing(13);
    m_picker = new sharewidgets::SegmentPicker(
        {{QStringLiteral("globe"), QStringLiteral("Online"), QStringLiteral("dashboard.joinFlowModal.mode.online")},
         {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Offline"),
          QStringLiteral("dashboard.joinFlowModal.mode.offline")}},
        32, 11, 8, form);
    rows->addWidget(m_picker);
    m_bluetooth = new QCheckBox(QStringLiteral("Bluetooth Only"), form);
    m_bluetooth->setFont(ds::system(11.5, QFont::DemiBold));
    rows->addWidget(m_bluetooth);
    m_bluetoothNote = new QLabel(QStringLiteral("Connect directly to one nearby device without Wi-Fi or internet."), form);
    m_bluetoothNote->setFont(ds::system(11));
    m_bluetoothNote->setWordWrap(true);
    setInk(m_bluetoothNote, pal::secondary());
    rows->addWidget(m_bluetoothNote);
    auto *caption = new QLabel(QStringLiteral("SHARE CODE"), form);
    caption->setFont(ds::avenir(10.5, QFont::DemiBold, 1.4));
    setInk(caption, pal::tertiary());
    rows->addWidget(caption);

    auto *box = new FieldBox(form);
    m_fieldBox = box;
    box->setFixedHeight(46);
    auto *fieldRow = new QHBoxLayout(box);
    fieldRow->setContentsMargins(13, 0, 8, 0);
    fieldRow->setSpacing(9);
    auto *link = new QLabel(box);
    link->setObjectName(QStringLiteral("joinFlow.linkSymbol"));
    fieldRow->addWidget(link);
    m_field = new QLineEdit(box);
    m_field->setObjectName(QStringLiteral("joinFlow.code"));
    m_field->setFrame(false);
    QFont mono = ds::system(13.5, QFont::Medium);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Liberation Mono"), mono.family()});
    m_field->setFont(mono);
    m_field->setStyleSheet(QStringLiteral("background: transparent;"));
    setInk(m_field, pal::primary());
    fieldRow->addWidget(m_field, 1);
    m_clear = new QToolButton(box);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), pal::tertiary()));
    m_clear->setToolTip(QStringLiteral("Clear"));
    fieldRow->addWidget(m_clear);
    m_paste = new QPushButton(QStringLiteral("Paste"), box);
    m_paste->setObjectName(QStringLiteral("joinFlow.paste"));
    m_paste->setToolTip(QStringLiteral("Paste code from clipboard"));
    m_paste->setIcon(Icons::icon(QStringLiteral("doc.on.clipboard"), RideVod::accent()));
    m_paste->setFont(ds::avenir(12, QFont::DemiBold));
    m_paste->setFixedHeight(30);
    m_paste->setCursor(Qt::PointingHandCursor);
    m_paste->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 0 10px; color: %1; background: %2; }")
                               .arg(RideVod::accent().name(), RideVod::accentSoft().name()));
    fieldRow->addWidget(m_paste);
    rows->addWidget(box);

    m_validation = new sharewidgets::SymbolLine(form);
    m_validation->setObjectName(QStringLiteral("joinFlow.validation"));
    rows->addWidget(m_validation);
    m_join = new sharewidgets::FillButton(form);
    m_join->setObjectName(QStringLiteral("joinFlow.submit"));
    rows->addWidget(m_join);
    m_helper = new sharewidgets::SymbolLine(form);
    rows->addWidget(m_helper);
    m_body->addWidget(form);

    // Success line.
    m_successLine = new QLabel(m_body);
    m_successLine->setAlignment(Qt::AlignCenter);
    m_successLine->setFont(ds::system(12.5, QFont::Medium));
    m_successLine->setContentsMargins(0, 30, 0, 30);
    setInk(m_successLine, pal::secondary());
    m_body->addWidget(m_successLine);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, pal::lineSoft());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto *footer = new QWidget(this);
    footer->setFixedHeight(56);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 0, 20, 0);
    footerRow->addStretch(1);
    m_cancel = new ZazeVurora(QStringLiteral("Cancel"), {}, VavaDaveviRerad::Secondary, footer);
    m_cancel->setObjectName(QStringLiteral("dashboard.joinFlowModal.cancel"));
    footerRow->addWidget(m_cancel);
    column->addWidget(footer);

    m_shake = new motion::Tween(this, motion::Curve::linear(0.45), 0, [this](qreal progress) {
        const int dx = qRound(7 * std::sin(progress * M_PI * 3));
        m_fieldBox->move(m_fieldX + dx, m_fieldBox->y());
    });
    m_pulse = new motion::Tween(this, motion::Curve::easeOut(0.34), 0, [this](qreal v) { m_hero->setPulse(v); });

    connect(m_picker, &sharewidgets::SegmentPicker::segmentClicked, this, [this](int index) {
        m_model->switchMode(index == 0 ? FlowShareConnectionMode::online : FlowShareConnectionMode::offline);
        refresh();
    });
    connect(m_bluetooth, &QCheckBox::toggled, m_model, &JoinDialogModel::setBluetoothOnly);
    connect(m_field, &QLineEdit::textEdited, m_model, &JoinDialogModel::setCode);
    connect(m_field, &QLineEdit::returnPressed, m_model, &JoinDialogModel::submit);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_model->setCode(QString());
    });
    connect(m_paste, &QPushButton::clicked, this, [this] {
        const QString text = QGuiApplication::clipboard()->text();
        m_model->paste(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    });
    connect(m_join, &QAbstractButton::clicked, m_model, &JoinDialogModel::submit);
    connect(m_cancel, &QAbstractButton::clicked, m_model, &JoinDialogModel::requestClose);
    connect(m_model, &JoinDialogModel::changed, this, &JoinFlowDialog::refresh);
    connect(m_model, &JoinDialogModel::codeReplaced, this, [this](const QString &code) {
        if (m_field->text() != code)
            m_field->setText(code);
    });
    connect(m_model, &JoinDialogModel::shakeRequested, this, &JoinFlowDialog::shake);
    connect(m_model, &JoinDialogModel::focusRequested, this, [this] { m_field->setFocus(); });
    connect(m_model, &JoinDialogModel::focusReleased, this, [this] { m_field->clearFocus(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    refresh();
}

JoinFlowDialog::~JoinFlowDialog()
{
    // The focused code field gives up focus while the children go; the
    // focus follow-up must not redraw a dialog already half destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void JoinFlowDialog::refresh()
{
    const JoinDialogModel &m = *m_model;
    const bool offline = m.mode() == FlowShareConnectionMode::offline;
    const bool success = m.phase() == JoinDialogModel::Phase::success;
    m_hero->setTexts(m.title(), m.subtitle());
    m_hero->setSymbol(success ? QStringLiteral("checkmark") : QStringLiteral("person.2.fill"), success ? 28 : 25);
    m_body->setCurrentIndex(success ? 1 : 0);
    m_successLine->setText(m.successLine());
    m_picker->setSelected(offline ? 1 : 0);
    m_bluetooth->setVisible(offline);
    m_bluetoothNote->setVisible(offline);
    {
        const QSignalBlocker blocker(m_bluetooth);
        m_bluetooth->setChecked(m.bluetoothOnly());
    }
    if (m_field->text() != m.code())
        m_field->setText(m.code());
    m_field->setPlaceholderText(m.placeholder());
    m_field->setEnabled(!m.isBusy());
    m_clear->setVisible(!m.code().isEmpty() && !m.isBusy());
    m_paste->setEnabled(!m.isBusy());
    const JoinDialogModel::ValidationLine line = m.validationLine();
    m_validation->set(line.symbol, line.text, toneColour(line.tone), ds::system(11.5, QFont::Medium));
    auto *box = static_cast<FieldBox *>(m_fieldBox);
    const bool focused = m_field->hasFocus();
    box->border = m.fieldTone() == JoinDialogModel::Tone::error ? pal::errorInk()
                  : focused                                    ? RideVod::accent()
                  : m.looksValid()                             ? ds::withAlpha(pal::live(), 0.55)
                                                               : pal::line();
    box->borderWidth = focused ? 2 : 1;
    box->update();
    if (auto *link = m_fieldBox->findChild<QLabel *>(QStringLiteral("joinFlow.linkSymbol")))
        link->setPixmap(Icons::pixmap(QStringLiteral("link"), 13, focused ? RideVod::accent() : pal::tertiary(),
                                      devicePixelRatioF()));
    m_join->setContent(QStringLiteral("person.badge.plus"), m.joinButtonText(), m.phase() == JoinDialogModel::Phase::joining);
    m_join->setEnabled(m.canSubmit());
    m_helper->set(QStringLiteral("lock.shield"), m.helperText(), pal::tertiary(), ds::system(11));
    m_cancel->setEnabled(m.canCancel());
}

void JoinFlowDialog::shake()
{
    m_fieldX = m_fieldBox->x();
    m_shake->jumpTo(0);
    m_shake->animateTo(1);
}

void JoinFlowDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_model->canCancel())
            m_model->requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void JoinFlowDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pal::panel());
}

void JoinFlowDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The ring swells once as the card appears, then the field takes the keys.
    m_pulse->animateTo(1);
    QPointer<JoinFlowDialog> self(this);
    QTimer::singleShot(350, this, [self] {
        if (!self)
            return;
        self->m_pulse->animateTo(0, motion::Curve::easeInOut(0.28));
        self->m_field->setFocus();
        self->refresh();
    });
}

} // namespace qs
