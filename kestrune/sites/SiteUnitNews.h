// What a site that serves several people at once tells the desktop about one of its units beyond
// its bytes: the earlier output it replays on attach, who is on and who holds the input, a
// take-over, a line it refused. The site's thread makes it and posts it to the unit list window,
// which hands it to the unit's terminal and its list entry. No toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SiteUnitNews {
    enum class Kind {
        Replay,     // `bytes`: the unit's recent output, sent before its live bytes
        People,     // `others`, `holder`, `part`, `clients`: who is on now
        TakenOver,  // `by` took the input from this desktop
        Refused,    // a line of this desktop's was refused: `holder` has the input
        Dropped,    // `bytes`: why the site closed the unit for this desktop (it opens it again)
        Gone,       // the unit left the site or the link ended: nobody is known to be on
    };
    // This desktop's part on the unit, as the site last said it while the unit was open here.
    enum class Part { Unknown, WatchOnly, Watching, Holding };
    Kind kind = Kind::People;
    std::string unit;                 // the registry's name, "NAME @ SITE"
    std::string bytes;                // printable, but for a replay's
    std::vector<std::string> others;  // the others on the unit, as the site names them, "USER@SITE"
    std::string holder;               // empty when nobody holds the input
    Part part = Part::Unknown;
    std::uint32_t clients = 0;  // people on the unit, this desktop included
    std::string by;
};
