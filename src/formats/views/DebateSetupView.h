#pragma once

#include "formats/DebateConfiguration.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qs {

namespace motion {
class Tween;
}

class CustomTemplateEditorState;
class CustomTemplateEditorView;
class DebateSetupState;
class SetupSegmentedControl;
class StartRoundButton;

// The "New Round Setup" dialog: a card over a darkened backdrop covering its
// parent. It draws a DebateSetupState and forwards input to it; a click on
// the backdrop cancels. The template editor opens as a layer above it.
class DebateSetupView : public QWidget {
    Q_OBJECT
public:
    // The id of the signed-in user's team, read each time the editor opens;
    // the editor offers publishing only when there is one.
    using TeamIdProvider = std::function<std::optional<QString>()>;

    DebateSetupView(DebateSetupState &state, TeamIdProvider teamId, QWidget *parent);

    DebateSetupState &state() { return m_state; }
    QFrame *card() const { return m_card; }
    QLineEdit *topicField() const { return m_topic; }
    QPushButton *formatCard(int index) const;
    QToolButton *templateMenuButton() const { return m_templateMenu; }
    QLabel *templateRowTitle() const { return m_templateTitle; }
    QLabel *templateRowCheck() const { return m_templateCheck; }
    QPushButton *editTemplateButton() const { return m_editTemplate; }
    QPushButton *templateButton() const { return m_templateButton; }
    QPushButton *closeButton() const { return m_close; }
    StartRoundButton *startButton() const { return m_start; }
    SetupSegmentedControl *sideControl() const { return m_side; }
    CustomTemplateEditorView *editor() const { return m_editorView; }
    // How dark the backdrop is, 0 to 1 of its full 0.28, and the card's
    // entrance (0 before it is shown, 1 once it has appeared).
    qreal backdrop() const { return m_backdrop; }
    motion::Tween *entrance() const { return m_entrance; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSetupColumn();
    QWidget *buildPreviewColumn();
    QWidget *buildFooter();
    void refresh();
    void refreshPreview();
    void syncEditor();
    void placeOverParent();

    DebateSetupState &m_state;
    TeamIdProvider m_teamId;
    QFrame *m_card = nullptr;
    QPushButton *m_close = nullptr;
    QLineEdit *m_topic = nullptr;
    QList<QPushButton *> m_cards;
    QToolButton *m_templateMenu = nullptr;
    QLabel *m_templateIcon = nullptr;
    QLabel *m_templateTitle = nullptr;
    QLabel *m_templateCheck = nullptr;
    QPushButton *m_editTemplate = nullptr;
    QWidget *m_sideSections = nullptr;
    QWidget *m_templateNote = nullptr;
    SetupSegmentedControl *m_side = nullptr;
    SetupSegmentedControl *m_speaker = nullptr;
    QLabel *m_previewTitle = nullptr;
    QLabel *m_previewSubtitle = nullptr;
    QWidget *m_previewGrid = nullptr;
    QVBoxLayout *m_previewGridLayout = nullptr;
    QPushButton *m_templateButton = nullptr;
    StartRoundButton *m_start = nullptr;
    qreal m_backdrop = 0.0;
    motion::Tween *m_entrance = nullptr;

    QPointer<CustomTemplateEditorView> m_editorView;
};

// What the dialog hands back: the round to create on Start, or a cancel
// (the configuration as it was left, for the presenter to keep pending).
struct DebateSetupOutcome {
    bool started = false;
    DebateConfiguration config;
};

// Opens the dialog over `parent` with `config` pending. `done` runs once,
// on Start or cancel, after which the dialog removes itself.
DebateSetupView *openDebateSetup(QWidget *parent, const DebateConfiguration &config,
                                 std::function<void(const DebateSetupOutcome &)> done,
                                 DebateSetupView::TeamIdProvider teamId = {});

} // namespace qs
