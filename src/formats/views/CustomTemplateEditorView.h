#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace qs {

namespace motion {
struct Curve;
class Tween;
} // namespace motion

class CustomTemplateEditorState;
class TemplateInsertGap;
class TemplateSpeechColumn;
class TemplateTimerBox;
class TimeSelector;

// The modal custom-format editor: a card over a darkened backdrop that
// covers its parent. It owns and draws a CustomTemplateEditorState and
// forwards input to it; a click on the backdrop cancels. The host creates a
// fresh editor each time and removes it (deleteLater, since the callbacks
// run inside the editor's own event handlers) when a callback runs.
class CustomTemplateEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 1256;
    static constexpr int kRailWidth = 278;
    // Space kept around the card when the window is smaller than the card.
    static constexpr int kWindowMargin = 12;
    static constexpr int kMinimumCardWidth = 760;
    static constexpr int kMinimumBodyHeight = 240;
    static constexpr int kPublishNoteWidth = 260;

    CustomTemplateEditorView(std::unique_ptr<CustomTemplateEditorState> state, QWidget *parent);
    ~CustomTemplateEditorView() override;

    CustomTemplateEditorState &state() { return m_state; }
    QFrame *card() const { return m_card; }
    // The open time popover's selector, if any.
    TimeSelector *openTimeSelector() const;
    TemplateSpeechColumn *columnWidget(const QUuid &id) const { return m_columns.value(id); }
    TemplateTimerBox *timerBox(const QUuid &id) const { return m_boxes.value(id); }
    QList<TemplateInsertGap *> insertGaps() const { return m_gaps; }
    motion::Tween *rowsTween() const { return m_rowsShown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildRail();
    QWidget *buildCanvas();
    QWidget *buildFooter();
    void refresh();
    void rebuildColumnsIfNeeded();
    void syncPopover();
    void syncFocus();
    void placeOverParent();

    std::unique_ptr<CustomTemplateEditorState> m_ownedState;
    CustomTemplateEditorState &m_state;
    QFrame *m_card = nullptr;
    QWidget *m_body = nullptr;

    // Header.
    QWidget *m_headerBand = nullptr;
    QFrame *m_pill = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_speechCount = nullptr;
    QLabel *m_speechUnit = nullptr;
    QLabel *m_rowCount = nullptr;
    QLabel *m_roundTotal = nullptr;

    // Rail.
    QPushButton *m_prepBox = nullptr;
    QLabel *m_prepValue = nullptr;
    QLabel *m_prepCaption = nullptr;
    QLabel *m_timerCount = nullptr;
    QGridLayout *m_boxGrid = nullptr;
    QLabel *m_railRound = nullptr;
    QLabel *m_railPrep = nullptr;

    // Canvas.
    QPushButton *m_addSpeech = nullptr;
    QToolButton *m_rowsMinus = nullptr;
    QToolButton *m_rowsPlus = nullptr;
    QLabel *m_stepperRows = nullptr;
    QHBoxLayout *m_columnRow = nullptr;
    QWidget *m_gutter = nullptr;
    QLabel *m_legendNote = nullptr;

    // Footer.
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_publish = nullptr;
    QVariantAnimation *m_publishSpin = nullptr; // runs while a publish is out
    QLabel *m_publishNote = nullptr;

    QList<QUuid> m_order;
    QHash<QUuid, TemplateSpeechColumn *> m_columns;
    QHash<QUuid, TemplateTimerBox *> m_boxes;
    QList<TemplateInsertGap *> m_gaps;
    qint64 m_builtRows = -1;
    int m_naturalBodyHeight = -1;

    QPointer<QFrame> m_popover;
    std::optional<QUuid> m_popoverFor;
    std::optional<QUuid> m_appliedFocus;
    // The rows the grid draws while the row count animates.
    motion::Tween *m_rowsShown = nullptr;
    // Set while a change whose times should animate is applied.
    const motion::Curve *m_timeChange = nullptr;
};

} // namespace qs
