#pragma once

#include "formats/CustomFlowTemplate.h"
#include "formats/DebateConfiguration.h"
#include "team/TeamFlowFormat.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

// The "New Round Setup" dialog without pixels: the round being set up,
// every choice the dialog offers, what the preview shows and when the
// template editor is open. The view draws it and forwards input; changed()
// asks for a redraw. Reads the shared custom template and team format
// stores. Main thread only.
class DebateSetupState : public QObject {
    Q_OBJECT
public:
    static constexpr int kModalWidth = 850;
    static constexpr int kModalHeight = 645;

    // The dialog's fixed palette.
    static QColor setupPrimary();
    static QColor setupSecondary();
    static QColor setupTertiary();
    static QColor setupLine();
    static QColor setupBlue();
    static QColor setupBlueSoft();
    static QColor setupRed();
    static QColor setupRedSoft();

    struct FormatCard {
        BaseDebateFormat format;
        QString title;
        QString icon;
        QString subtitle;
        QColor tint;
        QColor tintSoft;
    };
    static const QList<FormatCard> &formatCards();

    // One entry of the custom template menu, in display order.
    struct MenuItem {
        enum class Kind { teamHeading, teamFormat, customTemplate, divider, newTemplate, useBuiltIn };
        Kind kind = Kind::newTemplate;
        QString title;
        QString symbol;
        bool checked = false;
        // What the item showed when the menu was built: a store that
        // refreshes while the menu is open must not change what a click
        // applies.
        std::optional<TeamFlowFormat> teamFormat;
        std::optional<CustomFlowTemplate> customTemplate;
    };

    DebateSetupState(DebateConfiguration config, std::function<void()> onCancel, std::function<void()> onStart,
                     QObject *parent = nullptr);

    const DebateConfiguration &config() const { return m_config; }
    bool appeared() const { return m_appeared; }
    bool showTemplateEditor() const { return m_showTemplateEditor; }
    const std::optional<CustomFlowTemplate> &editingTemplate() const { return m_editingTemplate; }
    const QStringList &editorSuggestedColumns() const { return m_editorSuggestedColumns; }
    const QList<qint64> &editorSuggestedDurations() const { return m_editorSuggestedDurations; }
    const QString &editorSuggestedName() const { return m_editorSuggestedName; }

    // Shell.
    void appear();
    void cancel();
    void start();

    // Topic, format cards, side and speaking order.
    void setTopic(const QString &topic);
    bool isFormatSelected(BaseDebateFormat format) const;
    void chooseFormat(BaseDebateFormat format);
    QStringList sideOptions() const;
    static QStringList speakerOptions();
    int sideSelection() const;
    int speakerSelection() const;
    void selectSide(int index);
    void selectSpeaker(int index);
    // False while a custom template or team format is applied.
    bool showsSideAndOrder() const { return !m_config.isCustomTemplate(); }

    // Custom template and team format row.
    bool isTemplateChosen() const { return m_config.isCustomTemplate(); }
    QString templateRowTitle() const;
    QList<MenuItem> menuItems() const;
    void activate(const MenuItem &item);
    void selectCustomTemplate(const CustomFlowTemplate &templ);
    void selectTeamFormat(const TeamFlowFormat &format);
    void useBuiltInFormat();

    // Footer.
    QString templateButtonLabel() const;
    QString templateButtonHelp() const;

    // Template editor.
    void openEditorForNewTemplate();
    void openEditorFromCurrentSelection();
    void editorSaved(const CustomFlowTemplate &templ);
    void editorDeleted(const QUuid &id);
    void editorCancelled();

    // Round preview.
    bool previewsCustom() const { return m_config.isCustomTemplate(); }
    QString previewTitle() const;
    QString previewSubtitle() const;
    QStringList previewRows() const;
    // The first six custom columns and, past six, "+N more column(s)".
    QStringList previewColumns() const;
    std::optional<QString> previewMoreLine() const;

    static QString countedTitle(const QString &name, qsizetype count, const QString &noun);

signals:
    void changed();

private:
    void setConfig(const DebateConfiguration &config);

    DebateConfiguration m_config;
    std::function<void()> m_onCancel;
    std::function<void()> m_onStart;
    bool m_appeared = false;
    bool m_showTemplateEditor = false;
    std::optional<CustomFlowTemplate> m_editingTemplate;
    QStringList m_editorSuggestedColumns;
    QList<qint64> m_editorSuggestedDurations;
    QString m_editorSuggestedName;
};

} // namespace qs
