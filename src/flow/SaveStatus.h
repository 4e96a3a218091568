#pragma once

namespace qs {

// What the toolbar shows of the open flow's durability.
enum class SaveStatus {
    Saved,   // nothing waits: no unsynced change of this flow in the local cache
    Saving,  // a save is scheduled or running, or shared writes await acknowledgement
    Unsaved, // changes the server does not have (failed save, pending in the cache, queued offline)
    Nearby,  // showing a nearby host's flow as guest; nothing is saved to the user's flows
};

} // namespace qs
