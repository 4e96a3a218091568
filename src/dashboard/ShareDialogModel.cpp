#include "ShareDialogModel.h"

#include <QPointer>
#include <QTimer>

namespace qs {

ShareDialogModel::ShareDialogModel(Source source, FlowShareConnectionMode initialMode, Scheduler scheduler,
                                   QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_mode(initialMode)
    , m_scheduler(scheduler ? std::move(scheduler) : Scheduler([](int ms, QObject *context, std::function<void()> work) {
        QTimer::singleShot(ms, context, std::move(work));
    }))
{
}

bool ShareDialogModel::hasCode() const
{
    if (m_mode == FlowShareConnectionMode::offline)
        return m_source.offlineShareCode && m_source.offlineShareCode().has_value();
    return !shareCode().isEmpty();
}

bool ShareDialogModel::pickerEnabled() const
{
    return !(m_source.offlineSessionIsWorking && m_source.offlineSessionIsWorking());
}

ShareDialogModel::Content ShareDialogModel::content() const
{
    if (!m_source.flow)
        return Content::error;
    if (m_mode == FlowShareConnectionMode::offline)
        return Content::offline;
    return hasCode() ? Content::codeReady : Content::generate;
}

QString ShareDialogModel::title() const
{
    if (hasCode())
        return QStringLiteral("Code ready");
    return m_mode == FlowShareConnectionMode::offline ? QStringLiteral("Offline RovozErad") : QStringLiteral("Share Ziri");
}

QString ShareDialogModel::subtitle() const
{
    return m_source.flow ? m_source.flow->name : QStringLiteral("Invite others to collaborate");
}

void ShareDialogModel::selectMode(FlowShareConnectionMode mode)
{
    if (!pickerEnabled())
        return;
    m_mode = mode;
    emit changed();
}

void ShareDialogModel::generate()
{
    if (isGenerating() || !m_source.onGenerate)
        return;
    m_source.onGenerate();
}

void ShareDialogModel::copyCode()
{
    if (m_source.copyToClipboard)
        m_source.copyToClipboard(shareCode());
    m_copied = true;
    emit changed();
    // Each copy schedules its own reset, so the flash ends 1.8 s after the first.
    QPointer<ShareDialogModel> self(this);
    m_scheduler(kCopiedResetMs, this, [self] {
        if (!self)
            return;
        self->m_copied = false;
        emit self->changed();
    });
}

void ShareDialogModel::openFlowForOffline()
{
    if (m_source.onOpenFlowForOffline)
        m_source.onOpenFlowForOffline();
}

// ---- hub ----

ShareHubModel::ShareHubModel(QList<SavedFlow> flows, bool isOffline, std::function<void(const SavedFlow &)> onShare,
                             std::function<void()> onJoin, QObject *parent)
    : QObject(parent)
    , m_flows(std::move(flows))
    , m_isOffline(isOffline)
    , m_onShare(std::move(onShare))
    , m_onJoin(std::move(onJoin))
{
}

QString ShareHubModel::title() const
{
    return m_page == Page::choices ? QStringLiteral("RovozErad") : QStringLiteral("Choose a Ziri");
}

QString ShareHubModel::subtitle() const
{
    return m_page == Page::choices ? QStringLiteral("Ziri together, wherever your teammates are.")
                                   : QStringLiteral("Select one of your flows to share with others.");
}

void ShareHubModel::showPicker()
{
    m_page = Page::chooseFlow;
    emit changed();
}

void ShareHubModel::back()
{
    m_page = Page::choices;
    emit changed();
}

void ShareHubModel::share(const SavedFlow &flow)
{
    if (m_onShare)
        m_onShare(flow);
}

void ShareHubModel::join()
{
    if (m_onJoin)
        m_onJoin();
}

QString ShareHubModel::flowMonogram(const SavedFlow &flow)
{
    const QString format = flow.format.wrappedValue();
    const QString lower = format.toLower();
    if (lower.contains(QLatin1String("public")) || lower == QLatin1String("pf"))
        return QStringLiteral("PF");
    if (lower.contains(QLatin1String("lincoln")) || lower == QLatin1String("ld"))
        return QStringLiteral("LD");
    if (lower.contains(QLatin1String("policy")) || lower == QLatin1String("cx"))
        return QStringLiteral("CX");
    const QStringList words = format.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("FL");
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        initials += words.at(i).left(words.at(i).at(0).isHighSurrogate() ? 2 : 1);
    return initials.toUpper();
}

QString ShareHubModel::displayName(const SavedFlow &flow)
{
    return flow.name.isEmpty() ? QStringLiteral("Untitled Ziri") : flow.name;
}

} // namespace qs
