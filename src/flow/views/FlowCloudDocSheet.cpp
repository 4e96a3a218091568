#include "flow/views/FlowCloudDocSheet.h"

#include "flow/views/SheetButton.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qs {

namespace {

QLabel *label(const QString &text, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::system(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, RideVod::lineSoft());
    line->setPalette(pal);
    return line;
}

// A small indeterminate progress mark.
class ProgressMark : public QWidget {
public:
    explicit ProgressMark(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(16, 16);
        startTimer(80);
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        m_angle = (m_angle + 30) % 360;
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(RideVod::secondary(), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// A clickable card or row with a rounded panel behind it.
class PanelButton : public QAbstractButton {
public:
    explicit PanelButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
    }
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }
    void setColors(QColor fill, QColor border)
    {
        m_fill = std::move(fill);
        m_border = std::move(border);
        update();
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, m_fill);
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }

private:
    QColor m_fill = RideVod::panel();
    QColor m_border = RideVod::lineSoft();
};

QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent = nullptr)
{
    auto *l = new QLabel(parent);
    l->setPixmap(Icons::pixmap(name, size, color));
    l->setFixedSize(size + 2, size + 2);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// MARK: Google folder picker

FlowGoogleFolderPicker::FlowGoogleFolderPicker(FlowCloudServices &services,
                                               FlowGoogleFolderPickerState::OnPick onPick, QWidget *parent)
    : QDialog(parent)
{
    setModal(true);
    setFixedSize(460, 300);
    setWindowTitle(QStringLiteral("Choose a Google Drive folder"));
    QPointer<FlowGoogleFolderPicker> self(this);
    m_state = new FlowGoogleFolderPickerState(services, std::move(onPick),
                                              [self] {
                                                  if (self)
                                                      self->accept();
                                              },
                                              this);
    connect(m_state, &FlowGoogleFolderPickerState::changed, this, &FlowGoogleFolderPicker::refresh);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(18);
    column->setAlignment(Qt::AlignCenter);
    auto *icon = symbol(QStringLiteral("folder.badge.plus"), 34, RideVod::accent());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(label(QStringLiteral("Choose a Google Drive folder"), 18, QFont::DemiBold, RideVod::ink()), 0,
                      Qt::AlignHCenter);
    m_message = label(QString(), 12, QFont::Normal, RideVod::secondary());
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMaximumWidth(360);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    column->addWidget(new ProgressMark, 0, Qt::AlignHCenter);
    auto *myDrive = new SheetButton(QStringLiteral("Use My Drive"), true);
    connect(myDrive, &QAbstractButton::clicked, m_state, &FlowGoogleFolderPickerState::useMyDrive);
    column->addWidget(myDrive, 0, Qt::AlignHCenter);
    refresh();
}

void FlowGoogleFolderPicker::refresh()
{
    const auto &error = m_state->errorText();
    m_message->setText(error ? *error
                             : QStringLiteral("Google Drive opened in your browser. Choose the folder where this "
                                              "document should be saved."));
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, error ? RideVod::error() : RideVod::secondary());
    m_message->setPalette(pal);
}

void FlowGoogleFolderPicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_launched) {
        m_launched = true;
        m_state->launch();
    }
}

void FlowGoogleFolderPicker::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    m_state->disappeared();
}

void FlowGoogleFolderPicker::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), RideVod::background());
}

// MARK: OneDrive folder picker

FlowOneDriveFolderPicker::FlowOneDriveFolderPicker(FlowCloudServices &services,
                                                   std::function<void(const FlowCloudLocation &)> onPick,
                                                   QWidget *parent)
    : QDialog(parent), m_onPick(std::move(onPick))
{
    setModal(true);
    setFixedSize(520, 520);
    setWindowTitle(QStringLiteral("Choose a OneDrive folder"));
    m_model = new OneDriveBrowserModel(services, this);
    connect(m_model, &OneDriveBrowserModel::changed, this, &FlowOneDriveFolderPicker::refresh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->addWidget(label(QStringLiteral("Choose a OneDrive folder"), 17, QFont::DemiBold, RideVod::ink()));
    header->addStretch(1);
    auto *cancel = new SheetButton(QStringLiteral("Cancel"), false);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_crumbs = new QWidget(this);
    auto *crumbs = new QHBoxLayout(m_crumbs);
    crumbs->setContentsMargins(14, 14, 14, 14);
    crumbs->setSpacing(4);
    column->addWidget(m_crumbs);

    // A drive folder can hold many folders: the list scrolls.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette paper = scroll->palette();
    paper.setColor(QPalette::Window, RideVod::background());
    scroll->setPalette(paper);
    scroll->viewport()->setPalette(paper);
    m_list = new QWidget;
    m_list->setPalette(paper);
    m_list->setAutoFillBackground(true);
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(8, 0, 8, 0);
    list->setSpacing(0);
    list->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    m_error = label(QString(), 11, QFont::Normal, RideVod::error());
    m_error->setWordWrap(true);
    m_error->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_error);
    column->addWidget(divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    m_saveIn = label(QString(), 11, QFont::Normal, RideVod::secondary());
    footer->addWidget(m_saveIn);
    footer->addStretch(1);
    m_choose = new SheetButton(QStringLiteral("Choose this folder"), true);
    connect(m_choose, &QAbstractButton::clicked, this, &FlowOneDriveFolderPicker::choose);
    footer->addWidget(m_choose);
    column->addLayout(footer);
    refresh();
}

void FlowOneDriveFolderPicker::choose()
{
    const std::optional<FlowCloudLocation> location = m_model->chosenLocation();
    if (!location)
        return;
    if (m_onPick)
        m_onPick(*location);
    accept();
}

void FlowOneDriveFolderPicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_model->start();
    }
}

void FlowOneDriveFolderPicker::refresh()
{
    auto *crumbs = static_cast<QHBoxLayout *>(m_crumbs->layout());
    while (QLayoutItem *item = crumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *home = new SheetButton(QStringLiteral("My OneDrive"), false);
    connect(home, &QAbstractButton::clicked, m_model, &OneDriveBrowserModel::goHome);
    crumbs->addWidget(home);
    const auto &path = m_model->path();
    for (int i = 0; i < path.size(); ++i) {
        crumbs->addWidget(symbol(QStringLiteral("chevron.right"), 9, RideVod::tertiary()));
        auto *crumb = new SheetButton(path[i].name, false);
        connect(crumb, &QAbstractButton::clicked, m_model, [this, i] { m_model->goToCrumb(i); });
        crumbs->addWidget(crumb);
    }
    crumbs->addStretch(1);
    // Widgets added to a parent on screen stay hidden until shown.
    for (QWidget *child : m_crumbs->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();

    auto *list = static_cast<QVBoxLayout *>(m_list->layout());
    while (QLayoutItem *item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FlowCloudServices::DriveItem &folder : m_model->folders()) {
        auto *row = new PanelButton;
        row->setColors(Qt::transparent, Qt::transparent);
        row->row()->setContentsMargins(10, 8, 10, 8);
        row->row()->addWidget(symbol(QStringLiteral("folder.fill"), 15, RideVod::accent()));
        auto *name = label(folder.name, 13, QFont::Normal, RideVod::ink());
        row->row()->addWidget(name, 1);
        row->row()->addWidget(symbol(QStringLiteral("chevron.right"), 10, RideVod::tertiary()));
        const FlowCloudServices::DriveItem item = folder;
        connect(row, &QAbstractButton::clicked, m_model, [this, item] { m_model->enterFolder(item); });
        list->addWidget(row);
        row->show();
    }

    m_error->setVisible(m_model->errorText().has_value());
    m_error->setText(m_model->errorText().value_or(QString()));
    const auto current = m_model->currentFolder();
    m_saveIn->setText(QStringLiteral("Save in: ") + (current ? current->name : QStringLiteral("My OneDrive")));
    m_choose->setEnabled(current.has_value());
}

void FlowOneDriveFolderPicker::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), RideVod::background());
}

// MARK: Cloud document sheet

FlowCloudDocSheet::FlowCloudDocSheet(FlowCloudServices &services, const SavedFlow &flow,
                                     FlowCloudDocumentModel::OnCreated onCreated, QWidget *parent)
    : QDialog(parent), m_services(services)
{
    setModal(true);
    setFixedSize(560, 480);
    setWindowTitle(QStringLiteral("Add this document to the cloud"));
    m_model = new FlowCloudDocumentModel(services, flow, std::move(onCreated), this);
    connect(m_model, &FlowCloudDocumentModel::changed, this, &FlowCloudDocSheet::refresh);
    connect(m_model, &FlowCloudDocumentModel::dismissRequested, this, &QDialog::accept);
    connect(&services, &FlowCloudServices::accountsChanged, this, &FlowCloudDocSheet::refresh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(QStringLiteral("Add this document to the cloud"), 20, QFont::DemiBold, RideVod::ink()));
    auto *subtitle = label(QStringLiteral("Choose a provider and where this Ziri document should be created."), 12,
                           QFont::Normal, RideVod::secondary());
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    auto *close = new PanelButton;
    close->setFixedSize(30, 30);
    close->row()->setContentsMargins(7, 7, 7, 7);
    close->row()->addWidget(symbol(QStringLiteral("xmark"), 14, RideVod::secondary()));
    close->setColors(RideVod::hoverFill(), Qt::transparent);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(22, 22, 22, 22);
    body->setSpacing(18);
    body->addWidget(label(QStringLiteral("SAVE AS"), 10, QFont::Bold, RideVod::tertiary()));
    m_cards = new QHBoxLayout;
    m_cards->setSpacing(12);
    body->addLayout(m_cards);
    body->addWidget(label(QStringLiteral("SAVE LOCATION"), 10, QFont::Bold, RideVod::tertiary()));
    auto *folder = new PanelButton;
    auto *badge = new QLabel;
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("folder"), 15, RideVod::accent()));
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(RideVod::accentSoft().name()));
    folder->row()->addWidget(badge);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_folderName = label(QString(), 13, QFont::Medium, RideVod::ink());
    names->addWidget(m_folderName);
    names->addWidget(label(QStringLiteral("Choose another folder"), 10.5, QFont::Normal, RideVod::tertiary()));
    folder->row()->addLayout(names);
    folder->row()->addStretch(1);
    folder->row()->addWidget(symbol(QStringLiteral("chevron.right"), 12, RideVod::tertiary()));
    connect(folder, &QAbstractButton::clicked, this, &FlowCloudDocSheet::openFolderPicker);
    body->addWidget(folder);
    m_errorRow = new QWidget;
    auto *errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    errorRow->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), 12, RideVod::error()), 0, Qt::AlignTop);
    m_error = label(QString(), 11, QFont::Normal, RideVod::error());
    m_error->setWordWrap(true);
    errorRow->addWidget(m_error, 1);
    body->addWidget(m_errorRow);
    body->addStretch(1);
    column->addLayout(body, 1);
    column->addWidget(divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 18, 18, 18);
    auto *note = label(QStringLiteral("Quillstone will remember this provider and folder for next time."), 10.5,
                       QFont::Normal, RideVod::tertiary());
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    auto *cancel = new SheetButton(QStringLiteral("Cancel"), false);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_create = new SheetButton(QStringLiteral("Create document"), true);
    connect(m_create, &QAbstractButton::clicked, this, [this] { m_model->createDocument(); });
    footer->addWidget(m_create);
    column->addLayout(footer);
    refresh();
}

void FlowCloudDocSheet::openFolderPicker()
{
    if (m_picker)
        return;
    QPointer<FlowCloudDocSheet> self(this);
    auto onPick = [self](const FlowCloudLocation &location) {
        if (self)
            self->m_model->pickLocation(location);
    };
    if (m_model->provider() == FlowCloudProvider::GoogleDocs)
        m_picker = new FlowGoogleFolderPicker(m_services, onPick, this);
    else
        m_picker = new FlowOneDriveFolderPicker(m_services, onPick, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->open();
}

void FlowCloudDocSheet::refresh()
{
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (FlowCloudProvider provider : m_model->providerCards()) {
        const bool selected = provider == m_model->provider();
        auto *card = new PanelButton;
        QColor border = RideVod::accent();
        border.setAlphaF(0.45);
        card->setColors(selected ? RideVod::accentSoft() : RideVod::panel(), selected ? border : RideVod::lineSoft());
        card->row()->addWidget(symbol(symbol(provider), 17, selected ? RideVod::accent() : RideVod::secondary()));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(title(provider), 13, QFont::DemiBold, RideVod::ink()));
        texts->addWidget(label(m_model->email(provider).value_or(QStringLiteral("Connected")), 9.5, QFont::Normal,
                               RideVod::tertiary()));
        card->row()->addLayout(texts);
        card->row()->addStretch(1);
        card->row()->addWidget(selected ? symbol(QStringLiteral("checkmark.circle.fill"), 15, RideVod::accent())
                                        : symbol(QStringLiteral("circle"), 15, RideVod::line()));
        connect(card, &QAbstractButton::clicked, m_model, [this, provider] { m_model->setProvider(provider); });
        m_cards->addWidget(card, 1);
        card->show();
    }
    m_folderName->setText(m_model->folderName());
    const auto &error = m_model->errorMessage();
    m_errorRow->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_create->setText(m_model->isCreating() ? QStringLiteral("Creating…") : QStringLiteral("Create document"));
    m_create->setBusy(m_model->isCreating());
    m_create->setEnabled(!m_model->isCreating());
}

void FlowCloudDocSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), RideVod::background());
}

} // namespace qs
