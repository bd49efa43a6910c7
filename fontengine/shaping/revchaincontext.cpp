/*
 * Matches, reads, writes and edits reverse chaining rules. The glyph replacement itself is left to
 * single substitution lookups, reached through a set of function pointers that another unit fills
 * in. Reading turns a font subtable into context classes plus one temporary single substitution
 * lookup; writing turns the records back into sorted glyph pairs. Preparing for export drops the
 * records, so matching has to be done before it.
 */
#include "fontengine/shaping/revchaincontext.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/shaping/glyphrun.h"
#include "foundation/strings.h"

namespace fontengine {

using foundation::SafeFormat;

namespace {

// A function-local static is built on first use, so the pointers can be set from another unit's
// static initialiser whatever the order. They are null until then.
TRevChainSingleSubstitution& Support() {
    static TRevChainSingleSubstitution support;
    return support;
}

constexpr TLookupTypeCode cSingleSubstitution = 11;

bool IsSingle(const TAbstractFeatureSetLookup* aLookup) {
    return aLookup && aLookup->GetLookupType() == cSingleSubstitution;
}

bool ClassHolds(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    return std::find(aClass->Glyphs().begin(), aClass->Glyphs().end(), aGlyph) != aClass->Glyphs().end();
}

} // namespace

void SetRevChainSingleSubstitution(const TRevChainSingleSubstitution& aSupport) {
    Support() = aSupport;
}

const TRevChainSingleSubstitution& RevChainSingleSubstitution() {
    return Support();
}

TGSUBRevChainingContextLookupSub::TGSUBRevChainingContextLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                                   TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent), fRule(aFeatureSet) {}

bool TGSUBRevChainingContextLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex,
                                                  int aAlternateIndex) {
    TScriptSegment& s = *aScriptSegment;
    TOTLFDebugData* trace = s.DebugData();
    if (trace) trace->StoreBeginContextRuleRev();
    // The destructor closes the trace entry at whichever return is taken below.
    struct TEnd {
        TOTLFDebugData* t;
        ~TEnd() {
            if (t) t->StoreEndContextRule();
        }
    } end{trace};

    const TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup ? lookup->Flags() : 0;
    const TGlyphClass* attach = lookup ? lookup->AttachClass() : nullptr;
    const TGlyphClass* filter = lookup ? lookup->FilterClass() : nullptr;
    const int b = fRule.BackTrack().Count(), a = fRule.LookAhead().Count();
    auto& records = fRule.SubstTables();
    if (s.AtBreakPoint() || !s.ValidIndex(aIndex) || s.IgnoreGlyph(aIndex, flags, attach, filter))
        return false;
    // A cheap bound before the glyph walk, counted without regard to skipped glyphs. With one
    // backtrack glyph, two lookahead glyphs and a segment of 5, aIndex 1 and 2 pass; at 3, 3 + 2 +
    // 1 is over 5.
    if (aIndex < b || s.Count() < aIndex + a + 1 || records.Count() == 0) return false;

    const TGlyphContainer* glyph = s[aIndex]->Glyph();
    // Set when some record's lookup takes the glyph as input, and taken back by a context
    // mismatch. A mismatch does not end the walk, whereas running out of glyphs returns at once.
    bool covered = false;
    for (auto* record : records) {
        if (!record->Table) continue;
        if (!IsSingle(record->Table)) {
            if (trace)
                trace->StoreError(SafeFormat(
                    "Invalid substitution table %s as only single substitution tables are supported here",
                    {record->Table->Name}));
            continue;
        }
        if (Support().IncludesGlyph && Support().IncludesGlyph(*record->Table, glyph)) covered = true;
    }
    std::vector<int> backTrack, lookAhead;
    int p = aIndex;
    for (int k = 0; k < b; ++k) {
        // Each step starts from the last position found, so glyphs ignored by the lookup flags are
        // stepped over and BackTrack()[0] is the class nearest to aIndex.
        p = s.GetPrevCompGlyph(p, flags, attach, filter);
        if (p < 0) return false;
        if (!ClassHolds(fRule.BackTrack()[k], s[p]->Glyph())) covered = false;
        backTrack.push_back(p);
    }
    p = aIndex;
    for (int k = 0; k < a; ++k) {
        p = s.GetNextCompGlyph(p, flags, attach, filter);
        if (p < 0) return false;
        if (!ClassHolds(fRule.LookAhead()[k], s[p]->Glyph())) covered = false;
        lookAhead.push_back(p);
    }
    if (!covered) return false;

    s.ResetSequence();
    s.InSequence(aIndex);
    // Depth goes up before the test and comes down in TDepth, also when a record throws. At the
    // limit the records are not run, but the rule still reports a match.
    ++s.Depth;
    struct TDepth {
        TScriptSegment& s;
        ~TDepth() { --s.Depth; }
    } depth{s};
    if (s.Depth < cMaxContextDepth) {
        if (trace)
            trace->StoreRuleMatch(SafeFormat(
                "Match index %d :%s", {aIndex, TContextRule::MatchText(s, backTrack, {aIndex}, lookAhead)}));
        for (int i = 0; i < records.Count(); ++i) {
            // The rule has a single input glyph, so its sequence position is 0. The first record
            // that applies ends the loop, which makes later records fallbacks.
            records[i]->Sequence = 0;
            if (records[i]->ApplyToRun(aScriptSegment, aIndex, 1, aAlternateIndex)) break;
        }
    }
    return true;
}

// The subtable is a format word, a coverage offset, then three counted arrays: backtrack offsets,
// lookahead offsets and substitute glyph ids. Offsets count from s. With one backtrack and two
// lookahead entries, p goes from s + 4 to s + 8 to s + 14, where the substitute count is read.
void TGSUBRevChainingContextLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t s) {
    aContext.Require(s, 3, 2);
    if (aContext.Reader().U16At(s) != 1) Raise("Unsupported ReverseChainSingleSubstFormat");
    auto& classes = FeatureSet()->GlyphClasses();
    auto readArray = [&](int64_t aAt) {
        aContext.Require(aAt, 1, 2);
        const int64_t count = aContext.Reader().U16At(aAt);
        aContext.Require(aAt + 2, count, 2);
        std::vector<uint16_t> values(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            values[size_t(i)] = aContext.Reader().U16At(aAt + 2 + 2 * i);
        return values;
    };
    auto loadCoverage = [&](int64_t aAt, TOpenTypeCoverageTable& aCoverage) {
        aContext.Require(aAt, 1, 4);
        aContext.Stream().SetPosition(aAt);
        aCoverage.LoadFromStream(aContext.Stream());
    };
    TOpenTypeCoverageTable coverage(FeatureSet());
    loadCoverage(s + aContext.Reader().U16At(s + 2), coverage);
    int64_t p = s + 4;
    for (auto* list : {&fRule.BackTrack(), &fRule.LookAhead()}) {
        const auto offsets = readArray(p);
        p += 2 + 2 * int64_t(offsets.size());
        for (uint16_t offset : offsets) {
            TOpenTypeCoverageTable context(FeatureSet());
            loadCoverage(s + offset, context);
            TGlyphClass* cls;
            // A one-glyph coverage uses the class kept for that glyph id. Other sizes, empty
            // included, become a new font class, which gets a generated name when ForceByClass
            // returns true.
            if (context.size() == 1) {
                cls = classes.ForceByGlyphId(context[0]);
            } else {
                auto owned = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
                owned->BuildFromCoverageTable(context);
                cls = owned.release();
                if (classes.ForceByClass(cls)) classes.CreateUniqueContextClassName(cls);
            }
            list->Add(cls);
        }
    }
    const auto substitutes = readArray(p);
    aContext.Stream().SetPosition(p + 2 + 2 * int64_t(substitutes.size()));
    // Coverage entry i is replaced by substitute i, so unequal counts leave no valid pairing.
    if (coverage.size() != substitutes.size())
        RaiseFmt("ReverseChainingContext: Coverage(%d) and substition(%d) counts do not match!",
                 {int(coverage.size()), int(substitutes.size())});
    // Tested before the temporary lookup is made, so a failure here does not leave an empty one in
    // the feature set.
    if (!Support().AddItem) Raise("Single substitution lookups are not available");
    TAbstractFeatureSetLookup* single =
        FeatureSet()->AddTempRevLookup(TOpenTypeFeatureSet::LookupClassByTypeCode(cSingleSubstitution));
    fRule.SubstTables().Add(single, -1);
    for (size_t i = 0; i < coverage.size(); ++i)
        Support().AddItem(*single, classes.ForceByGlyphId(coverage[i]),
                          classes.ForceByGlyphId(substitutes[i]));
}

void TGSUBRevChainingContextLookupSub::FlattenRecords(std::vector<std::pair<int, int>>& aList) const {
    aList.clear();
    for (auto* record : fRule.SubstTables()) {
        if (!Assert(IsSingle(record->Table), "Substitution table is not TGSUBSingleLookup!")) continue;
        if (Support().GetFlatList) Support().GetFlatList(*record->Table, aList);
    }
    // Coverage and substitutes are written as parallel arrays in input glyph order. Ties keep
    // record order: (5,9), (3,7), (5,8) becomes (3,7), (5,9), (5,8).
    std::stable_sort(aList.begin(), aList.end(), [](auto& x, auto& y) { return x.first < y.first; });
}

// The pairs must be taken before the records are cleared. The flag also makes GetEmpty return
// false, so a prepared subtable without records is not taken for an empty one.
void TGSUBRevChainingContextLookupSub::PrepareForExport() {
    // A second preparation would flatten the records already dropped, and lose the pairs.
    if (fPreparedForExport) return;
    fPreparedForExport = true;
    FlattenRecords(fList);
    fRule.SubstTables().Clear();
}

void TGSUBRevChainingContextLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                                        TTableOptimizer* aOptimizer) {
    auto count = [&](size_t aCount) {
        // 65535 is the largest count the field holds; a larger one would be cut short and the data
        // after it misread.
        if (aCount > 0xFFFF) RaiseFontException("Reverse chaining subtable count does not fit in 16 bits");
        WriteUInt16BE(aStream, uint32_t(aCount));
    };
    // A subtable not prepared (a font read and written again) writes its records' pairs and
    // keeps the records.
    std::vector<std::pair<int, int>> flattened;
    if (!fPreparedForExport) FlattenRecords(flattened);
    const auto& pairs = fPreparedForExport ? fList : flattened;
    TSubTableOptimizer optimizer(aStream, aOptimizer, FeatureSet());
    WriteUInt16BE(aStream, 1);
    TOpenTypeCoverageTable coverage;
    for (auto& pair : pairs)
        coverage.push_back(GlyphID(pair.first));
    optimizer->OptStoreInstantCoverage(aStream, coverage);
    for (auto* list : {&fRule.BackTrack(), &fRule.LookAhead()}) {
        count(size_t(list->Count()));
        for (auto* cls : *list) {
            TOpenTypeCoverageTable context;
            cls->BuildCoverageTable(context);
            optimizer->OptStoreInstantCoverage(aStream, context);
        }
    }
    count(pairs.size());
    for (auto& pair : pairs)
        WriteUInt16BE(aStream, uint32_t(pair.second));
    optimizer.Finish();
}

void TGSUBRevChainingContextLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    Clear();
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamInk13(aStream);
    // The marker is the 1 that SaveToProjectStreamInk14 writes before the rule. With another value
    // nothing more is read and the rule stays empty, as Clear left it.
    if (aStream.ReadValue<int32_t>() == 1) fRule.LoadFromProjectStreamInk13(aStream);
}

void TGSUBRevChainingContextLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamInk14(aStream);
    aStream.WriteValue<int32_t>(1);
    fRule.SaveToProjectStreamInk14(aStream);
}

void TGSUBRevChainingContextLookupSub::Clear() {
    TAbstractFeatureSetLookupSub::Clear();
    fRule.Clear();
}

void TGSUBRevChainingContextLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignInk14(aSource);
    // The cast is unchecked, so the source has to be of this same subtable class.
    fRule.AssignInk14(static_cast<const TGSUBRevChainingContextLookupSub&>(aSource).fRule);
}

void TGSUBRevChainingContextLookupSub::RemoveClass(TGlyphClass* aClass) {
    // The whole rule goes, since with one context class missing it would match in places where it
    // did not before.
    if (fRule.LookAhead().Contains(aClass) || fRule.BackTrack().Contains(aClass)) fRule.Clear();
}

void TGSUBRevChainingContextLookup::RemoveLookupUses(TAbstractFeatureSetLookup* aLookup) {
    auto& subs = SubTables();
    // Runs backwards because Delete shifts later subtables down, which would make a forward loop
    // step over one. The whole subtable goes even if just one of its records names aLookup.
    for (int i = subs.Count() - 1; i >= 0; --i)
        if (auto* sub = dynamic_cast<TGSUBRevChainingContextLookupSub*>(subs[i]))
            if (sub->Rule().SubstTables().RefersTo(aLookup)) subs.Delete(i);
}

void TGSUBRevChainingContextLookup::SaveToInternalStream() {
    for (auto* sub : SubTables())
        if (auto* rev = dynamic_cast<TGSUBRevChainingContextLookupSub*>(sub)) rev->PrepareForExport();
}

} // namespace fontengine
