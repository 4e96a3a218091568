#pragma once

namespace qs {

// The composition root: installs the application's per-account stores
// (AccountDataHooks) and the flow area's side of the flow service
// (FlowServiceHooks) into core. Start-up calls it before anything else;
// tests that exercise the whole account order call it too, so they test the
// stores and the order the application really uses.
void installApplicationHooks();

} // namespace qs
