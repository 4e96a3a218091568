#include "flow/SpeechCollabBannerState.h"

namespace qs {

std::optional<RemoteCursor> SpeechCollabBannerState::featured() const
{
    return m_editors.isEmpty() ? std::nullopt : std::optional<RemoteCursor>(m_editors.first());
}

QString SpeechCollabBannerState::featuredName(const QString &name)
{
    const QStringList pieces = name.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name : pieces.first();
}

QString SpeechCollabBannerState::bannerText() const
{
    if (m_editors.isEmpty())
        return QString();
    const QString name = featuredName(m_editors.first().name);
    if (m_editors.size() == 1)
        return name + QStringLiteral(" is editing this doc");
    // "other" stays singular for every count.
    return name + QStringLiteral(" and %1 other are editing this doc").arg(m_editors.size() - 1);
}

} // namespace qs
