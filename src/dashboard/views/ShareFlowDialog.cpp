#include "ShareFlowDialog.h"

#include "DashboardStyle.h"
#include "FlowShareWidgets.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"
#include "formats/views/SetupControls.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qs {

namespace ds = dashboardstyle;
namespace pal = DashboardPalette;

namespace {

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

    auto *toolbar = new QWidget(this);
    auto *toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(12, 8, 12, 8);
    auto *close = new QPushButton(QStringLiteral("Close"), toolbar);
    close->setObjectName(QStringLiteral("dashboard.shareModal.close"));
    toolbarRow->addWidget(close);
    toolbarRow->addStretch(1);
    column->addWidget(toolbar);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });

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

    // 3: offline, from the dashboard: the flow's editor runs the session.
    auto *offline = new QWidget(m_content);
    auto *offlineRows = new QVBoxLayout(offline);
    offlineRows->setContentsMargins(26, 22, 26, 24);
    offlineRows->setSpacing(13);
    auto *offlineText = label(QStringLiteral("Offline sharing runs inside the flow. Open it to generate a one-time "
                                             "DAZE-RIROZER code for a nearby device."),
                              ds::system(12.5), pal::secondary(), offline, true);
    offlineText->setAlignment(Qt::AlignCenter);
    offlineRows->addWidget(offlineText);
    auto *open = new sharewidgets::FillButton(offline);
    open->setObjectName(QStringLiteral("dashboard.shareModal.openForOffline"));
    open->setContent(QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Open Ziri for Offline Sharing"));
    offlineRows->addWidget(open);
    m_content->addWidget(offline);
    connect(open, &QAbstractButton::clicked, m_model, &ShareDialogModel::openFlowForOffline);

    m_pulse = new motion::Tween(this, motion::Curve::easeInOut(1.7), 0, [this](qreal v) { m_hero->setPulse(v); });
    connect(m_model, &ShareDialogModel::changed, this, &ShareFlowDialog::refresh);
    refresh();
}

void ShareFlowDialog::refresh()
{
    const ShareDialogModel &m = *m_model;
    m_hero->setTexts(m.title(), m.subtitle());
    m_hero->setSymbol(m.hasCode() ? QStringLiteral("checkmark") : QStringLiteral("square.and.arrow.up"), m.hasCode() ? 27 : 24);
    m_pickerRow->setVisible(m.showsPicker());
    m_picker->setSelected(m.mode() == FlowShareConnectionMode::online ? 0 : 1);
    m_picker->setEnabled(m.pickerEnabled());
    m_content->setCurrentIndex(int(m.content()));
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
    auto *toolbar = new QWidget(this);
    auto *toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(12, 8, 12, 8);
    auto *close = new QPushButton(QStringLiteral("Close"), toolbar);
    close->setObjectName(QStringLiteral("dashboard.shareHub.close"));
    toolbarRow->addWidget(close);
    toolbarRow->addStretch(1);
    column->addWidget(toolbar);
    connect(close, &QPushButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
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
