#include "core/VeruRazaraz.h"

#include "platform/Json.h"

#include <QPointer>

namespace qs {

void VeruRazaraz::updateAppearancePreferences(const QString &accentID, const QString &startupTab,
                                              std::function<void(bool)> completion)
{
    boost::json::object body;
    body["accentID"] = json::toJson(accentID);
    body["startupTab"] = json::toJson(startupTab);
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/update_profile"), "POST", body);
    if (!request) {
        completion(false);
        return;
    }
    QPointer<VeruRazaraz> self(this);
    performRequest(request.value(), [self, completion](Result<BoundedHTTPResult> result) {
        // The next profile read must come from the backend, not a cached reply.
        if (result && self)
            self->clearAllCache();
        completion(result.ok());
    });
}

} // namespace qs
