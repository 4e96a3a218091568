#pragma once

// PendingFlowDeletion (a journaled deletion with its ticket) is defined with
// the cache that journals it; this header names it for code that only needs
// the record.
#include "core/LocalCacheManager.h"
