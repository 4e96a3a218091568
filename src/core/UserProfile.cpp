#include "core/UserProfile.h"

#include "platform/Json.h"

#include <string_view>

namespace qs {
namespace {

// A profile is a flat object; anything nested deeper is not one.
constexpr int kMaxDepth = 16;

// Absent and null give none; a value of another JSON type fails the decode.
class FieldReader {
public:
    explicit FieldReader(const boost::json::object &object) : m_object(object) {}

    void string(std::string_view key, std::optional<QString> &out)
    {
        const boost::json::value *value = present(key);
        if (!value)
            return;
        if (!value->is_string())
            return fail(key, "a string");
        out = json::toQString(value->get_string());
    }

    void boolean(std::string_view key, std::optional<bool> &out)
    {
        const boost::json::value *value = present(key);
        if (!value)
            return;
        if (!value->is_bool())
            return fail(key, "a boolean");
        out = value->get_bool();
    }

    const std::optional<QString> &failure() const { return m_failure; }

private:
    const boost::json::value *present(std::string_view key) const
    {
        if (m_failure)
            return nullptr;
        const boost::json::value *value = m_object.if_contains(key);
        return value && !value->is_null() ? value : nullptr;
    }

    void fail(std::string_view key, const char *expected)
    {
        m_failure = QStringLiteral("The value for \"%1\" is not %2.")
                        .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected));
    }

    const boost::json::object &m_object;
    std::optional<QString> m_failure;
};

} // namespace

Result<UserProfile> UserProfile::decode(QByteArrayView data)
{
    Result<boost::json::object> parsed = json::parseObject(data, kMaxDepth);
    if (!parsed)
        return parsed.error();

    UserProfile p;
    FieldReader r(parsed.value());
    r.string("displayName", p.displayName);
    r.string("photoUrl", p.photoUrl);
    r.string("email", p.email);
    r.string("accentID", p.accentID);
    r.string("startupTab", p.startupTab);
    r.boolean("emailVerified", p.emailVerified);
    r.string("teamId", p.teamId);
    r.string("teamName", p.teamName);
    r.boolean("isCoach", p.isCoach);
    r.boolean("tabroomEnabled", p.tabroomEnabled);
    r.boolean("opencaselistEnabled", p.opencaselistEnabled);
    r.boolean("aiEnabled", p.aiEnabled);
    r.boolean("researchEnabled", p.researchEnabled);
    r.boolean("aiSearchEnabled", p.aiSearchEnabled);
    if (r.failure())
        return Error(json::ErrorDomain, json::kCorruptDataCode, *r.failure());
    return p;
}

} // namespace qs
