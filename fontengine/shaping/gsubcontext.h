// GSUB lookup type 5, context substitution.
#pragma once

#include "fontengine/shaping/context.h"

namespace fontengine {

// Fits the shared context code to the substitution table. The subtable inherits all its behaviour,
// and the lookup overrides just the type code and the subtable class it goes with.
class TGSUBContextLookupSub : public TAbstractContextLookupSub {
public:
    FOUNDATION_CLASS(TGSUBContextLookupSub, EContextLookupException);
    using TAbstractContextLookupSub::TAbstractContextLookupSub;
};

class TGSUBContextLookup : public TAbstractContextLookup {
public:
    FOUNDATION_CLASS(TGSUBContextLookup, EContextLookupException);
    using TAbstractContextLookup::TAbstractContextLookup;
    TLookupTypeCode GetLookupType() const override { return 15; }
    // Keeps lookup and subtable paired; a new subtable type has to be named here.
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBContextLookupSub>();
    }
};

} // namespace fontengine
