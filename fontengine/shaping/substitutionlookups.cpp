#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/gsubligature.h"
#include "fontengine/shaping/gsubmultiple.h"
#include "fontengine/shaping/gsubsingle.h"

namespace fontengine {

void RegisterSubstitutionLookupClasses() {
    TLookupRegistry::Register(ltGSUB, 1, LookupClassOf<TGSUBSingleLookup>(), 11);
    TLookupRegistry::Register(ltGSUB, 2, LookupClassOf<TGSUBMultipleLookup>(), 12);
    TLookupRegistry::Register(ltGSUB, 3, LookupClassOf<TGSUBAlternateLookup>(), 13);
    TLookupRegistry::Register(ltGSUB, 4, LookupClassOf<TGSUBLigatureLookup>(), 14);
}

} // namespace fontengine
