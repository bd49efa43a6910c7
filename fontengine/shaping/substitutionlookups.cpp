/*
 * Registers the classes for GSUB lookup types 1 to 4 and installs three callbacks through which
 * reverse chaining subtables add, test and list the substitutions they keep in a single
 * substitution lookup. The callbacks capture nothing and work on the lookup passed to them.
 */
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/gsubligature.h"
#include "fontengine/shaping/gsubmultiple.h"
#include "fontengine/shaping/gsubsingle.h"
#include "fontengine/shaping/revchaincontext.h"

namespace fontengine {

namespace {

// Reverse chaining subtables keep their substitutions as single substitution lookups.
TRevChainSingleSubstitution SingleSubstitutionForReverseChaining() {
    TRevChainSingleSubstitution support;
    support.AddItem = [](TAbstractFeatureSetLookup& aLookup, TGlyphClass* aInput, TGlyphClass* aOutput) {
        // Only an empty lookup gets a subtable here; later calls add their items to the same first
        // one.
        if (aLookup.SubTables().Count() == 0) aLookup.AddSubTable();
        // The cast is unchecked, as in the other two callbacks, so the subtables of aLookup must
        // be TGSUBSingleLookupSub objects.
        auto* sub = static_cast<TGSUBSingleLookupSub*>(aLookup.SubTables()[0]);
        auto* item = new TGSUBSimpleItem(aLookup.FeatureSet());
        item->Input().Add(aInput);
        item->Output().Add(aOutput);
        sub->Items().Add(item);
    };
    support.IncludesGlyph = [](const TAbstractFeatureSetLookup& aLookup, const TGlyphContainer* aGlyph) {
        for (auto* sub : aLookup.SubTables())
            if (static_cast<const TGSUBSingleLookupSub*>(sub)->IncludesGlyph(aGlyph)) return true;
        return false;
    };
    // Pairs are appended subtable by subtable and aPairs is not cleared, so entries the caller
    // already holds stay in front.
    support.GetFlatList = [](const TAbstractFeatureSetLookup& aLookup, std::vector<std::pair<int, int>>& aPairs) {
        for (auto* sub : aLookup.SubTables()) {
            TFlatItemList list;
            static_cast<const TGSUBSingleLookupSub*>(sub)->GetFlatList(list);
            for (const auto& pair : list)
                aPairs.emplace_back(pair->Left->GlyphIndex(), pair->Right->GlyphIndex());
        }
    };
    return support;
}

} // namespace

void RegisterSubstitutionLookupClasses() {
    TLookupRegistry::Register(ltGSUB, 1, LookupClassOf<TGSUBSingleLookup>(), 11);
    TLookupRegistry::Register(ltGSUB, 2, LookupClassOf<TGSUBMultipleLookup>(), 12);
    TLookupRegistry::Register(ltGSUB, 3, LookupClassOf<TGSUBAlternateLookup>(), 13);
    TLookupRegistry::Register(ltGSUB, 4, LookupClassOf<TGSUBLigatureLookup>(), 14);
    SetRevChainSingleSubstitution(SingleSubstitutionForReverseChaining());
}

} // namespace fontengine
