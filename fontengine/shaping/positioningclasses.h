// Registers the GPOS lookup classes of types 1 to 6 with the table readers and the feature set.
#pragma once

namespace fontengine {

void RegisterPositioningLookupClasses();

} // namespace fontengine
