#pragma once
// What outlives one play: the counters that tell a newer play or a newer
// torrent file from an older one still under way.

#include "platform/generation.h"

namespace xinglan {

struct PlaySession {
    // Counts plays: a play still waiting when a newer one starts stops there,
    // so the older link is never put into the newer play's page.
    Generation generation;
    // Counts torrent files opened: a file still being read when the user
    // opens another never reaches the link box.
    Generation torrentOpenGeneration;
};

}  // namespace xinglan
