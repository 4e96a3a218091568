#include "flow/FlowCloudDocumentModel.h"

#include "flow/FlowToolbarModel.h"
#include "flow/SpeechDocumentSafety.h"
#include "flow/SpeechDocx.h"
#include "platform/AsyncWork.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace qs {

namespace {
constexpr qint64 kMaxSpeechBytes = 5'242'880;
constexpr qsizetype kMaxSpeechCharacters = 4'000'000;

qint64 utf8Length(const QString &text)
{
    return text.toUtf8().size();
}
} // namespace

FlowCloudDocumentModel::FlowCloudDocumentModel(FlowCloudServices &services, SavedFlow flow, OnCreated onCreated,
                                               QObject *parent)
    : QObject(parent), m_services(services), m_flow(std::move(flow)), m_onCreated(std::move(onCreated))
{
    m_provider = startingProvider(UserDefaults::standard().string(FlowCloudPreferenceStore::kLastProviderKey),
                                  services.googleConnected(), services.microsoftConnected());
    m_location = FlowCloudPreferenceStore::location(m_provider, email(m_provider));
}

FlowCloudProvider FlowCloudDocumentModel::startingProvider(const std::optional<QString> &remembered,
                                                           bool googleConnected, bool microsoftConnected)
{
    if (remembered == rawValue(FlowCloudProvider::MicrosoftWord) && microsoftConnected)
        return FlowCloudProvider::MicrosoftWord;
    if (remembered == rawValue(FlowCloudProvider::GoogleDocs) && googleConnected)
        return FlowCloudProvider::GoogleDocs;
    return googleConnected ? FlowCloudProvider::GoogleDocs : FlowCloudProvider::MicrosoftWord;
}

QList<FlowCloudProvider> FlowCloudDocumentModel::providerCards() const
{
    QList<FlowCloudProvider> cards;
    if (m_services.googleConnected())
        cards.append(FlowCloudProvider::GoogleDocs);
    if (m_services.microsoftConnected())
        cards.append(FlowCloudProvider::MicrosoftWord);
    return cards;
}

std::optional<QString> FlowCloudDocumentModel::email(FlowCloudProvider provider) const
{
    return provider == FlowCloudProvider::GoogleDocs ? m_services.googleEmail() : m_services.microsoftEmail();
}

QString FlowCloudDocumentModel::folderName() const
{
    if (m_location)
        return m_location->name;
    return m_provider == FlowCloudProvider::MicrosoftWord ? QStringLiteral("My OneDrive") : QStringLiteral("My Drive");
}

void FlowCloudDocumentModel::setProvider(FlowCloudProvider provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    m_location = FlowCloudPreferenceStore::location(provider, email(provider));
    emit changed();
}

void FlowCloudDocumentModel::pickLocation(const FlowCloudLocation &location)
{
    m_location = location;
    emit changed();
}

QString FlowCloudDocumentModel::documentTitle(const QString &flowName)
{
    return flowName.trimmed().isEmpty() ? QStringLiteral("Untitled Ziri") : flowName;
}

QString FlowCloudDocumentModel::oneDriveFileName(const QString &title)
{
    // The name travels as one path segment of the upload address: made safe
    // as a file name first, then percent-encoded by the client.
    return safeExportFileName(title) + QStringLiteral(".docx");
}

Error FlowCloudDocumentModel::speechDocumentTooLarge()
{
    return Error(QStringLiteral("FlowCloudDocumentError"), 1,
                 QStringLiteral("The speech document is too large to create in the cloud."));
}

Error FlowCloudDocumentModel::speechDocumentUnreadable()
{
    return Error(QStringLiteral("FlowCloudDocumentError"), 2,
                 QStringLiteral("The speech document could not be read, so no cloud document was created."));
}

Result<AttributedString> FlowCloudDocumentModel::decodeSpeechDocument(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return AttributedString();
    if (utf8Length(*stored) > kMaxSpeechBytes)
        return speechDocumentTooLarge();
    const std::optional<SpeechDocumentSafety::Decoded> decoded = SpeechDocumentSafety::decodeStoredContent(stored);
    if (!decoded)
        return speechDocumentUnreadable();
    Result<AttributedString> joined = SpeechDocPaging::join(decoded->pages);
    if (!joined)
        return speechDocumentTooLarge();
    if (joined->length() > kMaxSpeechCharacters)
        return speechDocumentTooLarge();
    return joined;
}

QCoro::Task<Result<AttributedString>> FlowCloudDocumentModel::speechDocument(std::optional<QString> stored)
{
    if (!stored || stored->isEmpty())
        co_return AttributedString();
    if (utf8Length(*stored) > kMaxSpeechBytes)
        co_return speechDocumentTooLarge(); // not worth a trip to the pool
    auto parsing = awaitBackground([stored] { return decodeSpeechDocument(stored); });
    Result<AttributedString> parsed = co_await parsing;
    co_return parsed;
}

QCoro::Task<Result<std::pair<QString, QString>>>
FlowCloudDocumentModel::resolveOneDrive(FlowCloudServices &services, std::optional<FlowCloudLocation> location)
{
    if (location && location->driveID)
        co_return std::pair{*location->driveID, location->folderID.value_or(QStringLiteral("root"))};
    auto pending = services.oneDriveMyDrive();
    Result<FlowCloudServices::Drive> drive = co_await pending;
    if (!drive)
        co_return drive.error();
    co_return std::pair{drive->id, QStringLiteral("root")};
}

void FlowCloudDocumentModel::finishWithError(const Error &error)
{
    m_errorMessage = error.description;
    m_isCreating = false;
    emit changed();
}

QCoro::Task<void> FlowCloudDocumentModel::createDocument()
{
    if (m_isCreating)
        co_return;
    QPointer<FlowCloudDocumentModel> self(this);
    // Held by value: a creation that succeeds after the sheet closed still
    // reports its document.
    const OnCreated onCreated = m_onCreated;
    FlowCloudServices &services = m_services;
    const FlowCloudProvider provider = m_provider;
    const std::optional<FlowCloudLocation> location = m_location;
    const SavedFlow flow = m_flow;
    m_isCreating = true;
    m_errorMessage.reset();
    emit changed();

    auto reading = speechDocument(flow.speechDocContent);
    Result<AttributedString> content = co_await reading;
    if (!content) {
        if (self)
            self->finishWithError(content.error());
        co_return;
    }
    const QString title = documentTitle(flow.name);

    FlowCloudBinding binding;
    binding.provider = provider;
    if (provider == FlowCloudProvider::GoogleDocs) {
        std::optional<FlowCloudLocation> chosen;
        if (location && location->provider == FlowCloudProvider::GoogleDocs)
            chosen = location;
        const std::optional<QString> folderID = chosen ? chosen->folderID : std::nullopt;
        auto creating = services.createGoogleDocument(title, folderID, *content);
        Result<FlowCloudServices::CreatedGoogleDoc> created = co_await creating;
        if (!created) {
            if (self)
                self->finishWithError(created.error());
            co_return;
        }
        binding.remoteID = created->documentID;
        binding.webURL = created->editURL;
        binding.location = chosen.value_or(FlowCloudLocation{FlowCloudProvider::GoogleDocs, std::nullopt,
                                                             std::nullopt, QStringLiteral("My Drive")});
        binding.accountEmail = services.googleEmail();
    } else {
        std::optional<FlowCloudLocation> chosen;
        if (location && location->provider == FlowCloudProvider::MicrosoftWord)
            chosen = location;
        auto resolving = resolveOneDrive(services, chosen);
        Result<std::pair<QString, QString>> target = co_await resolving;
        if (!target) {
            if (self)
                self->finishWithError(target.error());
            co_return;
        }
        auto encoding = awaitBackground([document = *content] { return SpeechDocx::encode(document); });
        std::optional<QByteArray> data = co_await encoding;
        if (!data || data->isEmpty()) {
            if (self)
                self->finishWithError(FlowCloudServices::oneDriveMalformedResponse());
            co_return;
        }
        auto uploading = services.createWordDocument(target->first, target->second, oneDriveFileName(title), *data);
        Result<FlowCloudServices::DriveItem> item = co_await uploading;
        if (!item) {
            if (self)
                self->finishWithError(item.error());
            co_return;
        }
        binding.remoteID = item->driveId + QLatin1Char('|') + item->itemId;
        binding.webURL = item->webUrl.value_or(services.wordWebLaunchURL());
        binding.location = chosen.value_or(FlowCloudLocation{FlowCloudProvider::MicrosoftWord, target->first,
                                                             QStringLiteral("root"), QStringLiteral("My OneDrive")});
        binding.accountEmail = services.microsoftEmail();
    }
    binding.createdAt = QDateTime::currentDateTimeUtc();
    if (onCreated)
        onCreated(binding);
    if (self) {
        emit self->dismissRequested();
        self->m_isCreating = false;
        emit self->changed();
    }
}

} // namespace qs
