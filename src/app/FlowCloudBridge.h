#pragma once

namespace qs {

// Installs the flow area's cloud services over the library's cloud accounts
// and clients.
void installFlowCloudBridge();

} // namespace qs
