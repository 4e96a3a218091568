#include "flow/FlowSocketClient.h"

#include <QUuid>

namespace qs {

QString FlowSocketClient::clientId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}

} // namespace qs
