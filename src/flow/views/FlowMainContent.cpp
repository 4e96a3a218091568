#include "flow/views/FlowMainContent.h"

#include "core/Constants.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowDocPaneModel.h"
#include "flow/FlowEditorModel.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/FlowNoteStyle.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/FlowWorkAreaModel.h"
#include "flow/FlowWorkspaceLayout.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "flow/SpeechPage.h"
#include "flow/views/FlowDocPane.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowNavigationControls.h"
#include "flow/views/FlowStatusIndicators.h"
#include "flow/views/FlowToolbar.h"
#include "flow/views/FlowToolbarBinding.h"
#include "flow/views/FlowView.h"
#include "flow/views/SidebarQuickActions.h"
#include "flow/views/SpeechDocumentEditor.h"
#include "flow/views/SpeechPagesCanvas.h"
#include "flow/views/SplitDividerHandle.h"
#include "flow/views/ZoomableScrollView.h"
#include "platform/FontSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/RtfCodec.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "richtext/FormatBarModel.h"
#include "richtext/FormatBarState.h"
#include "richtext/PasteOptionsTextEditor.h"
#include "richtext/views/DocFindBar.h"
#include "richtext/views/EditorFormatBar.h"
#include "richtext/views/SpeechDocListTextView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qs {

namespace {

const QString kOpenOfflineShare = QStringLiteral("Quillstone.openOfflineRovozErad");

// Stands for an application without a document library: nothing to open.
class NoDocumentLibrary final : public FlowDocLibraryAccess {
public:
    std::optional<FlowDocLinkedDocument> document(const QUuid &) const override { return std::nullopt; }
    std::shared_ptr<FlowDocSession> acquireSession(const FlowDocLinkedDocument &) override { return nullptr; }
    void releasePaneSession(const QUuid &) override {}
    QSet<QUuid> frontPaneSessionIDs() const override { return m_front; }
    void setFrontPaneSessionIDs(const QSet<QUuid> &ids) override { m_front = ids; }

private:
    QSet<QUuid> m_front;
};

FlowDocLibraryAccess *&installedLibrary()
{
    static FlowDocLibraryAccess *library = nullptr;
    return library;
}

FlowDocLibraryAccess &documentLibrary()
{
    static NoDocumentLibrary none;
    FlowDocLibraryAccess *library = installedLibrary();
    return library ? *library : none;
}

// The row between the toolbar and the grid: its own background and rule.
class FormatBarRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &palette = ThemeManager::shared().palette;
        p.fillRect(rect(), palette.surfaceHover);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette.borderSubtle);
    }
};

bool isInside(QWidget *widget, QWidget *ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

void FlowMainContent::setDocumentLibrary(FlowDocLibraryAccess *library)
{
    installedLibrary() = library;
}

FlowMainContent::FlowMainContent(FlowEditorModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FlowNoteStyle::gridBackground());
    setPalette(pal);

    QPointer<FlowMainContent> self(this);
    FlowWorkAreaHost host;
    host.flow = [this]() -> const SavedFlow & { return m_model.editableFlow(); };
    host.isApplyingRemoteUpdate = [this] { return m_model.isApplyingRemoteUpdate(); };
    host.hasUnsavedChanges = [this] { return m_model.hasUnsavedChanges(); };
    host.saveStatus = [this] { return m_model.saveStatus(); };
    // The workspace keeps its save state itself (a guest's "Nearby" too);
    // what the work area can add is a dirty mark.
    host.setHasUnsavedChanges = [this](bool on) {
        if (on)
            m_model.markFlowDirty();
    };
    host.setSaveStatus = [this](SaveStatus status) {
        if (status == SaveStatus::Unsaved)
            m_model.markFlowDirty();
    };
    // Cell by cell, so the workspace's own route (nearby peers, structural
    // marks) sees each change.
    host.writeFlowData = [this](const FlowGrid &grid) {
        const FlowGrid current = m_model.editableFlow().flowData;
        for (int r = 0; r < grid.size(); ++r)
            for (int c = 0; c < grid[r].size(); ++c)
                if (r >= current.size() || c >= current[r].size() || current[r][c] != grid[r][c])
                    m_model.setCell(r, c, grid[r][c]);
        while (m_model.editableFlow().flowData.size() > grid.size())
            m_model.removeLastRow();
    };
    host.writeLastModified = [](const QDateTime &) {}; // the workspace stamps the flow when it saves
    host.writeName = [this](const QString &name) { m_model.setFlowName(name); };
    host.writeCustomDurations = [this](const QList<qint64> &durations) {
        SavedFlow flow = m_model.editableFlow();
        flow.customDurations = durations;
        m_model.replaceEditableFlow(flow);
    };
    host.writeCustomSegments = [this](const QStringList &segments) {
        m_model.setColumns(segments, m_model.editableFlow().flowData);
    };
    host.onSave = [this](std::function<void()> finished) {
        m_model.saveCurrentFlow([finished](bool, std::optional<QString>) {
            if (finished)
                finished();
        });
    };
    host.onCollaborativeEdit = [] {};
    host.onStructuralEdit = [this] { m_model.onStructuralEdit(); };
    // The workspace's cell write already reaches a nearby peer.
    host.onNearbyCellEdit = [](int, int, const QString &) {};
    host.flushPendingEditors = [] { PasteOptionsTextEditor::flushPendingEditors(); };
    host.hasUnflushedDraft = [](const QUuid &id) { return SpeechDraftCaptureCoordinator::shared().hasUnflushedDraft(id); };
    host.captureLatestDraft = [](QUuid id) { return SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(id); };
    host.flushFrontCaseDocument = [this] {
        const FlowDocTab tab = m_docPaneModel->activeTab();
        if (!tab.caseDocID)
            return false;
        if (auto session = m_docPaneModel->session(*tab.caseDocID))
            session->flushNow();
        return true;
    };
    host.builtInSegments = [](const SavedFlow &flow) { return FlowView::segmentsFor(flow); };
    host.storeCloudBinding = [](const FlowCloudBinding &binding, const QUuid &flowID) {
        FlowCloudPreferenceStore::save(binding, flowID);
    };

    FlowWorkAreaCollaboration collaboration;
    collaboration.queueLocalFlowUpdate = [](const SavedFlow &flow, bool includesSpeechDoc) {
        sharedCollaborationManager().queueLocalFlowUpdate(flow, includesSpeechDoc);
    };
    collaboration.queueDelta = [](const QString &flowId, const std::optional<QString> &ownerId,
                                  const std::optional<QString> &flowPath, int row, int col, const QString &text,
                                  std::optional<qint64> rev, QList<int> shape) {
        sharedCollaborationManager().queueDelta(flowId, ownerId, flowPath, row, col, text, rev, shape);
    };
    collaboration.noteLocalTyping = [this](int row, int col, const QString &, const QString &mode) {
        noteTyping(row, col, mode);
    };
    collaboration.sendCursor = [](std::optional<int> row, std::optional<int> col, const QString &tab,
                                  const QString &mode, bool typing) {
        sharedCollaborationManager().sendCursor(row, col, tab, mode, typing);
    };

    m_workArea = std::make_unique<FlowWorkAreaModel>(std::move(host), std::move(collaboration),
                                                     std::make_shared<QtFlowEditorScheduler>(this),
                                                     FlowWorkspaceLayout::storedSplitFraction());
    m_workArea->setSplitView(m_model.isSplitView);
    m_docPaneModel = std::make_unique<FlowDocPaneModel>(m_model.editableFlow().id, m_model.localAccountIDAtOpen,
                                                        documentLibrary());

    // The typing mark ends 1.8 s after the last keystroke in a cell.
    m_typingEnd.setSingleShot(true);
    m_typingEnd.setInterval(1800);
    connect(&m_typingEnd, &QTimer::timeout, this, [this] {
        sharedCollaborationManager().sendCursor(m_typing.row, m_typing.col, QStringLiteral("flow"), m_typing.mode,
                                                false);
    });

    m_toolbar = new FlowToolbar(this);
    new FlowToolbarBinding(*m_toolbar, m_model, [this] { return m_workArea->segments(); }, this);
    connect(m_toolbar, &FlowToolbar::backRequested, this, [this] { m_model.handleBack(); });
    connect(m_toolbar, &FlowToolbar::saveRequested, this, [this] { m_workArea->handleSave(); });
    connect(m_toolbar, &FlowToolbar::splitToggled, this, [this] { m_workArea->toggleSplitShortcut(); });
    connect(m_toolbar, &FlowToolbar::aiToggled, this, [this] { m_model.setShowAIPanel(!m_model.showAIPanel); });
    connect(m_toolbar, &FlowToolbar::commentsToggled, this, [this] {
        m_model.showCommentsPanel = !m_model.showCommentsPanel;
        emit m_model.changed();
    });

    m_navigation = new CompactNavigationRow(this);
    m_toolbar->setNavigationControls(m_navigation);
    connect(m_navigation->tabs(), &TabSelector::activeTabChosen, this,
            [this](const QString &tab) { m_workArea->setActiveTab(tab); });
    m_navigation->tabs()->onExitSplit = [this] { m_workArea->setSplitView(false); };
    connect(m_navigation->splitToggle(), &SplitToggleButton::toggled, this,
            [this] { m_workArea->toggleSplitShortcut(); });

    buildFormatRow();
    buildWorkArea();
    buildShortcuts();

    // Every save, close and account change first brings the working grid
    // into the flow.
    m_model.flushGridEdits = [self] {
        if (!self)
            return;
        self->m_grid->flush();
        self->m_workArea->flushGridToFlowForSave();
    };

    connect(m_workArea.get(), &FlowWorkAreaModel::layoutChanged, this, &FlowMainContent::syncFromWorkArea);
    connect(m_workArea.get(), &FlowWorkAreaModel::findChanged, this, &FlowMainContent::syncFind);
    connect(m_workArea.get(), &FlowWorkAreaModel::textViewTargetChanged, this, [this] {
        if (m_workArea->activeTextView() == FlowWorkAreaModel::TextViewKind::None)
            m_activeTextView = nullptr;
        m_binder->attach(qobject_cast<QTextEdit *>(m_activeTextView.data()));
        syncFromWorkArea();
    });
    connect(m_workArea.get(), &FlowWorkAreaModel::saveWarningChanged, this, [this] {
        const std::optional<QString> warning = m_workArea->saveWarning();
        if (!warning || m_saveWarningBox)
            return;
        m_saveWarningBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("Speech Document Not Saved"), *warning,
                                           QMessageBox::Ok, this);
        m_saveWarningBox->setAttribute(Qt::WA_DeleteOnClose);
        m_saveWarningBox->setWindowModality(Qt::WindowModal);
        connect(m_saveWarningBox, &QMessageBox::finished, this, [this] { m_workArea->dismissSaveWarning(); });
        m_saveWarningBox->open();
    });
    connect(m_workArea.get(), &FlowWorkAreaModel::resignTextFocusRequested, this, [this] {
        if (m_activeTextView && m_activeTextView->hasFocus())
            m_activeTextView->clearFocus();
    });
    connect(&m_model, &FlowEditorModel::changed, this, [this] {
        const FlowGrid before = m_workArea->grid();
        m_workArea->flowDataChanged();
        if (m_workArea->grid() != before)
            m_grid->refresh(); // another writer changed the flow's cells
        m_workArea->setSplitView(m_model.isSplitView);
        // Only a new speech document (or another flow) goes to the editor:
        // it treats each call as an outside update.
        const SavedFlow &flow = m_model.editableFlow();
        const std::pair<QUuid, std::optional<QString>> stored{flow.id, flow.speechDocContent};
        if (m_speech && stored != m_speechSeen) {
            m_speechSeen = stored;
            m_speech->storedContentChanged();
        }
    });
    connect(&NearbyFlowSessionManager::shared(), &NearbyFlowSessionManager::stateChanged, this,
            &FlowMainContent::syncFromWorkArea);
    connect(&NearbyFlowSessionManager::shared(), &NearbyFlowSessionManager::roleChanged, this,
            &FlowMainContent::syncFromWorkArea);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });

    // Another screen (the nearby chat) asks for the share dialog in its
    // offline mode.
    NotificationCenter::defaultCenter().addObserver(
        kOpenOfflineShare, this,
        [self](const Notification &) {
            if (!self)
                return;
            // The nearby session keeps no offline code yet: the dialog starts empty.
            self->m_workArea->openOfflineShare(NearbyFlowSessionManager::shared().isGuestSession(), std::nullopt);
        },
        NotificationCenter::Delivery::MainThread);

    refresh();
}

FlowMainContent::~FlowMainContent()
{
    // Closing the flow has brought the last edits in (the editor's close
    // flushes); the workspace around is already going, so nothing is
    // written into it from here.
    FlowGridFlushCoordinator::shared().unregisterGrid(gridFlushToken);
    m_model.flushGridEdits = nullptr;
    // Application-wide signals must not reach a half-destroyed work area,
    // and the children go while the work-area model they call still exists.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(&NearbyFlowSessionManager::shared(), nullptr, this, nullptr);
    disconnect(&m_model, nullptr, this, nullptr);
    m_grid->cellWriter = nullptr;
    m_grid->rowSource = nullptr;
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

double FlowMainContent::splitFraction() const
{
    return m_workArea->splitFraction();
}

void FlowMainContent::buildFormatRow()
{
    m_formatRow = new FormatBarRow(this);
    auto *row = new QHBoxLayout(m_formatRow);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(16);
    m_barState = new FormatBarState(this);
    m_binder = new FormatBarStateBinder(m_barState, this);
    m_formatBar = new EditorFormatBar(m_binder, EditorFormatBarConfig::flowCells());
    FontSettings &fonts = FontSettings::shared();
    m_formatBar->setCurrentFont(fonts.fontFamily(), fonts.fontSize());
    // The family and size are the user's settings for flow cells; the speech
    // document keeps its own.
    m_formatBar->onFontFamily = [this](const QString &family) {
        if (qobject_cast<SpeechDocListTextView *>(m_binder->textView()) ||
            qobject_cast<SpeechDocListTextView *>(m_activeTextView.data()))
            return;
        FontSettings::shared().setFontFamily(family);
    };
    m_formatBar->onFontSize = [this](double size) {
        if (qobject_cast<SpeechDocListTextView *>(m_binder->textView()) ||
            qobject_cast<SpeechDocListTextView *>(m_activeTextView.data()))
            return;
        FontSettings::shared().setFontSize(size);
    };
    connect(&fonts, &FontSettings::fontFamilyChanged, this, [this] {
        m_formatBar->setCurrentFont(FontSettings::shared().fontFamily(), FontSettings::shared().fontSize());
    });
    connect(&fonts, &FontSettings::fontSizeChanged, this, [this] {
        m_formatBar->setCurrentFont(FontSettings::shared().fontFamily(), FontSettings::shared().fontSize());
    });
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(m_formatBar);
    scroller->viewport()->setAutoFillBackground(false);
    m_formatBar->setAutoFillBackground(false);
    scroller->setFixedHeight(m_formatBar->sizeHint().height());
    m_formatBarHost = scroller;
    row->addWidget(scroller, 1);
    row->addSpacing(8);
    m_selectToggle = new SelectCellsToggleButton;
    connect(m_selectToggle, &SelectCellsToggleButton::clicked, this, [this] {
        m_workArea->isSelectionMode = m_model.isSelectionMode;
        m_workArea->selectedCells = m_model.selectedCells;
        m_workArea->toggleSelectionMode();
        m_model.isSelectionMode = m_workArea->isSelectionMode;
        m_model.selectedCells = m_workArea->selectedCells;
        emit m_model.changed();
    });
    row->addWidget(m_selectToggle, 0, Qt::AlignVCenter);
    m_selectWidth = new motion::Tween(this, motion::Curve::spring(0.3, 0.8), 0.0,
                                      [this](qreal v) { m_selectToggle->setFixedWidth(int(std::lround(v))); });
    m_formatRow->setFixedHeight(m_formatRow->sizeHint().height());
}

void FlowMainContent::buildWorkArea()
{
    m_grid = new FlowGridArea(m_model, m_registry, this);
    // The grid edits the working grid; the work area copies it into the
    // flow once typing pauses and routes each edit to live collaboration.
    m_grid->rowSource = [this] { return m_workArea->grid(); };
    m_grid->cellWriter = [this](int row, int col, const QString &text) {
        if (row >= m_workArea->grid().size() && text.isEmpty()) {
            // A new empty row: a change of structure, not an edit of a cell.
            FlowGrid grown = m_workArea->grid();
            const int width = std::max(col + 1, grown.isEmpty() ? 0 : int(grown.first().size()));
            while (grown.size() <= row)
                grown.append(QStringList(QList<QString>(width)));
            m_workArea->setGrid(grown);
            return;
        }
        m_workArea->editCell(row, col, text);
    };

    m_findBar = new DocFindBar(QStringLiteral("Find in flow"), this);
    m_findBar->hide();
    connect(m_findBar, &DocFindBar::queryChanged, this,
            [this](const QString &query) { m_workArea->setGridFindQuery(query); });
    m_findBar->onPrevious = [this] { m_workArea->stepGridFind(-1); };
    m_findBar->onNext = [this] { m_workArea->stepGridFind(+1); };
    m_findBar->onClose = [this] { m_workArea->closeGridFind(); };
    m_findSlide = new motion::Tween(this, motion::Curve::spring(0.3, 0.85), 0, [this](qreal offset) {
        m_findOffset = offset;
        layoutPanes();
    });
    m_splitEase = new motion::Tween(this,
                                    motion::Curve::spring(FlowWorkspaceLayout::kSplitToggleSpringResponse,
                                                          FlowWorkspaceLayout::kSplitToggleSpringDamping),
                                    0.0, [this](qreal) {
                                        if (!m_layingOutPanes)
                                            layoutPanes();
                                    });

    m_divider = new SplitDividerHandle(this);
    m_divider->setFraction(m_workArea->splitFraction());
    connect(m_divider, &SplitDividerHandle::fractionChanged, this, [this](double fraction) {
        m_workArea->setSplitFraction(fraction);
        layoutPanes();
    });

    m_docPane = new FlowDocPane(*m_docPaneModel, FlowTempFolderStore::shared(), this);
    m_docPane->onSave = [this] { m_workArea->handleSave(); };
    placeSpeechEditor();
    // The documents side's find command goes to the speech document.
    connect(m_workArea.get(), &FlowWorkAreaModel::findChanged, this, [this] {
        if (m_workArea->docFindRequest() == m_docFindSeen)
            return;
        m_docFindSeen = m_workArea->docFindRequest();
        if (m_speech)
            m_speech->requestFind();
    });

    m_guestLock = new NearbyGuestDocumentLock(this);
    m_guestLock->hide();
}

void FlowMainContent::buildShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, auto action) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
        return s;
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { m_workArea->handleFindShortcut(); });
    // One Ctrl+S for the whole work area: while the document pane is shown
    // it saves through the pane (its document and the flow), wherever the
    // focus is; otherwise through the work area. The pane's own shortcut
    // would only fire with the focus inside it and would make the key
    // ambiguous there, so it is switched off here.
    for (QShortcut *own : m_docPane->findChildren<QShortcut *>())
        if (own->key() == QKeySequence(QKeySequence::Save))
            own->setEnabled(false);
    m_saveShortcut = shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (m_workArea->docPaneIsMounted())
            m_docPane->handleSaveShortcut();
        else
            m_workArea->handleSaveShortcut();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] { m_workArea->toggleTabShortcut(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { m_workArea->toggleSplitShortcut(); });
}

void FlowMainContent::noteTyping(int row, int col, const QString &mode)
{
    m_typing = {row, col, mode};
    sharedCollaborationManager().sendCursor(row, col, QStringLiteral("flow"), mode, true);
    m_typingEnd.start();
}

void FlowMainContent::focusChanged(QWidget *now)
{
    if (!now)
        return;
    using K = FlowWorkAreaModel::TextViewKind;
    auto *text = qobject_cast<QTextEdit *>(now);
    if (!text)
        return;
    K kind = K::None;
    if (isInside(text, m_grid))
        kind = K::Cell;
    else if (isInside(text, m_docPane))
        kind = qobject_cast<SpeechDocListTextView *>(text) || isInside(text, m_speech) ? K::SpeechDocument : K::None;
    if (kind == K::None)
        return;
    if (m_workArea->nearbyGuestMode() && kind == K::SpeechDocument)
        return;
    m_activeTextView = text;
    m_binder->attach(text);
    m_workArea->setActiveTextView(kind);
    syncFromWorkArea();
}

void FlowMainContent::placeSpeechEditor()
{
    const std::pair<bool, bool> placement{m_workArea->splitShown(), m_workArea->nearbyGuestMode()};
    if (m_speech && m_speechPlacement == placement)
        return;
    m_speechPlacement = placement;
    SpeechDocumentBinding binding;
    binding.flowID = [this] { return m_model.editableFlow().id; };
    binding.storedContent = [this] { return m_model.editableFlow().speechDocContent; };
    binding.writeStoredContent = [this](const QString &content) {
        SavedFlow flow = m_model.editableFlow();
        if (flow.speechDocContent == content)
            return;
        flow.speechDocContent = content;
        // The editor's own write is not news to it.
        m_speechSeen = {flow.id, flow.speechDocContent};
        m_model.replaceEditableFlow(flow);
        m_model.markFlowDirty();
    };
    binding.isCollaborative = [this] { return isCollaborative(m_model.editableFlow()); };
    binding.roleCanEdit = [] { return CollabRoles::canEdit(sharedCollaborationManager().myRole()); };
    binding.sessionLive = [] {
        const FlowCollaborationManager &room = sharedCollaborationManager();
        return room.isJoined() && room.connectionState() == CollaborationConnectionState::Connected;
    };
    binding.onSave = [this] { m_workArea->handleSave(); };
    binding.publishToRoom = [this] { sharedCollaborationManager().queueLocalFlowUpdate(m_model.editableFlow(), true); };
    m_speechSeen = {m_model.editableFlow().id, m_model.editableFlow().speechDocContent};
    auto *editor = new SpeechDocumentEditor(std::move(binding), {placement.first, placement.second},
                                            /*sharedFormatBar=*/true);
    m_speech = editor;
    m_speechPlaced = false;
    m_docPane->setSpeechEditor(editor);
}

void FlowMainContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<FlowMainContent> self(this);
    FlowGridFlushCoordinator::shared().registerGrid(
        gridFlushToken,
        [self] {
            if (!self)
                return;
            self->m_grid->flush();
            self->m_workArea->flushGridToFlowForSave();
        },
        [self]() -> std::optional<SavedFlow> {
            if (!self)
                return std::nullopt;
            return self->m_model.editableFlow();
        });
    m_docPaneModel->reacquireIfNeeded();
}

void FlowMainContent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_workArea->flushGridToFlowForSave();
    FlowGridFlushCoordinator::shared().unregisterGrid(gridFlushToken);
    m_docPaneModel->releaseAll();
}

void FlowMainContent::setSegments(const QStringList &segments)
{
    m_grid->setSegments(segments);
}

void FlowMainContent::setResponsiveLayout(const FlowResponsiveLayout &layout)
{
    m_layout = layout;
    m_workArea->responsiveLayout = layout;
    m_toolbar->setDensity(layout.toolbarDensity);
    refresh();
}

void FlowMainContent::refresh()
{
    const SavedFlow &flow = m_model.editableFlow();
    m_toolbar->setFlowName(flow.name);
    m_toolbar->setSaveStatus(m_model.saveStatus());
    m_toolbar->setToggles(m_model.isSplitView, m_layout.splitSupported, m_model.showAIPanel,
                          m_model.showCommentsPanel);
    m_grid->refresh();
    syncFromWorkArea();
}

void FlowMainContent::syncFromWorkArea()
{
    FlowWorkAreaModel &w = *m_workArea;
    const NearbyFlowSessionManager &nearby = NearbyFlowSessionManager::shared();
    const bool ownsNearby = m_model.ownsNearbySession();
    w.myRole = isCollaborative(m_model.editableFlow()) ? sharedCollaborationManager().myRole() : CollabRole::Owner;
    w.nearbyGuestReady = ownsNearby && nearby.phase() == NearbyFlowPhase::Connected;
    if (w.nearbySessionActive() != ownsNearby)
        w.setNearbySessionActive(ownsNearby);
    if (w.nearbyGuestMode() != (ownsNearby && nearby.isGuestSession())) {
        w.setNearbyGuestMode(ownsNearby && nearby.isGuestSession());
        return; // the change signalled a new layout pass
    }
    if (w.isSplitView() != m_model.isSplitView)
        m_model.setSplitView(w.isSplitView()); // the panes spring to it in layoutPanes()
    m_navigation->tabs()->setSplitActive(w.splitShown());
    m_navigation->tabs()->setActiveTab(w.activeTab());
    m_navigation->tabs()->setCompact(m_layout.toolbarDensity != FlowToolbarDensity::Regular);
    m_navigation->splitToggle()->setSplitOn(w.isSplitView());
    m_navigation->splitToggle()->setShowsText(m_layout.toolbarDensity == FlowToolbarDensity::Regular);

    // Split view leaves the grid less room: flexible columns stay readable.
    m_grid->setMinCellWidthOverride(w.minCellWidthOverride());
    // The grid rebuilds on these; pass them on only when they change.
    if (m_gridLimits != std::pair(w.canModifyStructure(), w.canEditCells())) {
        m_gridLimits = {w.canModifyStructure(), w.canEditCells()};
        m_grid->setCanModifyStructure(w.canModifyStructure());
        m_grid->setCanEditCells(w.canEditCells());
    }
    m_docPane->setNearbyReadOnly(w.nearbyGuestMode());
    m_docPane->setCompact(w.splitShown());
    placeSpeechEditor();
    if (m_selectToggle->isSelectionMode() != m_model.isSelectionMode) {
        // The toggle springs to the width of its new label.
        const int from = m_selectToggle->width();
        m_selectToggle->setSelectionMode(m_model.isSelectionMode);
        m_selectWidth->jumpTo(from);
        m_selectWidth->animateTo(m_selectToggle->sizeHint().width());
    }
    const bool allowed = w.formattingAllowed();
    m_formatBarHost->setEnabled(allowed);
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(m_formatBarHost->graphicsEffect());
    if (!allowed && !dim) {
        dim = new QGraphicsOpacityEffect(m_formatBarHost);
        dim->setOpacity(0.55);
        m_formatBarHost->setGraphicsEffect(dim);
    } else if (allowed && dim) {
        m_formatBarHost->setGraphicsEffect(nullptr);
    }
    layoutPanes();
}

void FlowMainContent::syncFind()
{
    FlowWorkAreaModel &w = *m_workArea;
    const bool wasShown = m_findBar->isVisible();
    if (w.showGridFind() != wasShown) {
        m_findBar->setVisible(w.showGridFind());
        if (w.showGridFind()) {
            // The bar comes down from the top edge as it fades in.
            const motion::Curve curve = motion::Curve::spring(0.3, 0.85);
            m_findSlide->jumpTo(-(m_findBar->sizeHint().height() + 10));
            m_findSlide->animateTo(0, curve);
            motion::fade(m_findBar, 0, 1, curve);
        }
    }
    if (m_findBar->query() != w.gridFindQuery())
        m_findBar->setQuery(w.gridFindQuery());
    m_findBar->setMatches(int(w.gridFindMatches().size()), w.gridFindIndex());
    if (w.gridFindFocusToken() != m_lastFindFocusToken) {
        m_lastFindFocusToken = w.gridFindFocusToken();
        m_findBar->requestFocus();
    }
    QSet<CellIndex> matches;
    if (w.showGridFind())
        for (const CellIndex &cell : w.gridFindMatches())
            matches.insert(cell);
    m_grid->setFindMatches(matches, w.currentGridFindMatch());
    layoutPanes();
}

void FlowMainContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void FlowMainContent::layoutPanes()
{
    const FlowWorkAreaModel &w = *m_workArea;
    int top = m_toolbar->height();
    m_toolbar->setGeometry(0, 0, width(), top);
    const bool formatRow = w.showsFormatBarRow();
    if (formatRow) {
        m_formatRow->setGeometry(0, top, width(), m_formatRow->height());
        top += m_formatRow->height();
    }
    m_formatRow->setVisible(formatRow);
    const int paneHeight = std::max(0, height() - top);
    const bool split = w.splitShown();
    // Turning split view on or off springs the flow pane's edge between its
    // split width and the edge of the pane that stays; both panes and the
    // divider stay on screen until it lands. The first layout lands at once.
    const qreal splitTarget = split ? 1.0 : 0.0;
    if (splitTarget != m_splitEase->target()) {
        const bool wasLaying = std::exchange(m_layingOutPanes, true);
        if (m_splitLaidOut)
            m_splitEase->animateTo(splitTarget);
        else
            m_splitEase->jumpTo(splitTarget);
        m_layingOutPanes = wasLaying;
    }
    if (isVisible())
        m_splitLaidOut = true;
    // Not running() alone: the last frame still runs, and must land.
    const bool easing = m_splitEase->value() != m_splitEase->target();
    const bool flowPane = split || easing || w.activeTab() == FlowWorkAreaModel::kFlowTab;
    const bool docPane = split || easing || w.activeTab() == FlowWorkAreaModel::kDocsTab;
    const bool divided = split || easing;

    int flowWidth = width();
    const int splitWidth = int(FlowWorkspaceLayout::flowPaneWidth(w.splitFraction(), width()));
    if (split)
        flowWidth = splitWidth;
    if (easing) {
        const int unsplit = w.activeTab() == FlowWorkAreaModel::kDocsTab ? 0 : width();
        const qreal t = m_splitEase->value();
        flowWidth = std::clamp(int(std::lround(unsplit + (splitWidth - unsplit) * t)), 0, width());
    }
    const int dividerWidth = divided ? int(FlowWorkspaceLayout::kDividerWidth) : 0;

    const motion::Curve paneCurve = motion::Curve::spring(FlowWorkspaceLayout::kSplitToggleSpringResponse,
                                                          FlowWorkspaceLayout::kSplitToggleSpringDamping);
    const bool gridWasShown = m_grid->isVisible();
    if (flowPane)
        m_grid->setGeometry(0, top, flowWidth, paneHeight);
    m_grid->setVisible(flowPane);
    if (flowPane && !gridWasShown && isVisible())
        motion::fade(m_grid, 0, 1, paneCurve); // the flow pane enters
    m_findBar->setVisible(flowPane && w.showGridFind());
    if (m_findBar->isVisible()) {
        const QSize bar = m_findBar->sizeHint();
        m_findBar->setGeometry(flowWidth - 14 - bar.width(), top + 10 + int(m_findOffset), bar.width(), bar.height());
        m_findBar->raise();
    }

    const bool dividerWasShown = m_divider->isVisible();
    m_divider->setVisible(divided);
    if (divided && !dividerWasShown && isVisible())
        motion::fade(m_divider, 0, 1, paneCurve);
    if (divided) {
        m_divider->setContainerWidth(width());
        m_divider->setFraction(w.splitFraction());
        m_divider->setGeometry(flowWidth, top, dividerWidth, paneHeight);
    }

    // Geometry before visibility: a pane shown at its old (or no) size
    // first and resized after lets its scroll views settle at the wrong
    // place (the speech canvas ended up scrolled down).
    const bool wasShown = m_docPaneWasShown;
    QRect docRect;
    if (docPane) {
        const int x = divided ? flowWidth + dividerWidth : 0;
        docRect = QRect(x, top, std::max(0, width() - x), paneHeight);
        m_docPane->setGeometry(docRect);
    }
    m_docPane->setVisible(docPane);
    m_docPaneWasShown = docPane;
    if (docPane && !m_speechPlaced) {
        // The page view keeps the centre it had before it first got its
        // size and so opened part-way down the first page: start it at the
        // top once its size has settled.
        m_speechPlaced = true;
        QTimer::singleShot(0, m_speech, [speech = m_speech] {
            QScrollBar *bar = speech->canvas()->scrollView()->verticalScrollBar();
            bar->setValue(bar->minimum());
        });
    }
    if (docPane && !wasShown && isVisible())
        motion::fade(m_docPane, 0, 1, paneCurve); // the document pane enters
    const bool lock = docPane && w.nearbyGuestMode();
    m_guestLock->setVisible(lock);
    if (lock) {
        m_guestLock->placeIn(docRect);
        m_guestLock->raise();
    }
}

} // namespace qs
