#include "flow/FlowToolbarModel.h"

#include "flow/FlowDisplayMetrics.h"

#include "flow/FlowNoteStyle.h"
#include "platform/ThemeManager.h"

#include <QTextBoundaryFinder>

namespace qs {

FlowToolbarMetrics flowToolbarMetrics(FlowToolbarDensity density)
{
    switch (density) {
    case FlowToolbarDensity::Regular:
        return {70, 70, 16, 24, 12, 18, 16, 110, 170, 170, 20, true, true, false, 92, 18, 14};
    case FlowToolbarDensity::Compact:
        return {60, 60, 10, 16, 12, 10, 8, 110, 132, 132, 20, true, true, true, 66, 11, 11};
    case FlowToolbarDensity::Minimal:
        return {96, 54, 8, 12, 6, 8, 8, 82, 118, 118, 17, false, false, false, 0, 11, 11};
    }
    return {};
}

QString saveStatusLabel(SaveStatus status)
{
    switch (status) {
    case SaveStatus::Saved:
        return QStringLiteral("Saved");
    case SaveStatus::Saving:
        return QStringLiteral("Saving...");
    case SaveStatus::Unsaved:
        return QStringLiteral("Unsaved");
    case SaveStatus::Nearby:
        return QStringLiteral("Nearby Live");
    }
    return {};
}

QColor saveStatusForeground(SaveStatus status)
{
    switch (status) {
    case SaveStatus::Saved:
        return FlowNoteStyle::savedGreen();
    case SaveStatus::Saving:
        return FlowNoteStyle::textSecondary();
    case SaveStatus::Unsaved:
        return DezoDuduvo::warning();
    case SaveStatus::Nearby:
        return DezoDuduvo::accent();
    }
    return FlowNoteStyle::textSecondary();
}

SavePillInsets savePillInsets(FlowToolbarDensity density, std::optional<double> diagonalInches)
{
    if (density == FlowToolbarDensity::Minimal)
        return {7, 0};
    if (FlowDisplayMetrics::isCompactLaptop(diagonalInches))
        return {13, 8};
    return {9, 0};
}

QList<PresenceUser> otherCollaborators(const QList<PresenceUser> &activeUsers, const std::optional<QString> &myUserID)
{
    if (!myUserID)
        return activeUsers;
    QList<PresenceUser> others;
    for (const PresenceUser &user : activeUsers) {
        if (user.id != *myUserID)
            others.append(user);
    }
    return others;
}

FlowStatusIndicator statusIndicator(const FlowToolbarInputs &in)
{
    const bool minimal = in.density == FlowToolbarDensity::Minimal;
    if (in.nearbySessionActive && !minimal)
        return FlowStatusIndicator::NearbyPill;
    if (in.isOffline && !minimal)
        return FlowStatusIndicator::OfflinePill;
    if (in.isCollaborative)
        return FlowStatusIndicator::ConnectionDot;
    return FlowStatusIndicator::None;
}

namespace {
constexpr qreal kDimmed = 0.35;

FlowToolbarControl control(QString id, QString symbol, QString tooltip)
{
    FlowToolbarControl c;
    c.id = std::move(id);
    c.symbol = std::move(symbol);
    c.tooltip = std::move(tooltip);
    return c;
}

void setEnabled(FlowToolbarControl &c, bool enabled)
{
    c.enabled = enabled;
    c.opacity = enabled ? 1.0 : kDimmed;
}
} // namespace

QList<FlowToolbarControl> flowToolbarControls(const FlowToolbarInputs &in)
{
    const bool regular = in.density == FlowToolbarDensity::Regular;
    const bool minimal = in.density == FlowToolbarDensity::Minimal;
    QList<FlowToolbarControl> out;

    out.append(control(QStringLiteral("back"), QStringLiteral("chevron.left"), QStringLiteral("Back to Dashboard")));

    FlowToolbarControl name = control(QStringLiteral("name"), {}, QStringLiteral("Rename flow"));
    if (in.nearbyGuestMode) {
        name.enabled = false;
        name.tooltip = QStringLiteral("The nearby host controls the Ziri name");
    } else if (in.isCollaborative && !CollabRoles::canEdit(in.myRole)) {
        name.enabled = false;
        name.tooltip = QStringLiteral("Your collaboration role cannot rename this flow");
    }
    out.append(name);

    FlowToolbarControl save = control(QStringLiteral("save"), QStringLiteral("circle.fill"), saveStatusLabel(in.saveStatus));
    save.label = minimal ? QString() : saveStatusLabel(in.saveStatus);
    out.append(save);

    FlowToolbarControl status = control(QStringLiteral("status"), {}, {});
    switch (statusIndicator(in)) {
    case FlowStatusIndicator::None:
        status.visible = false;
        break;
    case FlowStatusIndicator::NearbyPill:
        status.symbol = QStringLiteral("antenna.radiowaves.left.and.right");
        status.label = in.nearbyConnected ? QStringLiteral("Nearby Live") : QStringLiteral("Nearby");
        status.tooltip = QStringLiteral("Bluetooth only — no Wi-Fi or internet");
        break;
    case FlowStatusIndicator::OfflinePill:
        status.symbol = QStringLiteral("wifi.slash");
        status.label = QStringLiteral("Offline");
        status.tooltip = QStringLiteral("You are offline. Edits are saved locally and will sync when you reconnect.");
        break;
    case FlowStatusIndicator::ConnectionDot:
        status.symbol = QStringLiteral("circle.fill");
        break;
    }
    out.append(status);

    FlowToolbarControl chat = control(QStringLiteral("chat"), QStringLiteral("bubble.left.and.bubble.right"),
                                      in.nearbySessionActiveElsewhere
                                          ? QStringLiteral("Nearby is active in another Quillstone window")
                                          : QStringLiteral("Chat — online by email, or offline with a code"));
    setEnabled(chat, !in.nearbySessionActiveElsewhere);
    chat.selected = in.showCommentsPanel;
    chat.badge = in.nearbySessionActive ? std::max(0, in.nearbyUnreadCount) : 0;
    out.append(chat);

    FlowToolbarControl ai = control(QStringLiteral("ai"), QStringLiteral("sparkles"), QStringLiteral("Toggle AI Panel"));
    if (in.nearbySessionActive)
        ai.tooltip = QStringLiteral("Unavailable during a nearby Bluetooth session");
    else if (in.isOffline)
        ai.tooltip = QStringLiteral("Available when online");
    setEnabled(ai, !in.isOffline && !in.nearbySessionActive);
    ai.selected = in.showAIPanel;
    ai.label = regular ? QStringLiteral("Ask Quillstone") : QString();
    out.append(ai);

    const bool bound = in.cloudBinding.has_value();
    FlowToolbarControl cloud =
        control(QStringLiteral("cloud"),
                bound ? QStringLiteral("arrow.up.right.square") : QStringLiteral("plus.rectangle.on.folder"),
                bound ? QStringLiteral("Open in ") + title(in.cloudBinding->provider)
                      : QStringLiteral("Create this document in Google Docs or Microsoft Word"));
    cloud.visible = in.activeTab == QLatin1String("Docs") && !minimal && (in.googleConnected || in.microsoftConnected);
    setEnabled(cloud, !in.nearbySessionActive);
    if (regular)
        cloud.label = bound ? title(in.cloudBinding->provider) : QStringLiteral("Add to Google Docs/Word");
    out.append(cloud);

    FlowToolbarControl avatars = control(QStringLiteral("avatars"), {}, {});
    avatars.visible = !minimal;
    out.append(avatars);

    FlowToolbarControl more = control(QStringLiteral("more"), QStringLiteral("ellipsis"), {});
    more.selected = in.showMoreMenu;
    out.append(more);
    return out;
}

std::optional<FlowToolbarControl> findControl(const QList<FlowToolbarControl> &controls, const QString &id)
{
    for (const FlowToolbarControl &c : controls) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

bool isOpenableCloudLink(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

CloudButtonPress cloudButtonPress(const std::optional<FlowCloudBinding> &binding, bool nearbySessionActive)
{
    if (nearbySessionActive)
        return {};
    if (binding) {
        const QUrl url(binding->webURL, QUrl::StrictMode);
        if (isOpenableCloudLink(url))
            return {CloudButtonPress::OpenLink, url};
    }
    return {CloudButtonPress::OpenSheet, {}};
}

namespace {
bool isForbiddenInFileName(char32_t c)
{
    switch (c) {
    case U'/':
    case U':':
    case U'\\':
    case U'?':
    case U'%':
    case U'*':
    case U'|':
    case U'"':
    case U'<':
    case U'>':
        return true;
    default:
        break;
    }
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isTrimmedSpace(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}
} // namespace

QString safeExportFileName(const QString &name)
{
    QString replaced;
    replaced.reserve(name.size());
    for (char32_t c : name.toUcs4()) {
        if (isForbiddenInFileName(c))
            replaced.append(QLatin1Char('-'));
        else
            replaced.append(QString::fromUcs4(&c, 1));
    }
    const QList<uint> units = replaced.toUcs4();
    qsizetype first = 0;
    qsizetype last = units.size();
    while (first < last && isTrimmedSpace(units[first]))
        ++first;
    while (last > first && isTrimmedSpace(units[last - 1]))
        --last;
    if (first == last)
        return QStringLiteral("Untitled Ziri");
    const QString trimmed = QString::fromUcs4(reinterpret_cast<const char32_t *>(units.constData()) + first, last - first);

    constexpr int kMaxCharacters = 180;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == kMaxCharacters)
            return trimmed.left(finder.position());
    }
    return trimmed;
}

QList<MoreMenuRow> FlowMoreMenuState::rows(bool nearbySessionActive) const
{
    auto soft = [](QColor c, qreal alpha) {
        c.setAlphaF(alpha);
        return c;
    };
    QList<MoreMenuRow> out;
    out.append({QStringLiteral("save"), QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"),
                FlowNoteStyle::savedGreen(), soft(FlowNoteStyle::savedGreen(), 0.12)});
    out.append({QStringLiteral("download"), QStringLiteral("arrow.down.doc"), QStringLiteral("Download"),
                FlowNoteStyle::activeBlue(), soft(FlowNoteStyle::activeBlue(), 0.12)});
    out.append({QStringLiteral("export"), QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("Export"),
                DezoDuduvo::accentViolet(), soft(DezoDuduvo::accentViolet(), 0.14),
                showExportFormats ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")});
    if (showExportFormats) {
        MoreMenuRow docx{QStringLiteral("docx"), QStringLiteral("doc.richtext"), QStringLiteral("Word (.docx)"),
                         FlowNoteStyle::activeBlue(), soft(FlowNoteStyle::activeBlue(), 0.10)};
        docx.leadingIndent = 12;
        MoreMenuRow xlsx{QStringLiteral("xlsx"), QStringLiteral("tablecells"), QStringLiteral("Excel (.xlsx)"),
                         FlowNoteStyle::savedGreen(), soft(FlowNoteStyle::savedGreen(), 0.10)};
        xlsx.leadingIndent = 12;
        out.append(docx);
        out.append(xlsx);
    }
    MoreMenuRow divider;
    divider.id = QStringLiteral("divider");
    divider.enabled = false;
    out.append(divider);
    MoreMenuRow share{QStringLiteral("share"), QStringLiteral("square.and.arrow.up"), QStringLiteral("Share"),
                      DezoDuduvo::accentViolet(), soft(DezoDuduvo::accentViolet(), 0.14)};
    share.enabled = !nearbySessionActive;
    share.opacity = nearbySessionActive ? kDimmed : 1.0;
    out.append(share);
    out.append({QStringLiteral("print"), QStringLiteral("printer"), QStringLiteral("Print"),
                FlowNoteStyle::textSecondary(), FlowNoteStyle::softFill()});
    return out;
}

FlowMoreMenuState::Action FlowMoreMenuState::activate(const QString &rowID, bool nearbySessionActive)
{
    auto close = [this] {
        showMoreMenu = false;
        showExportFormats = false;
    };
    if (rowID == QLatin1String("save")) {
        showMoreMenu = false; // the format list keeps its fold
        return Action::Save;
    }
    if (rowID == QLatin1String("export")) {
        showExportFormats = !showExportFormats;
        return Action::None;
    }
    if (rowID == QLatin1String("download")) {
        close();
        return Action::Download;
    }
    if (rowID == QLatin1String("docx") || rowID == QLatin1String("xlsx")) {
        if (!showExportFormats)
            return Action::None; // not on screen
        close();
        return rowID == QLatin1String("docx") ? Action::ExportDocx : Action::ExportXlsx;
    }
    if (rowID == QLatin1String("share")) {
        if (nearbySessionActive)
            return Action::None;
        close();
        return Action::Share;
    }
    if (rowID == QLatin1String("print")) {
        close();
        return Action::Print;
    }
    return Action::None;
}

} // namespace qs
