#pragma once

#include "formats/CustomFlowTemplate.h"
#include "formats/DebateFormats.h"
#include "platform/Result.h"
#include "team/TeamFlowFormat.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

// One speech while the editor is open. The id is the column's identity in
// every list, selection, popover, hover, focus and drag.
struct TemplateColumnDraft {
    QUuid id = QUuid::createUuid();
    QString title;
    qint64 seconds = 240;

    bool operator==(const TemplateColumnDraft &) const = default;
};

// The custom template editor's state: everything the editor shows and every
// action it takes, without pixels. The view draws it and forwards input;
// changed() asks for a redraw. Nothing is stored here: Save hands the
// finished template to the host through onSave. Main thread only.
class CustomTemplateEditorState : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<CustomFlowTemplate> initial;
        QStringList suggestedColumns;
        QList<qint64> suggestedDurations;
        QString suggestedName;
        std::function<void(const CustomFlowTemplate &)> onSave;
        std::function<void(const QUuid &)> onDelete; // may be empty
        std::function<void()> onCancel;
    };

    // Sends a template to the team's formats ("/team/formats") and reports
    // the stored team format or the error. The reply may arrive on any
    // thread; a reply for a closed editor is dropped.
    using TeamFormatPublisher =
        std::function<void(const CustomFlowTemplate &, std::function<void(Result<TeamFlowFormat>)>)>;
    // Adds a published format to the local team format store. Runs on the
    // main thread, also when the reply arrives after the editor closed.
    using TeamFormatSink = std::function<void(const TeamFlowFormat &)>;
    // Whether the signed-in user has a team now; asked each time the footer
    // is drawn, so a profile loaded meanwhile shows the publish button.
    using TeamCheck = std::function<bool()>;

    static constexpr qsizetype kMaxColumns = 16;
    static constexpr qint64 kDefaultRows = 17;
    static constexpr qint64 kDefaultPrepSeconds = 180;
    static constexpr qint64 kMaxVisibleRows = 9;
    static constexpr int kRailHintDelayMs = 450;

    explicit CustomTemplateEditorState(Inputs inputs, QObject *parent = nullptr);

    // Statics shared by the editor's sections.
    static const QUuid &prepMenuID();
    static qint64 clampedSpeech(qint64 seconds);
    static const QList<qint64> &speechPresets();
    static const QList<qint64> &prepPresets();
    static QString shortClock(qint64 seconds);  // 480 → 8m, 90 → 1:30
    static QString formatClock(qint64 seconds); // 480 → 8:00

    const Inputs &inputs() const { return m_inputs; }
    bool isEditingExisting() const { return m_inputs.initial.has_value(); }

    // State.
    const QString &name() const { return m_name; }
    const QList<TemplateColumnDraft> &columns() const { return m_columns; }
    qint64 rows() const { return m_rows; }
    qint64 prepSeconds() const { return m_prepSeconds; }
    bool appeared() const { return m_appeared; }
    std::optional<QUuid> selected() const { return m_selected; }
    std::optional<QUuid> timeMenu() const { return m_timeMenu; }
    std::optional<QUuid> hovered() const { return m_hovered; }
    std::optional<int> hoveredGap() const { return m_hoveredGap; }
    bool railHinted() const { return m_railHinted; }
    bool publishing() const { return m_publishing; }
    std::optional<QString> publishNote() const { return m_publishNote; }
    bool publishFailed() const { return m_publishFailed; }
    std::optional<QUuid> focused() const { return m_focused; }

    // Derived values.
    qint64 visibleRows() const;
    int bodyHeight() const;
    bool saveDisabled() const;
    // The blank-name outline trims only spaces and tabs.
    bool nameLooksBlank() const;
    QString roundTotalText() const;
    QString speechCountUnit() const;
    QString saveButtonTitle() const;
    bool showsDeleteButton() const;
    bool canInsert() const { return m_columns.size() < kMaxColumns; }
    bool isGapActive(int index) const;
    FlowSpeechSide tone(qsizetype index) const;
    static QString displayTitle(const TemplateColumnDraft &column, qsizetype index);
    std::optional<qsizetype> indexOf(const QUuid &id) const;

    // Shell.
    void appear();
    void cancel();

    // Header and footer.
    void setName(const QString &name);
    CustomFlowTemplate sanitizedTemplate() const;
    void save();
    void deleteTemplate();
    void setTeamPublishing(TeamFormatPublisher publisher, TeamFormatSink sink, TeamCheck hasTeam = {});
    bool canPublish() const { return m_publisher && (!m_hasTeam || m_hasTeam()); }
    void publishToTeam();

    // Columns.
    void insert(qsizetype index);
    bool move(const QUuid &id, qsizetype target);
    // A drop of plain text on the column or timer box at `target`.
    bool drop(const QStringList &items, qsizetype target);
    void remove(const QUuid &id);
    QString title(const QUuid &id) const;
    void setTitle(const QUuid &id, const QString &title);
    qint64 seconds(const QUuid &id) const;
    void setSeconds(const QUuid &id, qint64 seconds);
    void setAllSeconds(qint64 seconds);
    void stepRows(int delta);
    void setPrepSeconds(qint64 seconds);

    // Pointer, focus and popovers.
    void select(const QUuid &id);
    void openTimeMenu(const QUuid &id); // a timer box's click
    void openPrepMenu();
    void dismissTimeMenu(const QUuid &id);
    void hoverEntered(const QUuid &id);
    void hoverLeft(const QUuid &id);
    void gapHoverEntered(int index);
    void gapHoverLeft(int index);
    void focusGained(const QUuid &id);
    void focusLost(const QUuid &id);
    void submitTitle();

signals:
    void changed();

private:
    void finishPublish(const Result<TeamFlowFormat> &reply);

    Inputs m_inputs;
    QString m_name;
    QList<TemplateColumnDraft> m_columns;
    qint64 m_rows = kDefaultRows;
    qint64 m_prepSeconds = kDefaultPrepSeconds;
    bool m_appeared = false;
    std::optional<QUuid> m_selected;
    std::optional<QUuid> m_timeMenu;
    std::optional<QUuid> m_hovered;
    std::optional<int> m_hoveredGap;
    bool m_railHinted = false;
    bool m_publishing = false;
    std::optional<QString> m_publishNote;
    bool m_publishFailed = false;
    std::optional<QUuid> m_focused;
    TeamFormatPublisher m_publisher;
    TeamFormatSink m_sink;
    TeamCheck m_hasTeam;
};

} // namespace qs
