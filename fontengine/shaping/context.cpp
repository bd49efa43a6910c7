/*
 * Reads the three plain context layouts into the rule objects that chained context also uses,
 * filling only the input sequence, and saves them by lending the rules to a temporary chained
 * subtable. ReadContextFormat2 and ReadContextFormat3 work from the subtable start s, while
 * ReadRule and ReadClassRule read one rule at an absolute position. Both counts precede the
 * arrays, so the place of the lookup records follows from the glyph count.
 */
#include "fontengine/shaping/context.h"
#include "fontengine/shaping/chainedcontext.h"

#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/lookupregistry.h"

namespace fontengine {

void TAbstractContextLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                                 TTableOptimizer* aOptimizer) {
    // A lookup read from a font stays a context lookup until it is copied, and the writer gives it
    // the chained type: its rules are written by the chained writer, which has the same rule model.
    // Writing nothing here would leave the lookup pointing at the bytes of the next subtable.
    TAbstractChainedContextLookupSub chained(FeatureSet(), Parent());
    // Declared after chained and so destroyed before it: the rules come back while both lists
    // exist, even if saving throws. Their order may have changed, since the chained writer sorts
    // them for formats 1 and 2.
    struct TGiveBack {
        TContextRuleList& Own;
        TContextRuleList& Lent;
        ~TGiveBack() { Own.TakeOver(Lent); }
    } giveBack{Rules(), chained.Rules()};
    chained.Rules().TakeOver(Rules());
    chained.SaveToFontStream(aStream, aOptimizer);
}

bool TAbstractContextLookupSub::ReadRule(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph,
                                         TContextRule& aRule) {
    aContext.Require(aAt, 2, 2);
    const int glyphCount = aContext.Reader().U16At(aAt);
    const int recordCount = aContext.Reader().U16At(aAt + 2);
    // The first glyph is counted but not stored. With a glyphCount of 3, two ids follow at aAt + 4
    // and the records start at aAt + 8.
    const int more = std::max(glyphCount - 1, 0);
    const auto ids = ReadArray(aContext, aAt + 4, more);
    auto& classes = FeatureSet()->GlyphClasses();
    // Makes a new single-glyph class for each position, even when a glyph repeats within the rule.
    auto addInput = [&](int aGlyphId) {
        auto owned = std::make_unique<TGlyphClass>(FeatureSet(), gcsSingle);
        owned->AddGlyphByID(aGlyphId);
        auto* cls = owned.release();
        classes.ForceByClass(cls);
        aRule.Input().Add(cls);
    };
    addInput(aFirstGlyph);
    for (uint16_t id : ids)
        addInput(id);
    ReadLookupRecords(aContext, aAt + 4 + 2 * int64_t(more), recordCount, aRule);
    return true;
}

void TAbstractContextLookupSub::ReadContextFormat2(TLayoutReadContext& aContext, int64_t s) {
    aContext.Require(s, 4, 2);
    const uint16_t classDefOffset = aContext.Reader().U16At(s + 4);
    const auto offsets = ReadArray(aContext, s + 8, aContext.Reader().U16At(s + 6));
    // The rules consist of class numbers, which mean nothing without a ClassDef, so a null offset
    // fails the subtable here.
    if (classDefOffset == 0) Raise("ClassDef table offset is 0 ?");
    TOTClassDef classDef;
    LoadClassDef(aContext, s + classDefOffset, classDef);
    TChainedContextFormat2Helper helper;
    ClassDefToClassList(classDef, helper.Input());
    for (size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] != 0) ReadClassRuleSet(aContext, s + offsets[i], int(i), helper);
}

void TAbstractContextLookupSub::ReadClassRule(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                                              TChainedContextFormat2Helper& aHelper, TContextRule& aRule) {
    aContext.Require(aAt, 2, 2);
    const int glyphCount = aContext.Reader().U16At(aAt);
    const int recordCount = aContext.Reader().U16At(aAt + 2);
    const int more = std::max(glyphCount - 1, 0);
    const auto numbers = ReadArray(aContext, aAt + 4, more);
    // A class number the ClassDef does not define fails the subtable (list index error).
    aRule.Input().Add(aHelper.Input().Get(aClass));
    for (uint16_t number : numbers)
        aRule.Input().Add(aHelper.Input().Get(number));
    ReadLookupRecords(aContext, aAt + 4 + 2 * int64_t(more), recordCount, aRule);
}

void TAbstractContextLookupSub::ReadContextFormat3(TLayoutReadContext& aContext, int64_t s) {
    aContext.Require(s, 3, 2);
    const int glyphCount = aContext.Reader().U16At(s + 2);
    const int recordCount = aContext.Reader().U16At(s + 4);
    const auto offsets = ReadArray(aContext, s + 6, glyphCount);
    // The rule joins Rules() before its coverages are read, so the list already holds it if a
    // later read throws.
    auto* rule = new TContextRule(FeatureSet());
    Rules().Add(rule);
    for (uint16_t offset : offsets) {
        TOpenTypeCoverageTable coverage(FeatureSet());
        LoadCoverage(aContext, s + offset, coverage);
        rule->Input().Add(ForceContextClass(coverage));
    }
    // The records follow the coverage offsets: for 3 glyphs they start at s + 12.
    ReadLookupRecords(aContext, s + 6 + 2 * int64_t(glyphCount), recordCount, *rule);
}

} // namespace fontengine
