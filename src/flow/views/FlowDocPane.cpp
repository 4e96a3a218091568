#include "flow/views/FlowDocPane.h"

#include "flow/views/FlowDocPaneTabStrip.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qs {

namespace {

QFont uiFont(qreal px, QFont::Weight weight)
{
    QFont font = Fonts::system(px, weight);
    font.setPixelSize(qMax(1, qRound(px)));
    return font;
}

} // namespace

FlowDocPane::FlowDocPane(FlowDocPaneModel &model, FlowTempFolderStore &tempStore, QWidget *parent)
    : QWidget(parent), m_model(model), m_modelGuard(&model)
{
    setObjectName(QStringLiteral("flowDocPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip = new FlowDocPaneTabStrip(model, tempStore, false, this);
    column->addWidget(m_strip);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, RideVod::lineSoft());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    connect(m_strip, &FlowDocPaneTabStrip::closeRequested, this, &FlowDocPane::requestClose);
    connect(&m_model, &FlowDocPaneModel::changed, this, [this] {
        refreshContent();
        showResourceWarning();
    });
    auto *save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, &FlowDocPane::handleSaveShortcut);
    refreshContent();
}

FlowDocPane::~FlowDocPane()
{
    if (m_onScreen && m_modelGuard)
        m_model.paneDidDisappear();
}

void FlowDocPane::setSpeechEditor(QWidget *editor)
{
    if (m_speechEditor) {
        m_stack->removeWidget(m_speechEditor);
        m_speechEditor->deleteLater();
    }
    m_speechEditor = editor;
    if (editor)
        m_stack->addWidget(editor);
    refreshContent();
}

void FlowDocPane::setCaseDocumentViewFactory(CaseDocumentViewFactory factory)
{
    m_caseViewFactory = std::move(factory);
    m_caseViewID.reset(); // build the front document's view again
    refreshContent();
}

void FlowDocPane::setLibraryPicker(PickerFactory factory)
{
    m_strip->setLibraryPicker(std::move(factory));
}

void FlowDocPane::setCompact(bool compact)
{
    m_strip->setCompact(compact);
}

QWidget *FlowDocPane::currentContent() const
{
    return m_stack->currentWidget();
}

QWidget *FlowDocPane::makePlaceholder(const QUuid &documentID)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("missingDocumentPlaceholder"));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addStretch(1);
    auto *symbol = new QLabel(box);
    symbol->setPixmap(Icons::pixmap(QStringLiteral("doc.questionmark"), 24, RideVod::tertiary(), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto *text = new QLabel(QStringLiteral("This document is no longer in your library."), box);
    text->setTextFormat(Qt::PlainText);
    text->setFont(uiFont(12, QFont::Medium));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(RideVod::secondary().name()));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("Close Tab"), box);
    close->setObjectName(QStringLiteral("placeholderCloseTab"));
    connect(close, &QPushButton::clicked, this, [this, documentID] { m_model.closeTab(documentID); });
    column->addWidget(close, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}

void FlowDocPane::refreshContent()
{
    const FlowDocTab tab = m_model.activeTab();
    if (tab.isSpeech()) {
        if (m_speechEditor)
            m_stack->setCurrentWidget(m_speechEditor);
        return;
    }
    const QUuid id = *tab.caseDocID;
    const std::shared_ptr<FlowDocSession> session = m_model.session(id);
    // Same document and same availability: keep its view and its state.
    const bool haveSession = bool(session);
    if (m_caseView && m_caseViewID == id && m_caseView->property("qsHasSession").toBool() == haveSession) {
        m_stack->setCurrentWidget(m_caseView);
        return;
    }
    if (m_caseView) {
        m_stack->removeWidget(m_caseView);
        m_caseView->deleteLater();
    }
    QWidget *view = nullptr;
    if (session)
        view = m_caseViewFactory ? m_caseViewFactory(session) : new QWidget;
    else
        view = makePlaceholder(id);
    view->setProperty("qsHasSession", haveSession);
    m_caseView = view;
    m_caseViewID = id;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}

void FlowDocPane::requestClose(const QUuid &documentID)
{
    const std::shared_ptr<FlowDocSession> session = m_model.session(documentID);
    if (session && session->hasUnsavedWork()) {
        m_pendingCloseID = documentID;
        showCloseConfirmation(session);
        return;
    }
    closeAnimated(documentID);
}

void FlowDocPane::closeAnimated(const QUuid &documentID)
{
    // The strip slides its selection card to the new front tab itself.
    m_model.closeTab(documentID);
}

void FlowDocPane::showCloseConfirmation(const std::shared_ptr<FlowDocSession> &session)
{
    if (m_confirmation)
        m_confirmation->close();
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Save changes before closing?"));
    box->setText(QStringLiteral("Save changes before closing?"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(closeConfirmationMessage(session->document().title, session->provider()));
    QPushButton *saveAndClose = box->addButton(QStringLiteral("Save & Close"), QMessageBox::AcceptRole);
    QPushButton *closeAnyway = box->addButton(QStringLiteral("Close Anyway"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    saveAndClose->setObjectName(QStringLiteral("saveAndClose"));
    closeAnyway->setObjectName(QStringLiteral("closeAnyway"));
    cancel->setObjectName(QStringLiteral("cancelClose"));
    connect(box, &QMessageBox::finished, this, [this, box, session, saveAndClose, closeAnyway] {
        m_pendingCloseID.reset();
        QAbstractButton *chosen = box->clickedButton();
        if (chosen == closeAnyway) {
            closeAnimated(session->id());
        } else if (chosen == saveAndClose) {
            QPointer<FlowDocPane> self = this;
            const QString title = session->document().title;
            session->flushAndWait([self, session, title](bool ok) {
                if (!self) // the pane and its model are gone
                    return;
                if (ok)
                    self->closeAnimated(session->id());
                else
                    self->showCloseFailure(QStringLiteral("Quillstone couldn’t finish saving “") + title
                                           + QStringLiteral("”. The document is still open and your edits remain in its "
                                                            "local recovery copy."));
            });
        }
    });
    m_confirmation = box;
    box->open();
}

void FlowDocPane::showCloseFailure(const QString &message)
{
    m_closeFailure = message;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Document Still Open"));
    box->setText(QStringLiteral("Document Still Open"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message.isEmpty() ? QStringLiteral("The document could not be saved.") : message);
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this] { m_closeFailure.reset(); });
    m_alert = box;
    box->open();
}

void FlowDocPane::showResourceWarning()
{
    const std::optional<QString> warning = m_model.resourceWarning();
    if (!warning || (m_alert && m_alert->property("qsResourceWarning").toBool()))
        return;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setProperty("qsResourceWarning", true);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Too Many Open Documents"));
    box->setText(QStringLiteral("Too Many Open Documents"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(warning->isEmpty() ? QStringLiteral("Close a document tab and try again.") : *warning);
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this] { m_model.clearResourceWarning(); });
    m_alert = box;
    box->open();
}

void FlowDocPane::handleSaveShortcut()
{
    if (m_nearbyReadOnly)
        return;
    const FlowDocTab tab = m_model.activeTab();
    if (tab.caseDocID) {
        if (const std::shared_ptr<FlowDocSession> session = m_model.session(*tab.caseDocID))
            session->flushNow(); // not waited for
    }
    if (onSave)
        onSave();
}

void FlowDocPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_onScreen) {
        m_onScreen = true;
        m_model.paneDidAppear();
    }
    showResourceWarning();
}

void FlowDocPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_onScreen && !isVisible()) {
        m_onScreen = false;
        m_model.paneDidDisappear();
    }
}

} // namespace qs
