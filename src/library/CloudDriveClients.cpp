#include "library/CloudDriveClients.h"

#include "core/BoundedClientIO.h"
#include "platform/Json.h"
#include "platform/Safety.h"

#include <QColor>


namespace qs {

namespace {

constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

QString bodyExcerpt(const QByteArray &body)
{
    // Server text goes into a message the user reads: short and plain.
    return QString::fromUtf8(body.left(500)).simplified();
}

QUrl under(const QUrl &base, const QString &encodedPath)
{
    QString root = base.toString(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return QUrl(root + encodedPath, QUrl::StrictMode);
}

UrlRequest authorized(QUrl url, const QByteArray &method, const QString &token)
{
    UrlRequest request(std::move(url));
    request.method = method;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Accept", "application/json");
    request.timeoutSeconds = 60;
    return request;
}

QCoro::Task<Result<BoundedClientIO::Reply>> send(UrlRequest request)
{
    // The bearer token is in the request: a redirect is an answer, never a
    // second trip.
    auto pending = BoundedClientIO::data(std::move(request), nullptr, kMaxReplyBytes,
                                         BoundedClientIO::RedirectPolicy::Refuse);
    Result<BoundedClientIO::Reply> reply = co_await pending;
    co_return reply;
}

// A JSON object reply of either client: 401 means signed out, another
// failure status is the service's error, a body that is not an object is
// malformed. `Api` gives the client's own error texts.
template <typename Api>
QCoro::Task<Result<boost::json::object>> sendForObject(UrlRequest request)
{
    auto pending = send(std::move(request));
    Result<BoundedClientIO::Reply> reply = co_await pending;
    if (!reply)
        co_return reply.error();
    if (reply->response.statusCode == 401)
        co_return Api::notSignedIn();
    if (!reply->response.isSuccess())
        co_return Api::httpError(reply->response.statusCode, reply->body);
    Result<boost::json::object> object = json::parseObject(reply->body);
    if (!object)
        co_return Api::malformedResponse();
    co_return object;
}

std::optional<GraphDriveItem> decodeItem(const boost::json::object &o, const QString &fallbackDrive)
{
    GraphDriveItem item;
    item.itemId = json::stringAt(o, "id").value_or(QString());
    item.name = json::stringAt(o, "name").value_or(QString());
    if (item.itemId.isEmpty())
        return std::nullopt;
    item.driveId = fallbackDrive;
    if (auto parent = o.if_contains("parentReference"); parent && parent->is_object()) {
        if (auto drive = json::stringAt(parent->get_object(), "driveId"); drive && !drive->isEmpty())
            item.driveId = *drive;
    }
    item.isFolder = o.contains("folder");
    item.webUrl = json::stringAt(o, "webUrl");
    return item;
}

} // namespace

GoogleDocsAPI::GoogleDocsAPI() : m_endpoints(Endpoints()) {}

GoogleDocsAPI &GoogleDocsAPI::shared()
{
    static GoogleDocsAPI instance;
    return instance;
}

Error GoogleDocsAPI::httpError(int status, const QByteArray &body)
{
    return Error(ErrorDomain, Http,
                 QStringLiteral("Google API error %1: %2").arg(status).arg(bodyExcerpt(body)));
}

Error GoogleDocsAPI::notSignedIn()
{
    return Error(ErrorDomain, NotSignedIn, QStringLiteral("Connect Google Docs to continue."));
}

Error GoogleDocsAPI::malformedResponse()
{
    return Error(ErrorDomain, MalformedResponse, QStringLiteral("Unexpected response from Google Docs."));
}

QCoro::Task<Result<GoogleDocsAPI::CreatedDocument>>
GoogleDocsAPI::createDocument(QString accessToken, QString title, std::optional<QString> folderID,
                              AttributedString content)
{
    if (accessToken.isEmpty())
        co_return notSignedIn();
    const Endpoints endpoints = m_endpoints;

    UrlRequest create = authorized(under(endpoints.docs, QStringLiteral("/v1/documents")), "POST", accessToken);
    boost::json::object body;
    body["title"] = json::toJson(title);
    create.body = json::writeCompact(body);
    create.setHeader("Content-Type", "application/json");
    auto creating = sendForObject<GoogleDocsAPI>(std::move(create));
    Result<boost::json::object> object = co_await creating;
    if (!object)
        co_return object.error();
    CreatedDocument document;
    document.documentID = json::stringAt(*object, "documentId").value_or(QString());
    document.revisionID = json::stringAt(*object, "revisionId").value_or(QString());
    Result<QString> idSegment = safety::encodePathSegment(document.documentID);
    if (!idSegment)
        co_return malformedResponse();
    document.editURL = QStringLiteral("https://docs.google.com/document/d/") + *idSegment + QStringLiteral("/edit");

    if (!content.isEmpty()) {
        UrlRequest write = authorized(
            under(endpoints.docs, QStringLiteral("/v1/documents/") + *idSegment + QStringLiteral(":batchUpdate")),
            "POST", accessToken);
        write.body = contentRequests(content);
        write.setHeader("Content-Type", "application/json");
        auto writing = send(std::move(write));
        Result<BoundedClientIO::Reply> written = co_await writing;
        if (!written)
            co_return written.error();
        if (!written->response.isSuccess())
            co_return httpError(written->response.statusCode, written->body);
    }

    if (folderID && !folderID->isEmpty()) {
        QUrl moveURL = under(endpoints.drive, QStringLiteral("/drive/v3/files/") + *idSegment);
        moveURL.setQuery(QStringLiteral("addParents=") + safety::encodeQueryValue(*folderID) +
                         QStringLiteral("&removeParents=root&fields=id"));
        UrlRequest move = authorized(moveURL, "PATCH", accessToken);
        move.body = "{}";
        move.setHeader("Content-Type", "application/json");
        auto moving = send(std::move(move));
        Result<BoundedClientIO::Reply> moved = co_await moving;
        if (!moved)
            co_return moved.error();
        if (!moved->response.isSuccess())
            co_return httpError(moved->response.statusCode, moved->body);
    }
    co_return document;
}

QByteArray GoogleDocsAPI::contentRequests(const AttributedString &content)
{
    // Docs indexes count UTF-16 units from 1, as QString does from 0.
    boost::json::array requests;
    boost::json::object location;
    location["index"] = 1;
    boost::json::object insert;
    insert["location"] = location;
    insert["text"] = json::toJson(content.string());
    boost::json::object insertion;
    insertion["insertText"] = insert;
    requests.push_back(insertion);
    int styles = 0;
    content.enumerateRuns([&](const Attributes &a, TextRange range, bool &stop) {
        boost::json::object style;
        QStringList fields;
        auto flag = [&](const QString &key, const char *name) {
            if (a.value(key).toBool()) {
                style[name] = true;
                fields << QString::fromLatin1(name);
            }
        };
        flag(attr::Bold, "bold");
        flag(attr::Italic, "italic");
        flag(attr::Strikethrough, "strikethrough");
        if (a.value(attr::Underline).toInt() != int(UnderlineStyle::None)) {
            style["underline"] = true;
            fields << QStringLiteral("underline");
        }
        const double size = a.value(attr::FontSize).toDouble();
        if (size > 0 && size < 1000) {
            boost::json::object magnitude;
            magnitude["magnitude"] = size;
            magnitude["unit"] = "PT";
            style["fontSize"] = magnitude;
            fields << QStringLiteral("fontSize");
        }
        const QColor background = a.value(attr::BackgroundColor).value<QColor>();
        if (background.isValid() && background.alpha() > 0) {
            boost::json::object rgb;
            rgb["red"] = background.redF();
            rgb["green"] = background.greenF();
            rgb["blue"] = background.blueF();
            boost::json::object color;
            color["rgbColor"] = rgb;
            boost::json::object optional;
            optional["color"] = color;
            style["backgroundColor"] = optional;
            fields << QStringLiteral("backgroundColor");
        }
        if (fields.isEmpty())
            return;
        if (++styles > kMaxStyleRequests) {
            stop = true;
            return;
        }
        boost::json::object span;
        span["startIndex"] = range.location + 1;
        span["endIndex"] = range.end() + 1;
        boost::json::object update;
        update["range"] = span;
        update["textStyle"] = style;
        update["fields"] = json::toJson(fields.join(QLatin1Char(',')));
        boost::json::object request;
        request["updateTextStyle"] = update;
        requests.push_back(request);
    });
    boost::json::object body;
    body["requests"] = requests;
    return json::writeCompact(body);
}

OneDriveAPI &OneDriveAPI::shared()
{
    static OneDriveAPI instance;
    return instance;
}

Error OneDriveAPI::httpError(int status, const QByteArray &body)
{
    return Error(ErrorDomain, Http, QStringLiteral("OneDrive error %1: %2").arg(status).arg(bodyExcerpt(body)));
}

Error OneDriveAPI::notSignedIn()
{
    return Error(ErrorDomain, NotSignedIn, QStringLiteral("Connect Microsoft OneDrive to continue."));
}

Error OneDriveAPI::malformedResponse()
{
    return Error(ErrorDomain, MalformedResponse, QStringLiteral("Unexpected response from OneDrive."));
}

Error OneDriveAPI::payloadTooLarge()
{
    return Error(ErrorDomain, PayloadTooLarge,
                 QStringLiteral("The OneDrive document is larger than Quillstone's 32 MB safety limit."));
}

QCoro::Task<Result<GraphDrive>> OneDriveAPI::myDrive(QString accessToken)
{
    if (accessToken.isEmpty())
        co_return notSignedIn();
    auto pending = sendForObject<OneDriveAPI>(authorized(under(m_base, QStringLiteral("/me/drive")), "GET", accessToken));
    Result<boost::json::object> object = co_await pending;
    if (!object)
        co_return object.error();
    GraphDrive drive{json::stringAt(*object, "id").value_or(QString()), json::stringAt(*object, "name").value_or(QString())};
    if (drive.id.isEmpty())
        co_return malformedResponse();
    co_return drive;
}

QCoro::Task<Result<QList<GraphDriveItem>>> OneDriveAPI::children(QString accessToken, QString driveID, QString itemID)
{
    if (accessToken.isEmpty())
        co_return notSignedIn();
    Result<QString> drive = safety::encodePathSegment(driveID);
    Result<QString> item = safety::encodePathSegment(itemID.isEmpty() ? QStringLiteral("root") : itemID);
    if (!drive)
        co_return drive.error();
    if (!item)
        co_return item.error();
    QUrl url = under(m_base, QStringLiteral("/drives/") + *drive + QStringLiteral("/items/") + *item +
                                 QStringLiteral("/children"));
    url.setQuery(QStringLiteral("$top=200"));
    auto pending = sendForObject<OneDriveAPI>(authorized(url, "GET", accessToken));
    Result<boost::json::object> object = co_await pending;
    if (!object)
        co_return object.error();
    const boost::json::value *values = object->if_contains("value");
    if (!values || !values->is_array())
        co_return malformedResponse();
    QList<GraphDriveItem> items;
    for (const boost::json::value &v : values->get_array()) {
        if (!v.is_object())
            continue;
        if (auto decoded = decodeItem(v.get_object(), driveID))
            items.append(*decoded);
    }
    co_return items;
}

QCoro::Task<Result<GraphDriveItem>> OneDriveAPI::createWordDocument(QString accessToken, QString driveID,
                                                                     std::optional<QString> parentItemID,
                                                                     QString fileName, QByteArray data)
{
    if (accessToken.isEmpty())
        co_return notSignedIn();
    if (data.size() > kMaxUploadBytes)
        co_return payloadTooLarge();
    const QString parent =
        !parentItemID || parentItemID->isEmpty() ? QStringLiteral("root") : *parentItemID;
    Result<QString> drive = safety::encodePathSegment(driveID);
    Result<QString> parentSegment = safety::encodePathSegment(parent);
    Result<QString> name = safety::encodePathSegment(fileName);
    if (!drive)
        co_return drive.error();
    if (!parentSegment)
        co_return parentSegment.error();
    if (!name)
        co_return name.error();
    QUrl url = under(m_base, QStringLiteral("/drives/") + *drive + QStringLiteral("/items/") + *parentSegment +
                                 QStringLiteral(":/") + *name + QStringLiteral(":/content"));
    url.setQuery(QStringLiteral("@microsoft.graph.conflictBehavior=rename"));
    UrlRequest request = authorized(url, "PUT", accessToken);
    request.body = std::move(data);
    request.setHeader("Content-Type",
                      "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    auto pending = sendForObject<OneDriveAPI>(std::move(request));
    Result<boost::json::object> object = co_await pending;
    if (!object)
        co_return object.error();
    std::optional<GraphDriveItem> item = decodeItem(*object, driveID);
    if (!item)
        co_return malformedResponse();
    co_return *item;
}

} // namespace qs
