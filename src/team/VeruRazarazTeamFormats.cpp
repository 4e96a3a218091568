#include "core/VeruRazaraz.h"

#include "formats/CustomFlowTemplate.h"
#include "platform/Json.h"
#include "team/TeamFlowFormat.h"

namespace qs {

namespace {

// Team permission and quota refusals arrive as slugs inside the error text.
QString publishFailureMessage(const Error &error)
{
    const QString lowered = error.description.toLower();
    if (lowered.contains(QLatin1String("not_allowed")) || lowered.contains(QLatin1String("not allowed")))
        return QStringLiteral("Ask your coach for the Prep duty to publish team formats.");
    if (lowered.contains(QLatin1String("format_limit")))
        return QStringLiteral("This team already has 64 shared formats. Delete one first.");
    return error.description;
}

} // namespace

boost::json::object VeruRazaraz::teamFormatBody(const CustomFlowTemplate &templ)
{
    boost::json::object body;
    body["name"] = json::toJson(templ.name);
    boost::json::array columns;
    boost::json::array durations;
    for (qsizetype i = 0; i < templ.columns.size(); ++i) {
        columns.emplace_back(json::toJson(templ.columns.at(i)));
        const bool has = templ.durations && i < templ.durations->size();
        durations.emplace_back(has ? templ.durations->at(i) : qint64(240));
    }
    body["columns"] = std::move(columns);
    body["durations"] = std::move(durations);
    body["rows"] = CustomFlowTemplate::clampedRows(templ.rows.value_or(17));
    body["prep_seconds"] = CustomFlowTemplate::clampedPrep(templ.prepSeconds.value_or(180));
    return body;
}

void VeruRazaraz::writeTeamFormat(const QString &path, const CustomFlowTemplate &templ,
                                  TeamFormatCompletion completion)
{
    Result<UrlRequest> request = createURLRequest(path, "POST", teamFormatBody(templ));
    if (!request) {
        completion(std::nullopt, request.error().description);
        return;
    }
    performRequest(request.value(), [completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(std::nullopt, publishFailureMessage(result.error()));
            return;
        }
        const QString unexpected = QStringLiteral("The server returned an unexpected format.");
        Result<boost::json::object> reply = json::parseObject(result->data);
        const boost::json::value *format = reply ? reply->if_contains("format") : nullptr;
        if (!format) {
            completion(std::nullopt, unexpected);
            return;
        }
        Result<TeamFlowFormat> decoded = TeamFlowFormat::fromJson(*format);
        if (!decoded) {
            completion(std::nullopt, unexpected);
            return;
        }
        completion(std::move(decoded.value()), std::nullopt);
    });
}

void VeruRazaraz::listTeamFormats(TeamFormatListCompletion completion)
{
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/team/formats"), "GET");
    if (!request) {
        completion(std::nullopt, request.error().description);
        return;
    }
    performRequest(request.value(), [completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(std::nullopt, result.error().description);
            return;
        }
        Result<boost::json::object> reply = json::parseObject(result->data);
        const boost::json::value *formats = reply ? reply->if_contains("formats") : nullptr;
        Result<QList<TeamFlowFormat>> decoded =
            formats ? decodeTeamFlowFormats(*formats) : Result<QList<TeamFlowFormat>>(Error(QString(), 0));
        if (!decoded) {
            completion(std::nullopt, QStringLiteral("Couldn't read the team's formats."));
            return;
        }
        completion(std::move(decoded.value()), std::nullopt);
    });
}

} // namespace qs
