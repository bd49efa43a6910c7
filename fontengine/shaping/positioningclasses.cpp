#include "fontengine/shaping/positioningclasses.h"

#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/single.h"

namespace fontengine {

void RegisterPositioningLookupClasses() {
    TLookupRegistry::Register(ltGPOS, 1, LookupClassOf<TGPOSSingleLookup>(), 1);
    TLookupRegistry::Register(ltGPOS, 2, LookupClassOf<TGPOSPairLookup>(), 2);
}

} // namespace fontengine
