#include "flow/views/FlowTempFolderTray.h"

#include "flow/FlowTempFolderStore.h"
#include "flow/views/FlowTempFolderRow.h"
#include "platform/DesignTokens.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace qs {

namespace {

const QColor kSecondary = Color::hex(0x6E6A66);
const QColor kTertiary = Color::hex(0x9B9690);
const QColor kLine = Color::hex(0xE7E4E0);
const QColor kHoverFill = Color::hex(0xF2F0ED);
const QColor kError = Color::hex(0xC03E3E);

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The empty state draws its own dashed drop surface.
class EmptyState : public QWidget {
public:
    EmptyState(const bool &targeted, const QColor &accent, QWidget *parent)
        : QWidget(parent), m_targeted(targeted), m_accent(accent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 18, 12, 18);
        column->setSpacing(8);
        auto *symbol = new QLabel(this);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(Icons::pixmap(QStringLiteral("tray"), 21, kTertiary));
        column->addWidget(symbol);
        auto *title = textLabel(QStringLiteral("Nothing parked here yet"), Fonts::system(11.5, QFont::DemiBold), kSecondary, this);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *hint = textLabel(QStringLiteral("Drop files here, or use Add Files. Files you save out of a chat can land here too."),
                               Fonts::system(10.5), kTertiary, this);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QColor soft = m_accent;
        soft.setAlphaF(0.12);
        painter.fillPath(path, m_targeted ? soft : kHoverFill);
        QColor outline = m_accent;
        outline.setAlphaF(0.55);
        QPen pen(m_targeted ? outline : kLine, 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawPath(path);
    }

private:
    const bool &m_targeted;
    QColor m_accent;
};

} // namespace

FlowTempFolderTray::FlowTempFolderTray(const QUuid &flowID, FlowTempFolderStore &store,
                                       std::function<std::optional<QString>(const QByteArray &, const QString &)> addToLibrary,
                                       const QColor &accent, QWidget *parent)
    : QWidget(parent), m_accent(accent)
{
    FlowTempFolderTrayState::Host host;
    host.openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Desktops have no portable "select in file manager": show its folder.
    host.revealFile = [](const QString &path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    host.addToLibrary = std::move(addToLibrary);
    m_state = new FlowTempFolderTrayState(flowID, std::move(host), store, this);
    connect(m_state, &FlowTempFolderTrayState::changed, this, &FlowTempFolderTray::scheduleRebuild);

    setFixedWidth(330);
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(9);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QFont captionFont = Fonts::font(QStringLiteral("Avenir Next"), 9.5, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    header->addWidget(textLabel(QStringLiteral("TEMP FOLDER"), captionFont, kTertiary, this));
    header->addStretch(1);
    auto *add = new QToolButton(this);
    add->setAutoRaise(true);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setText(QStringLiteral("Add Files"));
    add->setIcon(Icons::icon(QStringLiteral("plus"), accent));
    add->setFont(Fonts::system(10.5, QFont::DemiBold));
    add->setToolTip(QStringLiteral("Add files from this Mac to this flow's Temp Folder"));
    add->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }").arg(accent.name()));
    connect(add, &QToolButton::clicked, this, &FlowTempFolderTray::addFiles);
    header->addWidget(add);
    column->addLayout(header);
    column->addWidget(textLabel(QStringLiteral("Files kept with this flow only. They never appear in your Zazo Doviduv, "
                                               "and they're deleted when the flow is."),
                                Fonts::system(10.5), kSecondary, this));

    m_body = new QStackedWidget(this);
    m_emptyState = new EmptyState(m_dropTargeted, accent, m_body);
    m_body->addWidget(m_emptyState);
    auto *listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(9);
    m_scroll = new QScrollArea(listPage);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setMaximumHeight(260);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    m_scroll->setWidget(m_list);
    listColumn->addWidget(m_scroll);
    m_footer = new QWidget(listPage);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    m_summary = textLabel(QString(), Fonts::system(10, QFont::Medium), kTertiary, m_footer);
    m_summary->setWordWrap(false);
    footer->addWidget(m_summary);
    footer->addStretch(1);
    auto *removeAll = new QPushButton(QStringLiteral("Remove All"), m_footer);
    removeAll->setFlat(true);
    removeAll->setFont(Fonts::system(10, QFont::DemiBold));
    removeAll->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(kError.name()));
    connect(removeAll, &QPushButton::clicked, this, [this] {
        m_state->requestClear();
        confirmClear();
    });
    footer->addWidget(removeAll);
    listColumn->addWidget(m_footer);
    m_body->addWidget(listPage);
    column->addWidget(m_body);

    m_notice = textLabel(QString(), Fonts::system(10.5, QFont::Medium), kSecondary, this);
    column->addWidget(m_notice);
    rebuildNow();
}

void FlowTempFolderTray::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] { rebuildNow(); });
}

void FlowTempFolderTray::rebuildNow()
{
    m_rebuildQueued = false;
    const QList<FlowTempFile> items = m_state->items();
    while (QLayoutItem *old = m_listLayout->takeAt(0)) {
        if (QWidget *w = old->widget())
            w->deleteLater();
        delete old;
    }
    for (const FlowTempFile &file : items) {
        FlowTempFolderRow::Actions actions;
        actions.onOpen = [this, file] { m_state->open(file); };
        actions.onSaveAs = [this, file] { saveAs(file); };
        actions.onPromote = [this, file] { m_state->promote(file); };
        actions.onRemove = [this, file] { m_state->remove(file); };
        m_listLayout->addWidget(new FlowTempFolderRow(file, actions, m_accent, m_list));
    }
    m_listLayout->addStretch(1);
    m_body->setCurrentIndex(items.isEmpty() ? 0 : 1);
    m_summary->setText(m_state->summaryText());
    const std::optional<QString> notice = m_state->notice();
    m_notice->setVisible(notice.has_value());
    m_notice->setText(notice.value_or(QString()));
    update();
}

void FlowTempFolderTray::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_state->appear();
}

void FlowTempFolderTray::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    m_dropTargeted = true;
    event->acceptProposedAction();
    update();
    m_emptyState->update();
}

void FlowTempFolderTray::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropTargeted = false;
    update();
    m_emptyState->update();
    QWidget::dragLeaveEvent(event);
}

void FlowTempFolderTray::dropEvent(QDropEvent *event)
{
    m_dropTargeted = false;
    if (m_state->importDropped(event->mimeData()->urls()))
        event->acceptProposedAction();
    scheduleRebuild();
}

void FlowTempFolderTray::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_dropTargeted || m_body->currentIndex() != 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = m_accent;
    outline.setAlphaF(0.55);
    QPen pen(outline, 1.5);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    const QRectF area = QRectF(m_scroll->geometry().translated(m_body->mapTo(this, QPoint(0, 0)))).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.drawRoundedRect(area, 9, 9);
}

void FlowTempFolderTray::addFiles()
{
    QFileDialog dialog(this, QStringLiteral("Add to Temp Folder"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    m_state->addFiles(confirmed ? dialog.selectedFiles() : QStringList(), confirmed);
}

void FlowTempFolderTray::saveAs(const FlowTempFile &file)
{
    QPointer<FlowTempFolderTray> self(this);
    const QString destination = QFileDialog::getSaveFileName(this, QStringLiteral("Save a Copy"), file.filename);
    if (self)
        m_state->saveAs(file, destination);
}

void FlowTempFolderTray::confirmClear()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Remove every file from this flow's Temp Folder?"),
                    QStringLiteral("Remove every file from this flow's Temp Folder?"), QMessageBox::NoButton, this);
    box.setInformativeText(QStringLiteral("The files are deleted from this Mac. Anything you already added to your "
                                          "Zazo Doviduv is not affected."));
    QPushButton *remove = box.addButton(QStringLiteral("Remove All Files"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == remove)
        m_state->confirmClear();
    else
        m_state->cancelClear();
}

} // namespace qs
