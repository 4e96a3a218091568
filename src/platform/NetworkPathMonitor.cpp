#include "NetworkPathMonitor.h"

#include <QNetworkInformation>

namespace qs {

namespace {

QNetworkInformation *loadedBackend()
{
    if (auto *info = QNetworkInformation::instance())
        return info;
    if (QNetworkInformation::loadDefaultBackend() || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    return nullptr;
}

NetworkPathMonitor::PathStatus statusFor(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online: return NetworkPathMonitor::PathStatus::Satisfied;
    // A local or site network without a way out is no use to our clients.
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site: return NetworkPathMonitor::PathStatus::Unsatisfied;
    case QNetworkInformation::Reachability::Unknown: break;
    }
    return NetworkPathMonitor::PathStatus::Unknown;
}

} // namespace

NetworkPathMonitor::NetworkPathMonitor(QObject *parent) : QObject(parent)
{
    QNetworkInformation *info = loadedBackend();
    if (!info) {
        qWarning("⚠️ NetworkPathMonitor: no network information backend; path status is unknown");
        return;
    }
    m_backendName = info->backendName();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkPathMonitor::update);
    m_status = statusFor(info->reachability());
}

void NetworkPathMonitor::update()
{
    const auto *info = QNetworkInformation::instance();
    const PathStatus next = info ? statusFor(info->reachability()) : PathStatus::Unknown;
    if (next == m_status)
        return;
    m_status = next;
    emit statusChanged(m_status);
}

} // namespace qs
