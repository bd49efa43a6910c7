/*
 * Binds GPOS lookup types 1 to 6 to the classes that implement them, with one registry call per
 * type. The fourth argument does not follow the type: types 3, 4, 5 and 6 pass 7, 3, 6 and 4.
 */
#include "fontengine/shaping/positioningclasses.h"

#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/marktoligature.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/single.h"

namespace fontengine {

void RegisterPositioningLookupClasses() {
    TLookupRegistry::Register(ltGPOS, 1, LookupClassOf<TGPOSSingleLookup>(), 1);
    TLookupRegistry::Register(ltGPOS, 2, LookupClassOf<TGPOSPairLookup>(), 2);
    TLookupRegistry::Register(ltGPOS, 3, LookupClassOf<TGPOSCursiveLookup>(), 7);
    TLookupRegistry::Register(ltGPOS, 4, LookupClassOf<TGPOSMarkToXXXLookup>(), 3);
    TLookupRegistry::Register(ltGPOS, 5, LookupClassOf<TGPOSMarkToLigatureLookup>(), 6);
    TLookupRegistry::Register(ltGPOS, 6, LookupClassOf<TGPOSMarkToMarkLookup>(), 4);
}

} // namespace fontengine
