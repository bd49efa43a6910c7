#include "fontengine/shaping/lookupclasses.h"

#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/shaping/contextlookups.h"
#include "fontengine/shaping/gsubsimple.h"
#include "fontengine/shaping/positioningclasses.h"

namespace fontengine {

void RegisterShapingLookupClasses() {
    // Extension and unknown lookups, and stand-ins for the types registered below them.
    RegisterReaderLookupClasses();
    RegisterSubstitutionLookupClasses();
    RegisterContextLookupClasses();
    RegisterPositioningLookupClasses();
}

} // namespace fontengine
