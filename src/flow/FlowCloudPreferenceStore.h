#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

class UserDefaults;

enum class FlowCloudProvider { GoogleDocs, MicrosoftWord };

QString rawValue(FlowCloudProvider provider);
std::optional<FlowCloudProvider> flowCloudProvider(const QString &rawValue);
QString title(FlowCloudProvider provider);
// The symbol name the sheet and the toolbar show.
QString symbol(FlowCloudProvider provider);

// A folder chosen in a provider's drive.
struct FlowCloudLocation {
    FlowCloudProvider provider = FlowCloudProvider::GoogleDocs;
    std::optional<QString> driveID;
    std::optional<QString> folderID; // none: the drive's root
    QString name;
    bool operator==(const FlowCloudLocation &) const = default;
};

// The cloud document made from a flow.
struct FlowCloudBinding {
    FlowCloudProvider provider = FlowCloudProvider::GoogleDocs;
    QString remoteID;
    QString webURL;
    FlowCloudLocation location;
    std::optional<QString> accountEmail;
    QDateTime createdAt;
    bool operator==(const FlowCloudBinding &) const = default;
};

// The flow's binding, the last provider used and the folder last chosen per
// provider and cloud account, as small JSON values in the user defaults.
// An entry that is empty, over its limit or undecodable is removed when it
// is read. The entries are account data: each one is listed under the
// account that was active when it was written, and wipeLocalData removes
// that account's entries. Main thread.
namespace FlowCloudPreferenceStore {

inline constexpr qsizetype kBindingLimit = 131072;
inline constexpr qsizetype kLocationLimit = 65536;

QString bindingKey(const QUuid &flowID);
QString locationKey(FlowCloudProvider provider, const std::optional<QString> &email);
inline const QString kLastProviderKey = QStringLiteral("quillstone.flowCloud.lastProvider");

std::optional<FlowCloudBinding> binding(const QUuid &flowID);
void save(const FlowCloudBinding &binding, const QUuid &flowID);
std::optional<FlowCloudLocation> location(FlowCloudProvider provider, const std::optional<QString> &email);
std::optional<FlowCloudProvider> preferredProvider();

// Removes every entry written while `uid` was the active account.
void wipeLocalData(const QString &uid);

// The coding, pure.
QByteArray encode(const FlowCloudBinding &binding);
QByteArray encode(const FlowCloudLocation &location);
std::optional<FlowCloudBinding> decodeBinding(QByteArrayView bytes);
std::optional<FlowCloudLocation> decodeLocation(QByteArrayView bytes);

} // namespace FlowCloudPreferenceStore

} // namespace qs
