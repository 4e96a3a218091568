#include "formats/CustomTemplateEditorState.h"

#include "platform/Dispatch.h"

#include <QPointer>

#include <algorithm>

namespace qs {

namespace {

const QStringList kDefaultTitles{QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC"),
                                 QStringLiteral("2NC"), QStringLiteral("1AR")};

// Seeded titles lose blanks and tabs at their ends but keep line breaks.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

CustomTemplateEditorState::CustomTemplateEditorState(Inputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    const auto &initial = m_inputs.initial;
    QStringList titles;
    if (initial)
        titles = initial->columns;
    else if (!m_inputs.suggestedColumns.isEmpty())
        titles = m_inputs.suggestedColumns;
    else
        titles = kDefaultTitles;
    const QList<qint64> durations =
        initial && initial->durations ? *initial->durations : m_inputs.suggestedDurations;
    m_name = initial ? initial->name : m_inputs.suggestedName;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        TemplateColumnDraft draft;
        draft.title = trimSpacesAndTabs(titles[i]);
        draft.seconds = clampedSpeech(i < durations.size() ? durations[i] : FlowSpeechDuration::kDefaultSeconds);
        m_columns.append(draft);
    }
    m_rows = CustomFlowTemplate::clampedRows(initial && initial->rows ? *initial->rows : kDefaultRows);
    m_prepSeconds = CustomFlowTemplate::clampedPrep(initial && initial->prepSeconds ? *initial->prepSeconds
                                                                                    : kDefaultPrepSeconds);
}

const QUuid &CustomTemplateEditorState::prepMenuID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

qint64 CustomTemplateEditorState::clampedSpeech(qint64 seconds)
{
    return std::clamp(seconds, FlowSpeechDuration::kMinSeconds, FlowSpeechDuration::kMaxSeconds);
}

const QList<qint64> &CustomTemplateEditorState::speechPresets()
{
    static const QList<qint64> list{30, 60, 90, 120, 180, 240, 300, 360, 420, 480, 540, 600};
    return list;
}

const QList<qint64> &CustomTemplateEditorState::prepPresets()
{
    static const QList<qint64> list{0, 60, 120, 180, 240, 300, 360, 480};
    return list;
}

QString CustomTemplateEditorState::shortClock(qint64 seconds)
{
    const qint64 m = seconds / 60;
    const qint64 r = seconds - 60 * m;
    if (r == 0)
        return QString::number(m) + u'm';
    return QString::asprintf("%lld:%02lld", static_cast<long long>(m), static_cast<long long>(r));
}

QString CustomTemplateEditorState::formatClock(qint64 seconds)
{
    const qint64 m = seconds / 60;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(m), static_cast<long long>(seconds - 60 * m));
}

qint64 CustomTemplateEditorState::visibleRows() const
{
    return std::min(m_rows, kMaxVisibleRows);
}

int CustomTemplateEditorState::bodyHeight() const
{
    const int v = int(visibleRows());
    return 176 + 45 * v + 4 * std::max(v - 1, 0);
}

bool CustomTemplateEditorState::saveDisabled() const
{
    return m_name.trimmed().isEmpty() || m_columns.isEmpty();
}

bool CustomTemplateEditorState::nameLooksBlank() const
{
    return trimSpacesAndTabs(m_name).isEmpty();
}

QString CustomTemplateEditorState::roundTotalText() const
{
    qint64 total = 0;
    for (const auto &column : m_columns)
        total += column.seconds;
    return shortClock(total);
}

QString CustomTemplateEditorState::speechCountUnit() const
{
    return m_columns.size() == 1 ? QStringLiteral("speech") : QStringLiteral("speeches");
}

QString CustomTemplateEditorState::saveButtonTitle() const
{
    return isEditingExisting() ? QStringLiteral("Save Changes") : QStringLiteral("Save Format");
}

bool CustomTemplateEditorState::showsDeleteButton() const
{
    return isEditingExisting() && bool(m_inputs.onDelete);
}

bool CustomTemplateEditorState::isGapActive(int index) const
{
    return m_hoveredGap == index && canInsert();
}

FlowSpeechSide CustomTemplateEditorState::tone(qsizetype index) const
{
    if (index < 0 || index >= m_columns.size())
        return FlowSpeechSide::aff;
    QString format = m_name.trimmed();
    if (format.isEmpty())
        format = QStringLiteral("Custom");
    return FlowSpeechSide::of(m_columns[index].title, index, format);
}

QString CustomTemplateEditorState::displayTitle(const TemplateColumnDraft &column, qsizetype index)
{
    const QString trimmed = column.title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Speech %1").arg(index + 1) : trimmed;
}

std::optional<qsizetype> CustomTemplateEditorState::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].id == id)
            return i;
    }
    return std::nullopt;
}

void CustomTemplateEditorState::appear()
{
    m_appeared = true;
    m_selected = m_columns.isEmpty() ? std::nullopt : std::optional<QUuid>(m_columns.first().id);
    emit changed();
    dispatch::afterOnMain(kRailHintDelayMs, this, [this] {
        m_railHinted = true;
        emit changed();
    });
}

void CustomTemplateEditorState::cancel()
{
    if (m_inputs.onCancel)
        m_inputs.onCancel();
}

void CustomTemplateEditorState::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit changed();
}

CustomFlowTemplate CustomTemplateEditorState::sanitizedTemplate() const
{
    CustomFlowTemplate t;
    if (m_inputs.initial) {
        t = *m_inputs.initial;
    } else {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        t.dateCreated = now;
        t.lastModified = now;
    }
    t.name = leadingCharacters(m_name.trimmed(), CustomFlowTemplate::kMaxNameLength);
    t.columns.clear();
    QList<qint64> durations;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const QString title = m_columns[i].title.trimmed();
        t.columns.append(title.isEmpty() ? QStringLiteral("Speech %1").arg(i + 1) : title);
        durations.append(m_columns[i].seconds);
    }
    t.durations = durations;
    t.rows = CustomFlowTemplate::clampedRows(m_rows);
    t.prepSeconds = CustomFlowTemplate::clampedPrep(m_prepSeconds);
    return t;
}

void CustomTemplateEditorState::save()
{
    if (saveDisabled() || !m_inputs.onSave)
        return;
    m_inputs.onSave(sanitizedTemplate());
}

void CustomTemplateEditorState::deleteTemplate()
{
    if (!showsDeleteButton())
        return;
    m_inputs.onDelete(m_inputs.initial->id);
}

void CustomTemplateEditorState::setTeamPublishing(TeamFormatPublisher publisher, TeamFormatSink sink,
                                                  TeamCheck hasTeam)
{
    m_publisher = std::move(publisher);
    m_sink = std::move(sink);
    m_hasTeam = std::move(hasTeam);
    emit changed();
}

void CustomTemplateEditorState::publishToTeam()
{
    if (saveDisabled() || m_publishing || !canPublish())
        return;
    m_publishing = true;
    m_publishNote.reset();
    emit changed();
    // The reply may come from any thread and after the editor has closed.
    // It is applied on the main thread; a closed editor shows nothing, but a
    // format the server stored still joins the team's list.
    QPointer<CustomTemplateEditorState> guard(this);
    m_publisher(sanitizedTemplate(), [guard, sink = m_sink](Result<TeamFlowFormat> reply) {
        dispatch::toMain([guard, sink, reply = std::move(reply)] {
            if (guard)
                guard->finishPublish(reply);
            else if (reply && sink)
                sink(*reply);
        });
    });
}

void CustomTemplateEditorState::finishPublish(const Result<TeamFlowFormat> &reply)
{
    m_publishing = false;
    if (reply) {
        m_publishFailed = false;
        m_publishNote = QStringLiteral("Shared with your team.");
        if (m_sink)
            m_sink(*reply);
    } else {
        m_publishFailed = true;
        const QString message = reply.error().description;
        m_publishNote = message.isEmpty() ? QStringLiteral("Couldn't publish this format.") : message;
    }
    emit changed();
}

void CustomTemplateEditorState::insert(qsizetype index)
{
    if (!canInsert())
        return;
    TemplateColumnDraft draft;
    if (index - 1 >= 0 && index - 1 < m_columns.size())
        draft.seconds = m_columns[index - 1].seconds;
    else if (!m_columns.isEmpty())
        draft.seconds = m_columns.first().seconds;
    else
        draft.seconds = FlowSpeechDuration::kDefaultSeconds;
    m_columns.insert(std::clamp(index, qsizetype(0), m_columns.size()), draft);
    m_selected = draft.id;
    emit changed();
    // The new header field exists only after the redraw, so focus follows
    // on the next turn of the loop.
    const QUuid id = draft.id;
    dispatch::toMain(this, [this, id] {
        m_focused = id;
        emit changed();
    });
}

bool CustomTemplateEditorState::move(const QUuid &id, qsizetype target)
{
    const auto from = indexOf(id);
    if (!from || target == *from || target < 0 || target >= m_columns.size())
        return false;
    const TemplateColumnDraft column = m_columns.takeAt(*from);
    m_columns.insert(std::min(target, m_columns.size()), column);
    emit changed();
    return true;
}

bool CustomTemplateEditorState::drop(const QStringList &items, qsizetype target)
{
    if (items.isEmpty())
        return false;
    const QUuid id = QUuid::fromString(items.first().trimmed());
    if (id.isNull())
        return false;
    return move(id, target);
}

void CustomTemplateEditorState::remove(const QUuid &id)
{
    if (m_columns.size() < 2)
        return;
    m_columns.removeIf([&](const TemplateColumnDraft &c) { return c.id == id; });
    if (m_timeMenu == id)
        m_timeMenu.reset();
    if (m_focused == id)
        m_focused.reset();
    if (m_selected == id)
        m_selected = m_columns.isEmpty() ? std::nullopt : std::optional<QUuid>(m_columns.first().id);
    emit changed();
}

QString CustomTemplateEditorState::title(const QUuid &id) const
{
    const auto index = indexOf(id);
    return index ? m_columns[*index].title : QString();
}

void CustomTemplateEditorState::setTitle(const QUuid &id, const QString &title)
{
    const auto index = indexOf(id);
    if (!index)
        return;
    const QString cut = leadingCharacters(title, CustomFlowTemplate::kMaxColumnTitleLength);
    if (m_columns[*index].title == cut)
        return;
    m_columns[*index].title = cut;
    emit changed();
}

qint64 CustomTemplateEditorState::seconds(const QUuid &id) const
{
    const auto index = indexOf(id);
    return index ? m_columns[*index].seconds : FlowSpeechDuration::kDefaultSeconds;
}

void CustomTemplateEditorState::setSeconds(const QUuid &id, qint64 seconds)
{
    const auto index = indexOf(id);
    if (!index)
        return;
    m_columns[*index].seconds = clampedSpeech(seconds);
    emit changed();
}

void CustomTemplateEditorState::setAllSeconds(qint64 seconds)
{
    if (m_columns.isEmpty())
        return;
    for (auto &column : m_columns)
        column.seconds = clampedSpeech(seconds);
    emit changed();
}

void CustomTemplateEditorState::stepRows(int delta)
{
    m_rows = CustomFlowTemplate::clampedRows(m_rows + delta);
    emit changed();
}

void CustomTemplateEditorState::setPrepSeconds(qint64 seconds)
{
    m_prepSeconds = CustomFlowTemplate::clampedPrep(seconds);
    emit changed();
}

void CustomTemplateEditorState::select(const QUuid &id)
{
    m_selected = id;
    emit changed();
}

void CustomTemplateEditorState::openTimeMenu(const QUuid &id)
{
    m_selected = id;
    m_timeMenu = id;
    emit changed();
}

void CustomTemplateEditorState::openPrepMenu()
{
    m_timeMenu = prepMenuID();
    emit changed();
}

void CustomTemplateEditorState::dismissTimeMenu(const QUuid &id)
{
    if (m_timeMenu != id)
        return;
    m_timeMenu.reset();
    emit changed();
}

void CustomTemplateEditorState::hoverEntered(const QUuid &id)
{
    m_hovered = id;
    emit changed();
}

void CustomTemplateEditorState::hoverLeft(const QUuid &id)
{
    if (m_hovered != id)
        return;
    m_hovered.reset();
    emit changed();
}

void CustomTemplateEditorState::gapHoverEntered(int index)
{
    m_hoveredGap = index;
    emit changed();
}

void CustomTemplateEditorState::gapHoverLeft(int index)
{
    if (m_hoveredGap != index)
        return;
    m_hoveredGap.reset();
    emit changed();
}

void CustomTemplateEditorState::focusGained(const QUuid &id)
{
    m_focused = id;
    m_selected = id;
    emit changed();
}

void CustomTemplateEditorState::focusLost(const QUuid &id)
{
    if (m_focused != id)
        return;
    m_focused.reset();
    emit changed();
}

void CustomTemplateEditorState::submitTitle()
{
    m_focused.reset();
    emit changed();
}

} // namespace qs
