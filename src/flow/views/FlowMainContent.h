#pragma once

#include "flow/FlowCellEditorRegistry.h"
#include "flow/FlowResponsiveLayout.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QMessageBox;
class QShortcut;

namespace qs {

namespace motion {
class Tween;
}

class CompactNavigationRow;
class DocFindBar;
class EditorFormatBar;
class FlowDocLibraryAccess;
class FlowDocPane;
class FlowDocPaneModel;
class FlowEditorModel;
class FlowGridArea;
class FlowToolbar;
class FlowWorkAreaModel;
class FormatBarState;
class FormatBarStateBinder;
class NearbyGuestDocumentLock;
class SelectCellsToggleButton;
class SpeechDocumentEditor;
class SplitDividerHandle;

// The work area of an open flow, right of the sidebar: the toolbar, the tab
// and split controls, the format bar row, and the flow grid and the document
// pane alone or side by side. Its state and rules live in FlowWorkAreaModel;
// this widget draws them, forwards input and carries the keyboard shortcuts
// (Ctrl+F find, Ctrl+S save unless the document pane is shown, Ctrl+Alt+S
// switch tabs, Ctrl+Shift+S split view). While on screen it registers the
// grid's flush with FlowGridFlushCoordinator.
class FlowMainContent : public QWidget {
    Q_OBJECT
public:
    explicit FlowMainContent(FlowEditorModel &model, QWidget *parent = nullptr);
    ~FlowMainContent() override;

    // The library the document pane opens documents from; the application
    // installs it. Without one the pane shows the speech document only.
    static void setDocumentLibrary(FlowDocLibraryAccess *library);

    void setSegments(const QStringList &segments);
    void setResponsiveLayout(const FlowResponsiveLayout &layout);
    void refresh();

    FlowWorkAreaModel &workArea() const { return *m_workArea; }
    FlowGridArea *grid() const { return m_grid; }
    FlowToolbar *toolbar() const { return m_toolbar; }
    FlowDocPane *documentPane() const { return m_docPane; }
    FlowDocPaneModel &documentPaneModel() const { return *m_docPaneModel; }
    DocFindBar *findBar() const { return m_findBar; }
    QWidget *formatBarRow() const { return m_formatRow; }
    CompactNavigationRow *navigationRow() const { return m_navigation; }
    NearbyGuestDocumentLock *guestLock() const { return m_guestLock; }
    QShortcut *saveShortcut() const { return m_saveShortcut; }
    double splitFraction() const;
    const QUuid gridFlushToken = QUuid::createUuid();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildWorkArea();
    void buildFormatRow();
    void buildShortcuts();
    void layoutPanes();
    void syncFromWorkArea();
    void syncFind();
    // The speech document editor for the pane's current placement (beside
    // the grid, nearby guest); a new placement makes a new editor, and the
    // one it replaces saves its draft as it goes.
    void placeSpeechEditor();
    void focusChanged(QWidget *now);
    void noteTyping(int row, int col, const QString &mode);

    FlowEditorModel &m_model;
    std::unique_ptr<FlowWorkAreaModel> m_workArea;
    std::unique_ptr<FlowDocPaneModel> m_docPaneModel;
    FlowCellEditorRegistry m_registry;
    FlowToolbar *m_toolbar = nullptr;
    CompactNavigationRow *m_navigation = nullptr;
    QWidget *m_formatRow = nullptr;
    FormatBarState *m_barState = nullptr;
    FormatBarStateBinder *m_binder = nullptr;
    EditorFormatBar *m_formatBar = nullptr;
    QWidget *m_formatBarHost = nullptr;
    SelectCellsToggleButton *m_selectToggle = nullptr;
    FlowGridArea *m_grid = nullptr;
    DocFindBar *m_findBar = nullptr;
    motion::Tween *m_findSlide = nullptr;
    qreal m_findOffset = 0;
    // The toggle's width springs when selection mode flips.
    motion::Tween *m_selectWidth = nullptr;
    // 0 unsplit, 1 split: the panes spring between the two.
    motion::Tween *m_splitEase = nullptr;
    bool m_splitLaidOut = false;
    bool m_layingOutPanes = false;
    SplitDividerHandle *m_divider = nullptr;
    FlowDocPane *m_docPane = nullptr;
    QPointer<SpeechDocumentEditor> m_speech;
    std::optional<std::pair<bool, bool>> m_speechPlacement;
    int m_docFindSeen = 0;
    // The flow id and speech document the editor last knew of.
    std::pair<QUuid, std::optional<QString>> m_speechSeen;
    NearbyGuestDocumentLock *m_guestLock = nullptr;
    QShortcut *m_saveShortcut = nullptr;
    QPointer<QWidget> m_activeTextView;
    QPointer<QMessageBox> m_saveWarningBox;
    QTimer m_typingEnd;
    struct TypingCursor {
        int row = 0;
        int col = 0;
        QString mode;
    } m_typing;
    FlowResponsiveLayout m_layout;
    bool m_docPaneWasShown = false;
    bool m_speechPlaced = false;
    std::pair<bool, bool> m_gridLimits{true, true};
    int m_lastFindFocusToken = 0;
};

} // namespace qs
