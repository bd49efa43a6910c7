#include "fontengine/shaping/lookupclasses.h"

#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/shaping/positioningclasses.h"

namespace fontengine {

void RegisterShapingLookupClasses() {
    // Extension and unknown lookups, and stand-ins for the types registered below them.
    RegisterReaderLookupClasses();
    // Each lookup family adds its own registration here.
    RegisterPositioningLookupClasses();
}

} // namespace fontengine
