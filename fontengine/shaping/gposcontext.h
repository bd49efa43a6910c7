// GPOS lookup type 7, context positioning.
#pragma once

#include "fontengine/shaping/context.h"

namespace fontengine {

// Fits the shared context code to the positioning table. Both classes inherit constructors and
// behaviour unchanged, and GetSubTableClass is what ties the lookup to its subtable type.
class TGPOSContextLookupSub : public TAbstractContextLookupSub {
public:
    FOUNDATION_CLASS(TGPOSContextLookupSub, EContextLookupException);
    using TAbstractContextLookupSub::TAbstractContextLookupSub;
};

class TGPOSContextLookup : public TAbstractContextLookup {
public:
    FOUNDATION_CLASS(TGPOSContextLookup, EContextLookupException);
    using TAbstractContextLookup::TAbstractContextLookup;
    TLookupTypeCode GetLookupType() const override { return 5; }
    // Must name the subtable class declared above, not its abstract base.
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSContextLookupSub>();
    }
};

} // namespace fontengine
