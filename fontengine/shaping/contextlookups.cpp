#include "fontengine/shaping/contextlookups.h"

#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/gposchainedcontext.h"
#include "fontengine/shaping/gposcontext.h"
#include "fontengine/shaping/gsubchainedcontext.h"
#include "fontengine/shaping/gsubcontext.h"
#include "fontengine/shaping/revchaincontext.h"

namespace fontengine {

void RegisterContextLookupClasses() {
    // Plain and chained context share one type code per table; the code recreates the chained
    // class, so a plain context lookup becomes chained at its first copy.
    TLookupRegistry::Register(ltGSUB, 5, LookupClassOf<TGSUBContextLookup>());
    TLookupRegistry::Register(ltGSUB, 6, LookupClassOf<TGSUBChainedContextLookup>(), 15);
    TLookupRegistry::Register(ltGSUB, 8, LookupClassOf<TGSUBRevChainingContextLookup>(), 17);
    TLookupRegistry::Register(ltGPOS, 7, LookupClassOf<TGPOSContextLookup>());
    TLookupRegistry::Register(ltGPOS, 8, LookupClassOf<TGPOSChainedContextLookup>(), 5);
}

} // namespace fontengine
