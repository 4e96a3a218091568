#include "ShareDialogModel.h"

#include "flow/OfflineFlowShareCode.h"

#include <QPointer>
#include <QTimer>

namespace qs {

ShareDialogModel::ShareDialogModel(Source source, FlowShareConnectionMode initialMode, Scheduler scheduler,
                                   QObject *parent, OfflineAction initialOfflineAction, const QString &initialOfflineCode)
    : QObject(parent)
    , m_source(std::move(source))
    , m_mode(initialMode)
    , m_scheduler(scheduler ? std::move(scheduler) : Scheduler([](int ms, QObject *context, std::function<void()> work) {
        QTimer::singleShot(ms, context, std::move(work));
    }))
    , m_offlineAction(initialOfflineAction)
    , m_offlineCode(OfflineFlowShareCode::boundedDisplayInput(initialOfflineCode))
{
}

ShareDialogModel::NearbySession ShareDialogModel::session() const
{
    return m_source.nearbySession ? m_source.nearbySession() : NearbySession();
}

ShareDialogModel::OfflineView ShareDialogModel::offlineView() const
{
    if (!m_source.offlineContext)
        return OfflineView::openFlow;
    const NearbySession s = session();
    if (!s.ownedByContext)
        return OfflineView::startForm;
    if (s.phase == NearbySession::Phase::connected)
        return OfflineView::connected;
    if (s.phase == NearbySession::Phase::verifying && s.verificationCode)
        return OfflineView::verification;
    if (s.invitation)
        return OfflineView::invitation;
    if (s.role)
        return OfflineView::waiting;
    return OfflineView::startForm;
}

void ShareDialogModel::setOfflineAction(OfflineAction action)
{
    m_offlineAction = action; // the typed code stays
    emit changed();
}

void ShareDialogModel::setOfflineCodeInput(const QString &text)
{
    m_offlineCode = OfflineFlowShareCode::boundedDisplayInput(text);
    emit changed();
}

bool ShareDialogModel::offlineCodeIsValid() const
{
    return OfflineFlowShareCode::isValid(m_offlineCode);
}

bool ShareDialogModel::canStartOffline() const
{
    return m_offlineAction == OfflineAction::share || offlineCodeIsValid();
}

void ShareDialogModel::startOffline()
{
    if (!m_source.offlineContext)
        return;
    const OfflineContext &context = *m_source.offlineContext;
    if (m_offlineAction == OfflineAction::share) {
        const QString code = OfflineFlowShareCode::generate();
        m_offlineCode = code;
        emit changed();
        if (context.onStartSharing)
            context.onStartSharing(code);
        return;
    }
    const std::optional<QString> code = OfflineFlowShareCode::normalized(m_offlineCode);
    if (!code)
        return;
    m_offlineCode = *code;
    emit changed();
    if (context.onStartJoining)
        context.onStartJoining(*code);
}

void ShareDialogModel::pasteOfflineCode()
{
    const std::optional<QString> text = m_source.pasteText ? m_source.pasteText() : std::nullopt;
    if (!text)
        return;
    m_offlineCode = OfflineFlowShareCode::normalized(*text).value_or(OfflineFlowShareCode::boundedDisplayInput(*text));
    emit changed();
}

std::optional<QString> ShareDialogModel::offlineError() const
{
    const std::optional<QString> error = session().error;
    return error && !error->isEmpty() ? error : std::nullopt;
}

bool ShareDialogModel::showsHostCode() const
{
    const NearbySession s = session();
    return s.role == NearbySession::Role::host && s.offlineShareCode;
}

QString ShareDialogModel::waitingTitle() const
{
    return session().role == NearbySession::Role::host ? QStringLiteral("Waiting for the other device")
                                                       : QStringLiteral("Connecting to offline Ziri");
}

QString ShareDialogModel::invitationNameLine() const
{
    const NearbySession s = session();
    if (!s.invitation)
        return {};
    return s.invitation->name.isEmpty() ? s.invitation->email : s.invitation->name;
}

QString ShareDialogModel::invitationUnverifiedNote()
{
    return QStringLiteral("Name and email as the other device gives them. Quillstone can't verify them: accept only "
                          "someone you can see next to you.");
}

QStringList ShareDialogModel::verificationDigits() const
{
    const QString code = session().verificationCode.value_or(QStringLiteral("------")).left(6);
    QStringList digits;
    for (QChar c : code)
        digits.append(QString(c));
    return digits;
}

void ShareDialogModel::acceptInvitation()
{
    if (m_source.nearbyControls.acceptInvitation)
        m_source.nearbyControls.acceptInvitation();
}

void ShareDialogModel::rejectInvitation()
{
    if (m_source.nearbyControls.rejectInvitation)
        m_source.nearbyControls.rejectInvitation();
}

void ShareDialogModel::confirmVerification()
{
    if (m_source.nearbyControls.confirmVerification && !session().hasConfirmedVerification)
        m_source.nearbyControls.confirmVerification();
}

void ShareDialogModel::copyOfflineCode()
{
    const std::optional<QString> code = session().offlineShareCode;
    if (code && m_source.copyToClipboard)
        m_source.copyToClipboard(*code);
}

void ShareDialogModel::cancelOffline()
{
    if (m_source.offlineContext && m_source.offlineContext->onCancel)
        m_source.offlineContext->onCancel();
}

bool ShareDialogModel::hasCode() const
{
    if (m_mode == FlowShareConnectionMode::offline)
        return (m_source.offlineShareCode && m_source.offlineShareCode().has_value())
               || session().offlineShareCode.has_value();
    return !shareCode().isEmpty();
}

bool ShareDialogModel::pickerEnabled() const
{
    if (m_source.offlineSessionIsWorking && m_source.offlineSessionIsWorking())
        return false;
    // The dialog's own session with a role keeps the picker still.
    const NearbySession s = session();
    return !(m_source.offlineContext && s.ownedByContext && s.role);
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
