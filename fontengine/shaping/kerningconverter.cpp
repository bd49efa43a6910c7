/*
 * Carries kerning between a kern table and the pair adjustment lookups of a feature set. Towards
 * GPOS, each kern pair becomes a pair item with an x advance in the default master; the other way,
 * suitable pair subtables are multiplied out into glyph pairs in a cleared table.
 */
#include "fontengine/shaping/kerningconverter.h"

#include "fontengine/layout/model/featurearray.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/shaping/pair.h"

namespace fontengine {

namespace {

// A code point of 0 does not count as an encoding.
bool Encoded(const TGlyphContainer* aGlyph) {
    for (int32_t code : aGlyph->CodePoints())
        if (code > 0) return true;
    return false;
}

// Switches the class list into its fast glyph-id mode for as long as it lives.
class TFastGlyphIds {
public:
    explicit TFastGlyphIds(TGlyphClassList& aClasses) : fClasses(aClasses) { fClasses.BeginFastGlyphId(); }
    ~TFastGlyphIds() { fClasses.EndFastGlyphId(); }
    TFastGlyphIds(const TFastGlyphIds&) = delete;
    TFastGlyphIds& operator=(const TFastGlyphIds&) = delete;

private:
    TGlyphClassList& fClasses;
};

} // namespace

int TKerningConverter::GetLogTag() const {
    // The tag is registered once, on the first call, and shared by all converters.
    static const int tag = RegLogTag("KerningConverter");
    return tag;
}

void TKerningConverter::KernToGPOS(TOpenTypeFeatureSet& aFeatureSet, const TTableKern& aKernTable) {
    TAbstractFeatureSetLookup* lookup = aFeatureSet.AddLookup(LookupClassOf<TGPOSPairLookup>());
    lookup->Name = "KerningFromKernTable";
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    auto& classes = aFeatureSet.GlyphClasses();
    TFontMaster* master = aFeatureSet.FontContainer()->FontMasters().DefaultMaster();
    // Stays in force for the whole loop and ends when the function is left, also by an exception.
    TFastGlyphIds fast(classes);
    for (int i = 0; i < aKernTable.Count(); ++i) {
        const TKerningPairEx& kerning = aKernTable.Get(i);
        TGPOSPair* pair = sub->AddPair(classes.ForceByGlyphId(kerning.Left), classes.ForceByGlyphId(kerning.Right));
        pair->LayersFirst().AddMaster(master).Value().SetXAdvance(kerning.Value);
        // The second glyph gets a layer for the master, but no advance is set on it.
        pair->LayersSecond().AddMaster(master);
    }
}

void TKerningConverter::GPOSToKern(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable) {
    aKernTable.Clear();
    TOpenTypeFeatureArray features(&aFeatureSet);
    features.Update();
    // Narrowed after Update has filled the array: only GPOS type 2 remains, and a lookup used by
    // several features is then visited once.
    features.RemoveGSUB();
    features.RemoveAllGPOSLookupsExcept(2);
    features.RemoveDuplicateLookups();
    for (const TOpenTypeFeatureArrayEntry& entry : features.Entries())
        for (TAbstractFeatureSetLookupSub* item : entry.Lookup->SubTables()) {
            auto* sub = dynamic_cast<TGPOSPairLookupSub*>(item);
            // The formats must match exactly, so a subtable with any further value on either side
            // is skipped whole.
            if (!sub || sub->GetValueFormatsLeft() != ValueFormatBit(vfXAdvance) || sub->GetValueFormatsRight() != 0)
                continue;
            for (TGPOSPair* pair : sub->Items()) {
                const auto* value = pair->LayersFirst().DefaultMaster();
                // A pair without a value in the default master counts as 0 and is dropped with the
                // zero pairs.
                const int16_t kern = value ? value->Value().XAdvance() : 0;
                if (kern == 0 || !pair->ClassFirst() || !pair->ClassSecond()) continue;
                // Classes multiply out: 3 left and 4 right glyphs give up to 12 pairs, less those
                // with an unencoded side.
                for (TGlyphContainer* left : pair->ClassFirst()->Glyphs())
                    for (TGlyphContainer* right : pair->ClassSecond()->Glyphs())
                        if (Encoded(left) && Encoded(right))
                            aKernTable.AddKerningPairNew(uint32_t(left->GlyphIndex()), uint32_t(right->GlyphIndex()), kern);
            }
        }
    // Overlapping classes and subtables can yield the same glyph pair more than once, so this runs
    // after all have been added.
    aKernTable.RemoveDuplicates();
}

} // namespace fontengine
