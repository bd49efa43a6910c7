// GSUB lookup type 6, chained context substitution.
#pragma once

#include "fontengine/shaping/chainedcontext.h"

namespace fontengine {

// Fits the shared chained-context code to the substitution table. Neither class adds state or
// matching; they differ from their bases in class identity, the lookup type code and the subtable
// class that the lookup reports.
class TGSUBChainedContextLookupSub : public TAbstractChainedContextLookupSub {
public:
    FOUNDATION_CLASS(TGSUBChainedContextLookupSub, EContextLookupException);
    using TAbstractChainedContextLookupSub::TAbstractChainedContextLookupSub;
};

class TGSUBChainedContextLookup : public TAbstractChainedContextLookup {
public:
    FOUNDATION_CLASS(TGSUBChainedContextLookup, EContextLookupException);
    using TAbstractChainedContextLookup::TAbstractChainedContextLookup;
    TLookupTypeCode GetLookupType() const override { return 15; }
    // Yields a descriptor of the type, not an object of it.
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBChainedContextLookupSub>();
    }
};

} // namespace fontengine
