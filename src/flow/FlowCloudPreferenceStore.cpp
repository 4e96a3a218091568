#include "flow/FlowCloudPreferenceStore.h"

#include "core/LocalCacheManager.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <cmath>

namespace qs {

namespace {

namespace bj = boost::json;

const QString kAccountIndexPrefix = QStringLiteral("quillstone.flowCloud.accountKeys.");

QString accountIndexKey(const QString &normalizedAccountID)
{
    return kAccountIndexPrefix
        + QString::fromLatin1(normalizedAccountID.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                                   | QByteArray::OmitTrailingEquals));
}

// Lists `key` under the active account, so its wipe finds it.
void recordForActiveAccount(UserDefaults &defaults, const QString &key)
{
    const std::optional<QString> account = LocalCacheManager::shared().activeUserID();
    if (!account)
        return;
    const QString index = accountIndexKey(*account);
    QStringList keys = defaults.stringList(index).value_or(QStringList());
    if (keys.contains(key))
        return;
    keys.append(key);
    defaults.set(index, keys);
}

std::optional<QString> optionalString(const bj::object &object, std::string_view key, bool &ok)
{
    const bj::value *value = object.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return json::toQString(value->get_string());
}

std::optional<FlowCloudLocation> locationFrom(const bj::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const bj::object &object = value.get_object();
    const auto provider = json::stringAt(object, "provider");
    const auto name = json::stringAt(object, "name");
    if (!provider || !name)
        return std::nullopt;
    const auto kind = flowCloudProvider(*provider);
    if (!kind)
        return std::nullopt;
    bool ok = true;
    FlowCloudLocation location;
    location.provider = *kind;
    location.name = *name;
    location.driveID = optionalString(object, "driveID", ok);
    location.folderID = optionalString(object, "folderID", ok);
    if (!ok)
        return std::nullopt;
    return location;
}

bj::object locationObject(const FlowCloudLocation &location)
{
    bj::object object;
    object["provider"] = json::toJson(rawValue(location.provider));
    if (location.driveID)
        object["driveID"] = json::toJson(*location.driveID);
    if (location.folderID)
        object["folderID"] = json::toJson(*location.folderID);
    object["name"] = json::toJson(location.name);
    return object;
}

} // namespace

QString rawValue(FlowCloudProvider provider)
{
    return provider == FlowCloudProvider::GoogleDocs ? QStringLiteral("googleDocs") : QStringLiteral("microsoftWord");
}

std::optional<FlowCloudProvider> flowCloudProvider(const QString &raw)
{
    if (raw == QLatin1String("googleDocs"))
        return FlowCloudProvider::GoogleDocs;
    if (raw == QLatin1String("microsoftWord"))
        return FlowCloudProvider::MicrosoftWord;
    return std::nullopt;
}

QString title(FlowCloudProvider provider)
{
    return provider == FlowCloudProvider::GoogleDocs ? QStringLiteral("Google Docs") : QStringLiteral("Microsoft Word");
}

QString symbol(FlowCloudProvider provider)
{
    return provider == FlowCloudProvider::GoogleDocs ? QStringLiteral("doc.text") : QStringLiteral("doc.richtext");
}

namespace FlowCloudPreferenceStore {

QString bindingKey(const QUuid &flowID)
{
    return QStringLiteral("quillstone.flowCloud.binding.") + flowID.toString(QUuid::WithoutBraces).toUpper();
}

QString locationKey(FlowCloudProvider provider, const std::optional<QString> &email)
{
    return QStringLiteral("quillstone.flowCloud.location.") + rawValue(provider) + QLatin1Char('.')
        + email.value_or(QStringLiteral("account"));
}

QByteArray encode(const FlowCloudBinding &binding)
{
    if (!binding.createdAt.isValid())
        return {};
    bj::object object;
    object["provider"] = json::toJson(rawValue(binding.provider));
    object["remoteID"] = json::toJson(binding.remoteID);
    object["webURL"] = json::toJson(binding.webURL);
    object["location"] = locationObject(binding.location);
    if (binding.accountEmail)
        object["accountEmail"] = json::toJson(*binding.accountEmail);
    object["createdAt"] = json::toReferenceSeconds(binding.createdAt);
    return json::writeCompact(object);
}

QByteArray encode(const FlowCloudLocation &location)
{
    return json::writeCompact(locationObject(location));
}

std::optional<FlowCloudBinding> decodeBinding(QByteArrayView bytes)
{
    auto parsed = json::parseObject(bytes);
    if (!parsed)
        return std::nullopt;
    const bj::object &object = *parsed;
    const auto provider = json::stringAt(object, "provider");
    const auto remoteID = json::stringAt(object, "remoteID");
    const auto webURL = json::stringAt(object, "webURL");
    const bj::value *location = object.if_contains("location");
    const bj::value *created = object.if_contains("createdAt");
    if (!provider || !remoteID || !webURL || !location || !created || !created->is_number())
        return std::nullopt;
    const auto kind = flowCloudProvider(*provider);
    const auto place = locationFrom(*location);
    const double seconds = created->to_number<double>();
    if (!kind || !place || !std::isfinite(seconds))
        return std::nullopt;
    bool ok = true;
    FlowCloudBinding binding;
    binding.provider = *kind;
    binding.remoteID = *remoteID;
    binding.webURL = *webURL;
    binding.location = *place;
    binding.accountEmail = optionalString(object, "accountEmail", ok);
    binding.createdAt = json::fromReferenceSeconds(seconds);
    if (!ok || !binding.createdAt.isValid())
        return std::nullopt;
    return binding;
}

std::optional<FlowCloudLocation> decodeLocation(QByteArrayView bytes)
{
    auto parsed = json::parse(bytes);
    if (!parsed)
        return std::nullopt;
    return locationFrom(*parsed);
}

std::optional<FlowCloudBinding> binding(const QUuid &flowID)
{
    auto &defaults = UserDefaults::standard();
    const QString key = bindingKey(flowID);
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    std::optional<FlowCloudBinding> decoded;
    if (!data->isEmpty() && data->size() <= kBindingLimit)
        decoded = decodeBinding(*data);
    if (!decoded)
        defaults.remove(key);
    return decoded;
}

void save(const FlowCloudBinding &value, const QUuid &flowID)
{
    auto &defaults = UserDefaults::standard();
    const QString key = bindingKey(flowID);
    const QByteArray data = encode(value);
    if (data.isEmpty() || data.size() > kBindingLimit) {
        defaults.remove(key);
        return;
    }
    defaults.set(key, data);
    recordForActiveAccount(defaults, key);
    defaults.set(kLastProviderKey, rawValue(value.provider));
    // The last provider belongs to whoever set it last.
    for (const QString &index : defaults.keys(kAccountIndexPrefix)) {
        QStringList keys = defaults.stringList(index).value_or(QStringList());
        if (keys.removeAll(kLastProviderKey) > 0)
            defaults.set(index, keys);
    }
    recordForActiveAccount(defaults, kLastProviderKey);
    const QString place = locationKey(value.provider, value.accountEmail);
    const QByteArray locationData = encode(value.location);
    if (locationData.isEmpty() || locationData.size() > kLocationLimit) {
        defaults.remove(place);
        return;
    }
    defaults.set(place, locationData);
    recordForActiveAccount(defaults, place);
}

std::optional<FlowCloudLocation> location(FlowCloudProvider provider, const std::optional<QString> &email)
{
    auto &defaults = UserDefaults::standard();
    const QString key = locationKey(provider, email);
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    std::optional<FlowCloudLocation> decoded;
    if (!data->isEmpty() && data->size() <= kLocationLimit)
        decoded = decodeLocation(*data);
    if (!decoded)
        defaults.remove(key);
    return decoded;
}

std::optional<FlowCloudProvider> preferredProvider()
{
    const std::optional<QString> raw = UserDefaults::standard().string(kLastProviderKey);
    return raw ? flowCloudProvider(*raw) : std::nullopt;
}

void wipeLocalData(const QString &uid)
{
    auto &defaults = UserDefaults::standard();
    const QString index = accountIndexKey(LocalCacheManager::normalizedAccountID(uid));
    const QStringList keys = defaults.stringList(index).value_or(QStringList());
    const QString prefix = QStringLiteral("quillstone.flowCloud.");
    for (const QString &key : keys)
        if (key.startsWith(prefix) && !key.startsWith(kAccountIndexPrefix))
            defaults.remove(key);
    defaults.remove(index);
}

} // namespace FlowCloudPreferenceStore

} // namespace qs
