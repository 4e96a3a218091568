#include "ShareFlowDialog.h"

#include "DashboardStyle.h"
#include "FlowShareWidgets.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"
#include "platform/views/ZazeVurora.h"
#include "formats/views/SetupControls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

namespace ds = dashboardstyle;
namespace pal = DashboardPalette;

namespace {

// The sheet's top bar: one "Close" button on the leading side.
QWidget *closeBar(const QString &objectName, std::function<void()> onClose)
{
    auto *toolbar = new QWidget;
    auto *toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(12, 8, 12, 8);
    auto *close = new ZazeVurora(QStringLiteral("Close"), {}, VavaDaveviRerad::Ghost, toolbar);
    close->setObjectName(objectName);
    toolbarRow->addWidget(close);
    toolbarRow->addStretch(1);
    QObject::connect(close, &QAbstractButton::clicked, toolbar, std::move(onClose));
    return toolbar;
}


void setInk(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent, bool wrap = false)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(wrap);
    setInk(l, colour);
    return l;
}

QWidget *symbolRow(const QString &symbol, const QString &text, QWidget *parent, int spacing = 7)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto *icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap(symbol, 11, pal::tertiary()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label(text, ds::system(11), pal::tertiary(), row, true), 1);
    return row;
}

class Panel : public QWidget {
public:
    Panel(QColor fill, QColor border, int radius, QWidget *parent)
        : QWidget(parent), fill(fill), border(border), radius(radius) {}
    QColor fill;
    QColor border;
    int radius;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(ds::rounded(r, radius), fill);
        if (border.isValid()) {
            p.setPen(QPen(border, 1));
            p.drawPath(ds::rounded(r, radius));
        }
    }
};

// A row of the hub (choice or flow) on the tinted background, pressed at 0.96.
class HubRow : public QAbstractButton {
public:
    HubRow(int height, int radius, QWidget *parent) : QAbstractButton(parent), m_radius(radius)
    {
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        new motion::PressScale(this, 0.96, motion::Curve::spring(0.26, 0.55));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(ds::rounded(r, m_radius), pal::background());
        p.setPen(QPen(pal::lineSoft(), 1));
        p.drawPath(ds::rounded(r, m_radius));
    }

private:
    int m_radius;
};


} // namespace

ShareFlowDialog::ShareFlowDialog(ShareDialogModel *model, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onClose(std::move(onClose))
{
    model->setParent(this);
    setObjectName(QStringLiteral("dashboard.shareModal"));
    setFixedWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(closeBar(QStringLiteral("dashboard.shareModal.close"), [this] {
        if (m_onClose)
            m_onClose();
    }));

    m_hero = new sharewidgets::HeroBand(184, 220, this);
    m_hero->setRingRest(0.92, 0.55);
    column->addWidget(m_hero);

    m_pickerRow = new QWidget(this);
    auto *pickerLayout = new QHBoxLayout(m_pickerRow);
    pickerLayout->setContentsMargins(26, 18, 26, 0);
    m_picker = new sharewidgets::SegmentPicker(
        {{QStringLiteral("globe"), QStringLiteral("Online"), QStringLiteral("dashboard.shareModal.mode.online")},
         {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Offline"),
          QStringLiteral("dashboard.shareModal.mode.offline")}},
        34, 12, 9, m_pickerRow);
    pickerLayout->addWidget(m_picker);
    column->addWidget(m_pickerRow);
    connect(m_picker, &sharewidgets::SegmentPicker::segmentClicked, this, [this](int index) {
        m_model->selectMode(index == 0 ? FlowShareConnectionMode::online : FlowShareConnectionMode::offline);
        refresh();
    });

    m_content = new QStackedWidget(this);
    column->addWidget(m_content);

    // 0: no flow.
    auto *error = new QWidget(m_content);
    auto *errorRows = new QVBoxLayout(error);
    errorRows->setContentsMargins(26, 34, 26, 34);
    errorRows->setSpacing(8);
    auto *warn = new QLabel(error);
    warn->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle"), 22, pal::pendingAmber()));
    warn->setAlignment(Qt::AlignCenter);
    errorRows->addWidget(warn);
    auto *errorTitle = label(QStringLiteral("Unable to load this flow"), ds::avenir(15, QFont::DemiBold), pal::primary(), error);
    errorTitle->setAlignment(Qt::AlignCenter);
    errorRows->addWidget(errorTitle);
    auto *errorText = label(QStringLiteral("Please close and try again."), ds::system(12.5), pal::secondary(), error);
    errorText->setAlignment(Qt::AlignCenter);
    errorRows->addWidget(errorText);
    m_content->addWidget(error);

    // 1: generate.
    auto *generate = new QWidget(m_content);
    auto *generateRows = new QVBoxLayout(generate);
    generateRows->setContentsMargins(26, 22, 26, 24);
    generateRows->setSpacing(16);
    auto *intro = label(QStringLiteral("Generate a share code and send it to your teammates. Anyone with the code can "
                                       "open and edit this flow with you in real time."),
                        ds::system(12.5), pal::secondary(), generate, true);
    intro->setAlignment(Qt::AlignCenter);
    generateRows->addWidget(intro);
    m_generate = new sharewidgets::FillButton(generate);
    m_generate->setObjectName(QStringLiteral("dashboard.shareModal.generate"));
    generateRows->addWidget(m_generate);
    generateRows->addWidget(symbolRow(QStringLiteral("bolt.horizontal.circle"),
                                      QStringLiteral("Live collaboration — every edit syncs instantly."), generate));
    m_content->addWidget(generate);
    connect(m_generate, &QAbstractButton::clicked, m_model, &ShareDialogModel::generate);

    // 2: code ready.
    auto *ready = new QWidget(m_content);
    auto *readyRows = new QVBoxLayout(ready);
    readyRows->setContentsMargins(26, 22, 26, 24);
    readyRows->setSpacing(13);
    readyRows->addWidget(label(QStringLiteral("SHARE CODE"), ds::avenir(10.5, QFont::DemiBold, 1.4), pal::tertiary(), ready));
    auto *box = new Panel(pal::background(), pal::line(), 11, ready);
    m_codeBox = box;
    box->setFixedHeight(62);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(13, 0, 13, 0);
    boxRow->setSpacing(9);
    auto *hash = new QLabel(box);
    hash->setPixmap(Icons::pixmap(QStringLiteral("number"), 12, pal::tertiary()));
    boxRow->addWidget(hash);
    QFont codeFont = ds::system(26, QFont::DemiBold, 4);
    codeFont.setFamilies({QStringLiteral("Liberation Mono"), codeFont.family()});
    // Identifier codes are long: shrink to 40 % of the size, then cut.
    m_code = new FittedLabel(QString(), 0.4, box);
    m_code->setFont(codeFont);
    setInk(m_code, pal::primary());
    m_code->setObjectName(QStringLiteral("dashboard.shareModal.code"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(m_code, 1);
    readyRows->addWidget(box);
    m_copy = new sharewidgets::FillButton(ready);
    m_copy->setObjectName(QStringLiteral("dashboard.shareModal.copy"));
    readyRows->addWidget(m_copy);
    readyRows->addWidget(symbolRow(QStringLiteral("lock.shield"),
                                   QStringLiteral("Anyone with this code can join — share it only with people you trust."), ready));
    m_content->addWidget(ready);
    connect(m_copy, &QAbstractButton::clicked, m_model, &ShareDialogModel::copyCode);

    // 3: offline.
    m_content->addWidget(buildOffline());

    m_pulse = new motion::Tween(this, motion::Curve::easeInOut(1.7), 0, [this](qreal v) { m_hero->setPulse(v); });
    connect(m_model, &ShareDialogModel::changed, this, &ShareFlowDialog::refresh);
    refresh();
}

namespace {
void showOnly(QStackedWidget *stack, int index);
}

void ShareFlowDialog::refresh()
{
    const ShareDialogModel &m = *m_model;
    m_hero->setTexts(m.title(), m.subtitle());
    m_hero->setSymbol(m.hasCode() ? QStringLiteral("checkmark") : QStringLiteral("square.and.arrow.up"), m.hasCode() ? 27 : 24);
    m_pickerRow->setVisible(m.showsPicker());
    m_picker->setSelected(m.mode() == FlowShareConnectionMode::online ? 0 : 1);
    m_picker->setEnabled(m.pickerEnabled());
    showOnly(m_content, int(m.content()));
    const bool generating = m.isGenerating();
    m_generate->setContent(generating ? QString() : QStringLiteral("link.badge.plus"),
                           generating ? QStringLiteral("Generating…") : QStringLiteral("Generate Share Code"), generating);
    m_generate->setEnabled(!generating);
    m_code->setText(m.shareCode());
    auto *box = static_cast<Panel *>(m_codeBox);
    box->border = m.copied() ? ds::withAlpha(pal::live(), 0.6) : pal::line();
    box->update();
    m_copy->setContent(m.copied() ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                       m.copied() ? QStringLiteral("Copied to clipboard") : QStringLiteral("Copy code"));
    if (m.copied())
        m_copy->setSolid(pal::live());
    else
        m_copy->clearSolid();
    refreshOffline();
}

QWidget *ShareFlowDialog::buildOffline()
{
    auto *page = new QWidget(m_content);
    auto *rows = new QVBoxLayout(page);
    rows->setContentsMargins(26, 18, 26, 24);
    rows->setSpacing(15);
    m_offlinePanes = new QStackedWidget(page);
    rows->addWidget(m_offlinePanes);
    const auto centred = [](QLabel *l) {
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    const auto symbol = [](const QString &name, int size, const QColor &colour, QWidget *parent) {
        auto *l = new QLabel(parent);
        l->setPixmap(Icons::pixmap(name, size, colour));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    const auto pane = [this](int spacing) {
        auto *w = new QWidget(m_offlinePanes);
        auto *l = new QVBoxLayout(w);
        l->setAlignment(Qt::AlignTop);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(spacing);
        return std::pair{w, l};
    };
    const auto textButton = [](const QString &text, const QColor &colour, QWidget *parent) {
        auto *b = new QPushButton(text, parent);
        b->setFlat(true);
        b->setFont(ds::system(11.5, QFont::DemiBold));
        setInk(b, colour);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };

    // Open-flow pane (no context: the dashboard's dialog).
    {
        auto [w, l] = pane(13);
        l->addWidget(symbol(QStringLiteral("macbook.and.iphone"), 25, RideVod::accent(), w));
        l->addWidget(centred(label(QStringLiteral("Open this Ziri to share it offline"), ds::avenir(15, QFont::DemiBold), pal::primary(), w)));
        l->addWidget(centred(label(QStringLiteral("Offline RovozErad runs directly between two nearby devices. The Ziri must "
                                                  "stay open while the other device enters its code."),
                                   ds::system(12), pal::secondary(), w, true)));
        auto *open = new sharewidgets::FillButton(w);
        open->setObjectName(QStringLiteral("dashboard.shareModal.openForOffline"));
        open->setFixedHeight(44);
        open->setContent(QStringLiteral("arrow.up.forward.app.fill"), QStringLiteral("Open Ziri for Offline Sharing"));
        l->addWidget(open);
        connect(open, &QAbstractButton::clicked, m_model, &ShareDialogModel::openFlowForOffline);
        m_offlinePanes->addWidget(w);
    }
    // Start form.
    {
        auto [w, l] = pane(13);
        m_actionPicker = new sharewidgets::SegmentPicker(
            {{QString(), QStringLiteral("Share this Ziri"), QStringLiteral("dashboard.shareModal.offline.share")},
             {QString(), QStringLiteral("Join with Code"), QStringLiteral("dashboard.shareModal.offline.join")}},
            30, 10, 8, w);
        l->addWidget(m_actionPicker);
        connect(m_actionPicker, &sharewidgets::SegmentPicker::segmentClicked, this, [this](int index) {
            m_model->setOfflineAction(index == 0 ? ShareDialogModel::OfflineAction::share : ShareDialogModel::OfflineAction::join);
        });
        m_bluetooth = new QCheckBox(QStringLiteral("Bluetooth Only"), w);
        m_bluetooth->setFont(ds::system(11.5, QFont::DemiBold));
        l->addWidget(m_bluetooth);
        connect(m_bluetooth, &QCheckBox::toggled, this, [](bool on) { setNearbyBluetoothOnly(on); });
        l->addWidget(label(QStringLiteral("Connect directly to one nearby device without Wi-Fi or internet."), ds::system(11),
                           pal::secondary(), w, true));
        m_joinBody = new QWidget(w);
        auto *joinRows = new QVBoxLayout(m_joinBody);
        joinRows->setContentsMargins(0, 0, 0, 0);
        joinRows->setSpacing(8);
        joinRows->addWidget(label(QStringLiteral("OFFLINE SHARE CODE"), ds::avenir(10.5, QFont::DemiBold, 1.25), pal::tertiary(), m_joinBody));
        auto *box = new Panel(pal::background(), pal::line(), 10, m_joinBody);
        m_offlineFieldBox = box;
        box->setFixedHeight(44);
        auto *boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(12, 0, 12, 0);
        boxRow->setSpacing(8);
        auto *hash = new QLabel(box);
        hash->setPixmap(Icons::pixmap(QStringLiteral("number"), 12, pal::tertiary()));
        boxRow->addWidget(hash);
        m_offlineField = new QLineEdit(box);
        m_offlineField->setObjectName(QStringLiteral("dashboard.shareModal.offlineCode"));
        m_offlineField->setFrame(false);
        m_offlineField->setPlaceholderText(QStringLiteral("DAZE-RIROZER-…"));
        QFont mono = ds::system(13, QFont::Medium);
        mono.setFamilies({QStringLiteral("Liberation Mono"), mono.family()});
        m_offlineField->setFont(mono);
        m_offlineField->setStyleSheet(QStringLiteral("background: transparent;"));
        boxRow->addWidget(m_offlineField, 1);
        auto *paste = textButton(QStringLiteral("Paste"), RideVod::accent(), box);
        boxRow->addWidget(paste);
        joinRows->addWidget(box);
        l->addWidget(m_joinBody);
        connect(m_offlineField, &QLineEdit::textEdited, m_model, &ShareDialogModel::setOfflineCodeInput);
        connect(m_offlineField, &QLineEdit::returnPressed, this, [this] {
            if (m_model->offlineAction() == ShareDialogModel::OfflineAction::join)
                m_model->startOffline();
        });
        connect(paste, &QPushButton::clicked, m_model, &ShareDialogModel::pasteOfflineCode);
        m_shareBody = label(QStringLiteral("Create a one-time code on this Mac, then enter it on the nearby device. No internet "
                                           "or email lookup is used."),
                            ds::system(12), pal::secondary(), w, true);
        l->addWidget(m_shareBody);
        m_startButton = new sharewidgets::FillButton(w);
        m_startButton->setObjectName(QStringLiteral("dashboard.shareModal.offline.start"));
        m_startButton->setFixedHeight(44);
        l->addWidget(m_startButton);
        connect(m_startButton, &QAbstractButton::clicked, m_model, &ShareDialogModel::startOffline);
        m_offlinePanes->addWidget(w);
    }
    // Waiting pane.
    {
        auto [w, l] = pane(12);
        m_hostCodeRow = new QWidget(w);
        auto *codeRows = new QVBoxLayout(m_hostCodeRow);
        codeRows->setContentsMargins(0, 0, 0, 0);
        codeRows->addWidget(label(QStringLiteral("OFFLINE SHARE CODE"), ds::avenir(10.5, QFont::DemiBold, 1.25), pal::tertiary(), m_hostCodeRow));
        auto *box = new Panel(pal::background(), QColor(), 10, m_hostCodeRow);
        box->setFixedHeight(44);
        auto *boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(12, 0, 12, 0);
        boxRow->setSpacing(9);
        QFont mono = ds::system(13, QFont::DemiBold);
        mono.setFamilies({QStringLiteral("Liberation Mono"), mono.family()});
        m_hostCode = label(QString(), mono, pal::primary(), box);
        m_hostCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxRow->addWidget(m_hostCode, 1);
        auto *copy = textButton(QStringLiteral("Copy"), RideVod::accent(), box);
        boxRow->addWidget(copy);
        codeRows->addWidget(box);
        l->addWidget(m_hostCodeRow);
        connect(copy, &QPushButton::clicked, m_model, &ShareDialogModel::copyOfflineCode);
        m_waitingTitle = label(QString(), ds::system(12.5, QFont::DemiBold), pal::primary(), w);
        l->addWidget(m_waitingTitle);
        m_waitingStatus = label(QString(), ds::system(11), pal::secondary(), w, true);
        l->addWidget(m_waitingStatus);
        auto *cancel = textButton(QStringLiteral("Cancel Offline Connection"), pal::errorInk(), w);
        l->addWidget(cancel, 0, Qt::AlignLeft);
        connect(cancel, &QPushButton::clicked, m_model, &ShareDialogModel::cancelOffline);
        m_offlinePanes->addWidget(w);
    }
    // Invitation pane.
    {
        auto [w, l] = pane(13);
        l->addWidget(symbol(QStringLiteral("person.wave.2.fill"), 24, RideVod::accent(), w));
        l->addWidget(centred(label(QStringLiteral("Nearby request"), ds::avenir(16, QFont::DemiBold), pal::primary(), w)));
        m_inviteName = centred(label(QString(), ds::system(12.5, QFont::DemiBold), pal::primary(), w));
        l->addWidget(m_inviteName);
        m_inviteEmail = centred(label(QString(), ds::system(11), pal::secondary(), w));
        l->addWidget(m_inviteEmail);
        l->addWidget(centred(label(ShareDialogModel::invitationUnverifiedNote(), ds::system(11), pal::tertiary(), w, true)));
        auto *buttons = new QHBoxLayout();
        buttons->setSpacing(9);
        buttons->addStretch(1);
        auto *decline = new ZazeVurora(QStringLiteral("Decline"), {}, VavaDaveviRerad::Secondary, w);
        auto *accept = new ZazeVurora(QStringLiteral("Accept"), {}, VavaDaveviRerad::Primary, w);
        buttons->addWidget(decline);
        buttons->addWidget(accept);
        buttons->addStretch(1);
        l->addLayout(buttons);
        connect(decline, &QAbstractButton::clicked, m_model, &ShareDialogModel::rejectInvitation);
        connect(accept, &QAbstractButton::clicked, m_model, &ShareDialogModel::acceptInvitation);
        m_offlinePanes->addWidget(w);
    }
    // Verification pane.
    {
        auto [w, l] = pane(13);
        l->addWidget(centred(label(QStringLiteral("Compare security codes"), ds::avenir(16, QFont::DemiBold), pal::primary(), w)));
        l->addWidget(centred(label(QStringLiteral("Both devices must show the same six digits."), ds::system(11.5), pal::secondary(), w)));
        auto *digits = new QHBoxLayout();
        digits->setSpacing(6);
        digits->addStretch(1);
        for (int i = 0; i < 6; ++i) {
            auto *box = new Panel(pal::background(), QColor(), 9, w);
            box->setFixedSize(35, 44);
            auto *boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            auto *digit = centred(label(QString(), ds::system(21, QFont::Bold), pal::primary(), box));
            boxLayout->addWidget(digit);
            m_digits.append(digit);
            digits->addWidget(box);
        }
        digits->addStretch(1);
        l->addLayout(digits);
        m_confirm = new sharewidgets::FillButton(w);
        m_confirm->setObjectName(QStringLiteral("dashboard.shareModal.offline.confirm"));
        m_confirm->setFixedHeight(44);
        l->addWidget(m_confirm);
        connect(m_confirm, &QAbstractButton::clicked, m_model, &ShareDialogModel::confirmVerification);
        auto *cancel = textButton(QStringLiteral("Cancel Connection"), pal::errorInk(), w);
        l->addWidget(cancel, 0, Qt::AlignHCenter);
        connect(cancel, &QPushButton::clicked, m_model, &ShareDialogModel::cancelOffline);
        m_offlinePanes->addWidget(w);
    }
    // Connected pane.
    {
        auto [w, l] = pane(11);
        l->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), 31, pal::live(), w));
        l->addWidget(centred(label(QStringLiteral("Offline RovozErad connected"), ds::avenir(16, QFont::DemiBold), pal::primary(), w)));
        l->addWidget(centred(label(QStringLiteral("Close this window and open Chat to message your partner."), ds::system(11.5),
                                   pal::secondary(), w, true)));
        auto *done = new ZazeVurora(QStringLiteral("Done"), {}, VavaDaveviRerad::Primary, w);
        l->addWidget(done, 0, Qt::AlignHCenter);
        connect(done, &QAbstractButton::clicked, this, [this] {
            if (m_onClose)
                m_onClose();
        });
        m_offlinePanes->addWidget(w);
    }

    m_offlineErrorBox = new Panel(dashboardstyle::withAlpha(pal::errorInk(), 0.08), QColor(), 10, page);
    auto *errorRow = new QHBoxLayout(m_offlineErrorBox);
    errorRow->setContentsMargins(11, 11, 11, 11);
    auto *errorIcon = new QLabel(m_offlineErrorBox);
    errorIcon->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 12, pal::errorInk()));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    m_offlineError = label(QString(), ds::system(11.5, QFont::Medium), pal::errorInk(), m_offlineErrorBox, true);
    m_offlineError->setObjectName(QStringLiteral("dashboard.shareModal.offlineError"));
    errorRow->addWidget(m_offlineError, 1);
    rows->addWidget(m_offlineErrorBox);
    return page;
}

namespace {

// A stack as tall as its current page, not its tallest one.
void showOnly(QStackedWidget *stack, int index)
{
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack->setCurrentIndex(index);
    stack->adjustSize();
}

} // namespace

void ShareFlowDialog::refreshOffline()
{
    const ShareDialogModel &m = *m_model;
    showOnly(m_offlinePanes, int(m.offlineView()));
    const std::optional<QString> error = m.offlineError();
    m_offlineErrorBox->setVisible(error.has_value() && m.offlineView() != ShareDialogModel::OfflineView::openFlow);
    m_offlineError->setText(error.value_or(QString()));
    const bool join = m.offlineAction() == ShareDialogModel::OfflineAction::join;
    m_actionPicker->setSelected(join ? 1 : 0);
    {
        const QSignalBlocker blocker(m_bluetooth);
        m_bluetooth->setChecked(nearbyBluetoothOnly());
    }
    m_joinBody->setVisible(join);
    m_shareBody->setVisible(!join);
    if (m_offlineField->text() != m.offlineCodeInput())
        m_offlineField->setText(m.offlineCodeInput());
    auto *box = static_cast<Panel *>(m_offlineFieldBox);
    box->border = m.offlineCodeIsValid() ? ds::withAlpha(pal::live(), 0.55) : pal::line();
    box->update();
    m_startButton->setContent(join ? QStringLiteral("link.badge.plus") : QStringLiteral("number.square.fill"),
                              join ? QStringLiteral("Join Offline Ziri") : QStringLiteral("Generate Offline Code"));
    m_startButton->setEnabled(m.canStartOffline());
    const ShareDialogModel::NearbySession session = m.session();
    m_hostCodeRow->setVisible(m.showsHostCode());
    m_hostCode->setText(session.offlineShareCode.value_or(QString()));
    m_waitingTitle->setText(m.waitingTitle());
    m_waitingStatus->setText(session.status);
    m_inviteName->setText(m.invitationNameLine());
    m_inviteEmail->setText(session.invitation ? session.invitation->email : QString());
    const QStringList digits = m.verificationDigits();
    for (int i = 0; i < m_digits.size(); ++i) {
        m_digits[i]->parentWidget()->setVisible(i < digits.size());
        m_digits[i]->setText(digits.value(i));
    }
    m_confirm->setContent(QStringLiteral("checkmark.shield.fill"), session.hasConfirmedVerification
                                                                       ? QStringLiteral("Waiting for Other Device…")
                                                                       : QStringLiteral("Codes Match"));
    m_confirm->setEnabled(!session.hasConfirmedVerification);
}

void ShareFlowDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pal::panel());
}

void ShareFlowDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_pulse->animateTo(1);
    // The ring breathes for as long as the dialog is shown: each 1.7 s
    // stretch reverses the last.
    if (!findChild<QTimer *>(QStringLiteral("dashboard.shareModal.breath"))) {
        auto *breath = new QTimer(this);
        breath->setObjectName(QStringLiteral("dashboard.shareModal.breath"));
        breath->setInterval(1700);
        connect(breath, &QTimer::timeout, this, [this] { m_pulse->animateTo(m_pulse->target() > 0.5 ? 0 : 1); });
        breath->start();
    }
}

// ---- hub ----

namespace {

HubRow *choiceRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *row = new HubRow(70, 14, parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(14);
    auto *iconTile = new Panel(RideVod::accentSoft(), QColor(), 12, row);
    iconTile->setFixedSize(44, 44);
    auto *tileLayout = new QHBoxLayout(iconTile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new QLabel(iconTile);
    symbol->setPixmap(Icons::pixmap(icon, 16, RideVod::accent()));
    symbol->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(symbol);
    layout->addWidget(iconTile);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(label(title, ds::avenir(13.5, QFont::DemiBold), pal::primary(), row));
    texts->addWidget(label(subtitle, ds::system(11.5), pal::secondary(), row));
    layout->addLayout(texts, 1);
    auto *chevron = new QLabel(row);
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), 11, pal::tertiary()));
    layout->addWidget(chevron);
    for (QLabel *l : row->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

ShareHubDialog::ShareHubDialog(ShareHubModel *model, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    model->setParent(this);
    setObjectName(QStringLiteral("dashboard.shareHub"));
    setFixedSize(520, 500);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(closeBar(QStringLiteral("dashboard.shareHub.close"), [onClose] {
        if (onClose)
            onClose();
    }));
    m_hero = new sharewidgets::HeroBand(174, 230, this);
    m_hero->setSymbol(QStringLiteral("person.2.fill"), 23);
    column->addWidget(m_hero);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    auto *choices = new QWidget(m_pages);
    auto *choiceRows = new QVBoxLayout(choices);
    choiceRows->setContentsMargins(26, 22, 26, 24);
    choiceRows->setSpacing(14);
    choiceRows->addWidget(label(QStringLiteral("WHAT WOULD YOU LIKE TO DO?"), ds::avenir(10.5, QFont::DemiBold, 1.35),
                                pal::tertiary(), choices));
    HubRow *share = choiceRow(QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("Share Your Flows to Others"),
                              QStringLiteral("Choose a flow and create a private collaboration code."), choices);
    share->setObjectName(QStringLiteral("dashboard.shareHub.share"));
    choiceRows->addWidget(share);
    HubRow *join = choiceRow(QStringLiteral("person.badge.plus"), QStringLiteral("Join RovozErad"),
                             QStringLiteral("Enter a FLOW code someone shared with you."), choices);
    join->setObjectName(QStringLiteral("dashboard.shareHub.join"));
    choiceRows->addWidget(join);
    if (m_model->isOffline()) {
        auto *notice = new QWidget(choices);
        auto *noticeRow = new QHBoxLayout(notice);
        noticeRow->setContentsMargins(0, 2, 0, 0);
        auto *icon = new QLabel(notice);
        icon->setPixmap(Icons::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"), 11, pal::pendingAmber()));
        noticeRow->addWidget(icon);
        noticeRow->addWidget(label(QStringLiteral("Offline RovozErad is available between nearby Macs, iPads, and Windows PCs."),
                                   ds::system(11.5, QFont::Medium), pal::pendingAmber(), notice, true), 1);
        choiceRows->addWidget(notice);
    }
    choiceRows->addStretch(1);
    m_pages->addWidget(choices);
    connect(share, &QAbstractButton::clicked, m_model, &ShareHubModel::showPicker);
    connect(join, &QAbstractButton::clicked, m_model, &ShareHubModel::join);

    auto *picker = new QWidget(m_pages);
    auto *pickerRows = new QVBoxLayout(picker);
    pickerRows->setContentsMargins(0, 0, 0, 0);
    pickerRows->setSpacing(0);
    auto *back = new QPushButton(Icons::icon(QStringLiteral("chevron.left"), RideVod::accent()), QStringLiteral("Back"), picker);
    back->setObjectName(QStringLiteral("dashboard.shareHub.back"));
    back->setFlat(true);
    back->setFont(ds::system(12, QFont::DemiBold));
    setInk(back, RideVod::accent());
    auto *backRow = new QHBoxLayout();
    backRow->setContentsMargins(24, 17, 24, 12);
    backRow->addWidget(back);
    backRow->addStretch(1);
    pickerRows->addLayout(backRow);
    connect(back, &QPushButton::clicked, m_model, &ShareHubModel::back);
    if (m_model->flows().isEmpty()) {
        auto *empty = new QWidget(picker);
        auto *emptyRows = new QVBoxLayout(empty);
        emptyRows->setSpacing(9);
        emptyRows->addStretch(1);
        auto *icon = new QLabel(empty);
        icon->setPixmap(Icons::pixmap(QStringLiteral("rectangle.stack.badge.plus"), 25, pal::tertiary()));
        icon->setAlignment(Qt::AlignCenter);
        emptyRows->addWidget(icon);
        auto *title = label(QStringLiteral("No flows to share yet"), ds::avenir(14, QFont::DemiBold), pal::primary(), empty);
        title->setAlignment(Qt::AlignCenter);
        emptyRows->addWidget(title);
        auto *text = label(QStringLiteral("Create a flow first, then return here to share it."), ds::system(12), pal::secondary(), empty);
        text->setAlignment(Qt::AlignCenter);
        emptyRows->addWidget(text);
        emptyRows->addStretch(1);
        pickerRows->addWidget(empty, 1);
    } else {
        auto *scroll = new QScrollArea(picker);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette viewport = scroll->palette();
        viewport.setColor(QPalette::Window, pal::panel());
        scroll->setPalette(viewport);
        scroll->viewport()->setAutoFillBackground(true);
        scroll->viewport()->setPalette(viewport);
        auto *list = new QWidget(scroll);
        list->setAutoFillBackground(true);
        list->setPalette(viewport);
        auto *listRows = new QVBoxLayout(list);
        listRows->setContentsMargins(24, 0, 24, 20);
        listRows->setSpacing(8);
        for (const SavedFlow &flow : m_model->flows()) {
            auto *row = new HubRow(60, 12, list);
            row->setObjectName(QStringLiteral("dashboard.shareHub.flow.") + flow.id.toString(QUuid::WithoutBraces).toUpper());
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(12, 0, 12, 0);
            layout->setSpacing(12);
            auto *badgeTile = new Panel(RideVod::accentSoft(), QColor(), 10, row);
            badgeTile->setFixedSize(38, 38);
            auto *badgeLayout = new QHBoxLayout(badgeTile);
            badgeLayout->setContentsMargins(0, 0, 0, 0);
            auto *badge = label(ShareHubModel::flowMonogram(flow), ds::avenir(10.5, QFont::Bold), RideVod::accent(), badgeTile);
            badge->setAlignment(Qt::AlignCenter);
            badgeLayout->addWidget(badge);
            layout->addWidget(badgeTile);
            auto *texts = new QVBoxLayout();
            texts->setSpacing(3);
            texts->addWidget(label(ShareHubModel::displayName(flow), ds::avenir(13, QFont::DemiBold), pal::primary(), row));
            texts->addWidget(label(flow.format.wrappedValue(), ds::system(11.5), pal::secondary(), row));
            layout->addLayout(texts, 1);
            auto *chevron = new QLabel(row);
            chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), 10, pal::tertiary()));
            layout->addWidget(chevron);
            for (QLabel *l : row->findChildren<QLabel *>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            const SavedFlow picked = flow;
            connect(row, &QAbstractButton::clicked, this, [this, picked] { m_model->share(picked); });
            listRows->addWidget(row);
        }
        listRows->addStretch(1);
        scroll->setWidget(list);
        pickerRows->addWidget(scroll, 1);
    }
    m_pages->addWidget(picker);
    connect(m_model, &ShareHubModel::changed, this, &ShareHubDialog::refresh);
    refresh();
}

void ShareHubDialog::refresh()
{
    m_hero->setTexts(m_model->title(), m_model->subtitle());
    m_pages->setCurrentIndex(m_model->page() == ShareHubModel::Page::choices ? 0 : 1);
}

void ShareHubDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), pal::panel());
}

} // namespace qs
