// GPOS lookup type 5, mark-to-ligature: a mark attaches to the anchor of the ligature component it
// follows. Everything but the LigatureArray is shared with mark-to-base.
#pragma once

#include "fontengine/shaping/marktobase.h"

namespace fontengine {

class TGPOSMarkToLigatureLookupSub : public TGPOSMarkToXXXLookupSub {
public:
    FOUNDATION_CLASS(TGPOSMarkToLigatureLookupSub);
    using TGPOSMarkToXXXLookupSub::TGPOSMarkToXXXLookupSub;

    int GetBaseArraySize(const TGlyphClass* aClass, int aCount) const override;
    void ReadBaseArray(TLayoutReadContext& aContext, int64_t aAt, const TOpenTypeCoverageTable& aCoverage,
                       const TAnchorClassReferenceList& aAnchorClasses) override;

private:
    void ReadLigatureAttach(TLayoutReadContext& aContext, int64_t aAt, TGlyphContainer* aGlyph,
                            const TAnchorClassReferenceList& aAnchorClasses);
};

class TGPOSMarkToLigatureLookup : public TGPOSMarkToXXXLookup {
public:
    FOUNDATION_CLASS(TGPOSMarkToLigatureLookup);
    explicit TGPOSMarkToLigatureLookup(TOpenTypeFeatureSet* aFeatureSet) : TGPOSMarkToXXXLookup(aFeatureSet) {
        SetMarkType(mtMarkToLigature);
    }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSMarkToLigatureLookupSub>();
    }
};

} // namespace fontengine
