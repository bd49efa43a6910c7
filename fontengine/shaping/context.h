// Context lookups (GSUB type 5, GPOS type 7): the three subtable formats read into the rule model.
// The layout model recreates them as chained context lookups from their shared type code when it
// copies them; one written before that is written in the chained form.
#pragma once

#include "fontengine/shaping/basecontext.h"

namespace fontengine {

class TAbstractContextLookupSub : public TAbstractContextBaseLookupSub {
public:
    FOUNDATION_CLASS(TAbstractContextLookupSub, EContextLookupException);
    using TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub;

    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;

protected:
    void ReadContextFormat2(TLayoutReadContext& aContext, int64_t s) override;
    void ReadContextFormat3(TLayoutReadContext& aContext, int64_t s) override;
    bool ReadRule(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph, TContextRule& aRule) override;
    void ReadClassRule(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                       TChainedContextFormat2Helper& aHelper, TContextRule& aRule) override;
};

class TAbstractContextLookup : public TAbstractContextBaseLookup {
public:
    FOUNDATION_CLASS(TAbstractContextLookup, EContextLookupException);
    using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
};

} // namespace fontengine
