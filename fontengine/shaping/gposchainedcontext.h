// GPOS lookup type 8, chained context positioning.
#pragma once

#include "fontengine/shaping/chainedcontext.h"

namespace fontengine {

// Fits the shared chained-context code to the positioning table. The pair adds no data and no
// matching of its own; constructors are inherited, and the lookup names its subtable type through
// GetSubTableClass.
class TGPOSChainedContextLookupSub : public TAbstractChainedContextLookupSub {
public:
    FOUNDATION_CLASS(TGPOSChainedContextLookupSub, EContextLookupException);
    using TAbstractChainedContextLookupSub::TAbstractChainedContextLookupSub;
};

class TGPOSChainedContextLookup : public TAbstractChainedContextLookup {
public:
    FOUNDATION_CLASS(TGPOSChainedContextLookup, EContextLookupException);
    using TAbstractChainedContextLookup::TAbstractChainedContextLookup;
    TLookupTypeCode GetLookupType() const override { return 5; }
    // Hands out the class descriptor, not a subtable instance.
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSChainedContextLookupSub>();
    }
};

} // namespace fontengine
