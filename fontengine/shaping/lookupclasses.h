// The one call that makes every GSUB and GPOS lookup kind known to the table readers and to the
// feature set; made once before fonts load (nothing registers itself at static start-up).
#pragma once

namespace fontengine {

void RegisterShapingLookupClasses();

} // namespace fontengine
