// Registers the contextual lookup kinds: GSUB context, chained context and reverse chaining
// substitution, GPOS context and chained context positioning.
#pragma once

namespace fontengine {

void RegisterContextLookupClasses();

} // namespace fontengine
