#include "formats/DebateSetupState.h"

#include "platform/DesignTokens.h"
#include "formats/CustomTemplateStore.h"
#include "formats/SpeechTimeSettings.h"
#include "team/TeamFormatStore.h"

namespace qs {

namespace {

const QChar kMiddleDot(0x00B7);

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(" ") + kMiddleDot + QStringLiteral(" "));
}

// Spaces and tabs only: a line break in a built-in title stays.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QColor DebateSetupState::setupPrimary() { return Color::hex(0x121212); }
QColor DebateSetupState::setupSecondary() { return Color::hex(0x6E6A66); }
QColor DebateSetupState::setupTertiary() { return Color::hex(0x8E8A85); }
QColor DebateSetupState::setupLine() { return Color::hex(0xE6E2DD); }
QColor DebateSetupState::setupBlue() { return Color::hex(0x246BFE); }
QColor DebateSetupState::setupBlueSoft() { return Color::hex(0xEAF1FF); }
QColor DebateSetupState::setupRed() { return Color::hex(0xE13232); }
QColor DebateSetupState::setupRedSoft() { return Color::hex(0xFDE9E9); }

const QList<DebateSetupState::FormatCard> &DebateSetupState::formatCards()
{
    static const QList<FormatCard> cards{
        {BaseDebateFormat::publicForum, QStringLiteral("Public Forum"), QStringLiteral("person.2.fill"),
         QStringLiteral("Crossfire-ready"), Color::hex(0x246BFE), Color::hex(0xEAF1FF)},
        {BaseDebateFormat::lincolnDouglas, QStringLiteral("Lincoln-Douglas"), QStringLiteral("person.2"),
         QStringLiteral("Values framework"), Color::hex(0x22A45D), Color::hex(0xDFF3E7)},
        {BaseDebateFormat::policy, QStringLiteral("Policy"), QStringLiteral("bubble.left"),
         QStringLiteral("8 speech columns"), Color::hex(0x8E4BFF), Color::hex(0xF0E7FF)},
    };
    return cards;
}

DebateSetupState::DebateSetupState(DebateConfiguration config, std::function<void()> onCancel,
                                   std::function<void()> onStart, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_onCancel(std::move(onCancel)), m_onStart(std::move(onStart))
{
    connect(&CustomTemplateStore::shared(), &CustomTemplateStore::templatesChanged, this, &DebateSetupState::changed);
    connect(&TeamFormatStore::shared(), &TeamFormatStore::formatsChanged, this, &DebateSetupState::changed);
}

void DebateSetupState::setConfig(const DebateConfiguration &config)
{
    if (config == m_config)
        return;
    m_config = config;
    emit changed();
}

void DebateSetupState::appear()
{
    if (!m_appeared) {
        m_appeared = true;
        emit changed();
    }
    TeamFormatStore::shared().load(false);
}

void DebateSetupState::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

void DebateSetupState::start()
{
    // No check: an empty topic or any choice starts a round.
    if (m_onStart)
        m_onStart();
}

void DebateSetupState::setTopic(const QString &topic)
{
    DebateConfiguration next = m_config;
    next.topic = topic;
    setConfig(next);
}

bool DebateSetupState::isFormatSelected(BaseDebateFormat format) const
{
    return m_config.baseFormat == format && !m_config.isCustomTemplate();
}

void DebateSetupState::chooseFormat(BaseDebateFormat format)
{
    DebateConfiguration next = m_config;
    next.baseFormat = format;
    next.clearCustomTemplate();
    setConfig(next);
}

QStringList DebateSetupState::sideOptions() const
{
    if (m_config.baseFormat == BaseDebateFormat::publicForum)
        return {QStringLiteral("Pro"), QStringLiteral("Con")};
    return {QStringLiteral("Aff"), QStringLiteral("Neg")};
}

QStringList DebateSetupState::speakerOptions()
{
    return {QStringLiteral("1st Speaker"), QStringLiteral("2nd Speaker")};
}

int DebateSetupState::sideSelection() const
{
    return m_config.side == DebateSide::neg ? 1 : 0;
}

int DebateSetupState::speakerSelection() const
{
    return m_config.speaker == SpeakerOrder::second ? 1 : 0;
}

void DebateSetupState::selectSide(int index)
{
    DebateConfiguration next = m_config;
    next.side = index == 0 ? DebateSide::aff : DebateSide::neg;
    setConfig(next);
}

void DebateSetupState::selectSpeaker(int index)
{
    DebateConfiguration next = m_config;
    next.speaker = index == 0 ? SpeakerOrder::first : SpeakerOrder::second;
    setConfig(next);
}

QString DebateSetupState::countedTitle(const QString &name, qsizetype count, const QString &noun)
{
    return name + QStringLiteral(" ") + kMiddleDot + QStringLiteral(" ") + QString::number(count) +
           QStringLiteral(" ") + noun;
}

QString DebateSetupState::templateRowTitle() const
{
    if (!isTemplateChosen())
        return QStringLiteral("Custom template");
    return countedTitle(m_config.customTemplateName, m_config.customColumns->size(), QStringLiteral("columns"));
}

QList<DebateSetupState::MenuItem> DebateSetupState::menuItems() const
{
    const auto entry = [](MenuItem::Kind kind, const QString &title, const QString &symbol = {}, bool checked = false) {
        MenuItem item;
        item.kind = kind;
        item.title = title;
        item.symbol = symbol;
        item.checked = checked;
        return item;
    };
    const QString checkmark = QStringLiteral("checkmark");
    QList<MenuItem> items;
    const QList<TeamFlowFormat> &formats = TeamFormatStore::shared().formats();
    if (!formats.isEmpty()) {
        items.append(entry(MenuItem::Kind::teamHeading, QStringLiteral("Team formats")));
        for (const TeamFlowFormat &f : formats) {
            const bool checked = !m_config.customTemplateId && m_config.teamFormatId == f.id;
            MenuItem item = entry(MenuItem::Kind::teamFormat,
                                  countedTitle(f.name, f.columns.size(), QStringLiteral("speeches")),
                                  checked ? checkmark : QString(), checked);
            item.teamFormat = f;
            items.append(item);
        }
    }
    const QList<CustomFlowTemplate> templates = CustomTemplateStore::shared().customTemplates();
    for (const CustomFlowTemplate &t : templates) {
        const bool checked = m_config.customTemplateId == t.id;
        MenuItem item = entry(MenuItem::Kind::customTemplate,
                              countedTitle(t.name, t.columns.size(), QStringLiteral("columns")),
                              checked ? checkmark : QString(), checked);
        item.customTemplate = t;
        items.append(item);
    }
    if (!templates.isEmpty())
        items.append(entry(MenuItem::Kind::divider, {}));
    items.append(entry(MenuItem::Kind::newTemplate, QStringLiteral("New Custom Template") + QChar(0x2026),
                       QStringLiteral("plus")));
    if (isTemplateChosen())
        items.append(entry(MenuItem::Kind::useBuiltIn, QStringLiteral("Use a Built-in Format"),
                           QStringLiteral("xmark.circle")));
    return items;
}

void DebateSetupState::activate(const MenuItem &item)
{
    switch (item.kind) {
    case MenuItem::Kind::teamFormat:
        if (item.teamFormat)
            selectTeamFormat(*item.teamFormat);
        break;
    case MenuItem::Kind::customTemplate:
        if (item.customTemplate)
            selectCustomTemplate(*item.customTemplate);
        break;
    case MenuItem::Kind::newTemplate:
        openEditorForNewTemplate();
        break;
    case MenuItem::Kind::useBuiltIn:
        useBuiltInFormat();
        break;
    case MenuItem::Kind::teamHeading:
    case MenuItem::Kind::divider:
        break;
    }
}

void DebateSetupState::selectCustomTemplate(const CustomFlowTemplate &templ)
{
    DebateConfiguration next = m_config;
    next.selectCustomTemplate(templ);
    setConfig(next);
}

void DebateSetupState::selectTeamFormat(const TeamFlowFormat &format)
{
    DebateConfiguration next = m_config;
    next.selectTeamFormat(format);
    setConfig(next);
}

void DebateSetupState::useBuiltInFormat()
{
    DebateConfiguration next = m_config;
    next.clearCustomTemplate();
    setConfig(next);
}

QString DebateSetupState::templateButtonLabel() const
{
    return m_config.isCustomTemplate() ? QStringLiteral("Edit template") : QStringLiteral("Save as template");
}

QString DebateSetupState::templateButtonHelp() const
{
    return m_config.isCustomTemplate() ? QStringLiteral("Edit the selected custom template")
                                       : QStringLiteral("Copy this format's columns into a reusable custom template");
}

void DebateSetupState::openEditorForNewTemplate()
{
    m_editingTemplate.reset();
    m_editorSuggestedColumns.clear();
    m_editorSuggestedDurations.clear();
    m_editorSuggestedName.clear();
    m_showTemplateEditor = true;
    emit changed();
}

void DebateSetupState::openEditorFromCurrentSelection()
{
    std::optional<CustomFlowTemplate> found;
    if (m_config.customTemplateId)
        found = CustomTemplateStore::shared().templateWithId(*m_config.customTemplateId);
    m_editorSuggestedColumns.clear();
    m_editorSuggestedDurations.clear();
    m_editorSuggestedName.clear();
    if (found) {
        m_editingTemplate = found;
    } else {
        // A team format has no template of its own: seed from the built-in
        // format still held in baseFormat.
        m_editingTemplate.reset();
        const QString key = rawValue(m_config.resolvedFormat());
        const QString side =
            m_config.side == DebateSide::neg ? QStringLiteral("Negative") : QStringLiteral("Affirmative");
        const QStringList speeches = builtInFlowSegments(key, side, std::nullopt);
        for (const QString &title : speeches)
            m_editorSuggestedColumns.append(trimSpacesAndTabs(title));
        for (const auto &segment : SpeechTimeSettings::shared().segmentsWithTimes(speeches, key))
            m_editorSuggestedDurations.append(segment.second);
    }
    m_showTemplateEditor = true;
    emit changed();
}

void DebateSetupState::editorSaved(const CustomFlowTemplate &templ)
{
    CustomTemplateStore::shared().upsert(templ);
    DebateConfiguration next = m_config;
    next.selectCustomTemplate(templ);
    m_config = next;
    m_showTemplateEditor = false;
    emit changed();
}

void DebateSetupState::editorDeleted(const QUuid &id)
{
    CustomTemplateStore::shared().deleteTemplate(id);
    if (m_config.customTemplateId == id)
        m_config.clearCustomTemplate();
    m_showTemplateEditor = false;
    emit changed();
}

void DebateSetupState::editorCancelled()
{
    m_showTemplateEditor = false;
    emit changed();
}

QString DebateSetupState::previewTitle() const
{
    if (previewsCustom())
        return m_config.customTemplateName + QStringLiteral(" ") + kMiddleDot + QStringLiteral(" Custom");
    const QStringList sides = sideOptions();
    return joined({rawValue(m_config.baseFormat), sides.at(sideSelection()),
                   speakerOptions().at(speakerSelection())});
}

QString DebateSetupState::previewSubtitle() const
{
    if (previewsCustom()) {
        const qsizetype n = m_config.customColumns->size();
        return QString::number(n) + (n == 1 ? QStringLiteral(" column") : QStringLiteral(" columns")) +
               QStringLiteral(" ") + kMiddleDot + QStringLiteral(" custom template");
    }
    const QString key = rawValue(m_config.resolvedFormat());
    const QString side = m_config.side == DebateSide::neg ? QStringLiteral("Negative") : QStringLiteral("Affirmative");
    const qsizetype n = builtInFlowSegments(key, side, std::nullopt).size();
    return QString::number(n) + QStringLiteral(" speeches ") + kMiddleDot + QStringLiteral(" shared timer ready");
}

QStringList DebateSetupState::previewRows() const
{
    switch (m_config.baseFormat) {
    case BaseDebateFormat::lincolnDouglas:
        return {QStringLiteral("Constructive"), QStringLiteral("Cross-Ex"), QStringLiteral("Rebuttal"),
                QStringLiteral("Final Rebuttal")};
    case BaseDebateFormat::policy:
        return {QStringLiteral("Constructive"), QStringLiteral("Cross-X"), QStringLiteral("Rebuttal"),
                QStringLiteral("Final Rebuttal")};
    case BaseDebateFormat::publicForum:
        break;
    }
    return {QStringLiteral("Constructive"), QStringLiteral("Rebuttal"), QStringLiteral("Summary"),
            QStringLiteral("Final Focus")};
}

QStringList DebateSetupState::previewColumns() const
{
    if (!previewsCustom())
        return {};
    return m_config.customColumns->mid(0, 6);
}

std::optional<QString> DebateSetupState::previewMoreLine() const
{
    if (!previewsCustom() || m_config.customColumns->size() < 7)
        return std::nullopt;
    const qsizetype more = m_config.customColumns->size() - 6;
    return QStringLiteral("+") + QString::number(more) +
           (more == 1 ? QStringLiteral(" more column") : QStringLiteral(" more columns"));
}

} // namespace qs
