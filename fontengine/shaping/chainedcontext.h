// Chained context lookups (GSUB type 6, GPOS type 8): the three subtable formats read into the
// rule model, and the one writer of every contextual lookup, which picks format 1, 2 or 3 from
// what the rules hold and splits a subtable whose classes cannot share a ClassDef.
#pragma once

#include "fontengine/shaping/basecontext.h"

#include <map>

namespace fontengine {

// The classes of the coverages of one format-3 subtable by table position, so that a coverage
// named several times is read once.
using TGlyphClassReaderOptimizer = std::map<int64_t, TGlyphClass*>;

class TAbstractChainedContextLookupSub : public TAbstractContextBaseLookupSub {
public:
    FOUNDATION_CLASS(TAbstractChainedContextLookupSub, EContextLookupException);
    using TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub;

    // 1, 2 or 3: the format SaveToFontStream writes.
    int WriteFormat() const;
    // Writes the subtable at the stream's position; the tables it points to go to aOptimizer, the
    // table writer's, or without one right behind the subtable.
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;
    // Before saving: moves the rules from the first one whose classes overlap an earlier class of
    // the same sequence into a new subtable right behind this one.
    void SplitSubTable() override { PrepareForSave(); }
    void PrepareForSave();

protected:
    void ReadContextFormat2(TLayoutReadContext& aContext, int64_t s) override;
    void ReadContextFormat3(TLayoutReadContext& aContext, int64_t s) override;
    bool ReadRule(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph, TContextRule& aRule) override;
    void ReadClassRule(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                       TChainedContextFormat2Helper& aHelper, TContextRule& aRule) override;

private:
    void WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer);
    void WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer);
    void WriteFormat3(TStream& aStream, TTableOptimizer& aOptimizer);
};

class TAbstractChainedContextLookup : public TAbstractContextBaseLookup {
public:
    FOUNDATION_CLASS(TAbstractChainedContextLookup, EContextLookupException);
    using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TAbstractChainedContextLookupSub>();
    }
};

} // namespace fontengine
