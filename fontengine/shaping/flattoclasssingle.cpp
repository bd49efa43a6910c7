/*
 * Groups a subtable's items into rows of equal value, then replaces each row that is long enough
 * by one new item over a glyph class. The first loop only reads the subtable and the second alters
 * it, so the item list is not changed while it is being walked. The rows in fArray hold bare item
 * pointers and are cleared before and after each conversion.
 */
#include "fontengine/shaping/flattoclasssingle.h"

#include "fontengine/shaping/single.h"

#include "foundation/performancemanager.h"

namespace fontengine {

TSingeAdjArrayRow::TSingeAdjArrayRow(TGPOSSingle* aSample) : fSample(aSample) {
    // Without a default master layer fValue stays as constructed; FindByValue compares the
    // sample's layers instead.
    if (const auto* layer = aSample->Layers().DefaultMaster()) fValue.Assign(layer->Value());
}

bool TSingeAdjArray::FindByValue(const TGPOSSingle& aItem, TSingeAdjArrayRow*& aRow) const {
    for (const auto& row : fRows)
        if (row->Sample()->Layers().Matches(aItem.Layers())) {
            aRow = row.get();
            return true;
        }
    aRow = nullptr;
    return false;
}

TSingeAdjArrayRow& TSingeAdjArray::Add(TGPOSSingle* aSample) {
    fRows.push_back(std::make_unique<TSingeAdjArrayRow>(aSample));
    return *fRows.back();
}

TAdvancedSingleToClassKernConverter::TAdvancedSingleToClassKernConverter(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractKernConverter(aFeatureSet), fArray(std::make_unique<TSingeAdjArray>()) {}

void TAdvancedSingleToClassKernConverter::ConvertSingleLookupSub(TGPOSSingleLookupSub& aLookupSub) {
    foundation::TPerformanceManager::StartTimer("KernConverter.ConvertSingleLookup");
    fLookup = &aLookupSub;
    fArray->Clear();
    for (TGPOSSingle* item : fLookup->Items()) {
        if (!item->GlyphClass() || item->GlyphClass()->Count() == 0) continue;
        TSingeAdjArrayRow* row = nullptr;
        if (!fArray->FindByValue(*item, row)) row = &fArray->Add(item);
        row->Entries().push_back({item});
    }
    for (const auto& row : *fArray) {
        // Items valued 10, 10, 10, 10 and 20 give rows of four and one: the first is merged, the
        // second left alone.
        if (int(row->Entries().size()) < cMinEqualItems) continue;
        TGlyphContainerList glyphs;
        for (const TSingleAdjArrayEntry& entry : row->Entries())
            glyphs.push_back(entry.Entry()->GlyphClass()->PrimaryGlyph());
        auto* merged = new TGPOSSingle(fFeatureSet);
        // The sample is itself one of the entries, so its layers are taken before the loop below
        // removes it.
        merged->Layers().Assign(row->Sample()->Layers());
        for (const TSingleAdjArrayEntry& entry : row->Entries())
            fLookup->Items().Remove(entry.Entry());
        merged->SetGlyphClass(ClassOfGlyphs(glyphs, "SingleClass"));
        fLookup->Items().Add(merged);
    }
    fArray->Clear();
    fLookup = nullptr;
    foundation::TPerformanceManager::PauseTimer("KernConverter.ConvertSingleLookup");
}

} // namespace fontengine
