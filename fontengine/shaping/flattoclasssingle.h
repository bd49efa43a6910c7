// Single adjustments to classes: within one single adjustment subtable, the items that carry the
// same value are merged into one item of a glyph class when there are at least four of them.
#pragma once

#include "fontengine/shaping/flattoclass.h"

#include <memory>
#include <vector>

namespace fontengine {

class TGPOSSingle;
class TGPOSSingleLookupSub;

struct TSingleAdjArrayEntry {
    TGPOSSingle* fEntry = nullptr;
    TGPOSSingle* Entry() const { return fEntry; }
};
using TSingleAdjArrayEntries = std::vector<TSingleAdjArrayEntry>;

// The items of one value. The value is the default master's; items join a row only when their
// values agree in every master, so that the merged item can keep them all.
class TSingeAdjArrayRow {
public:
    explicit TSingeAdjArrayRow(TGPOSSingle* aSample);
    const TOTGPOSValue& Value() const { return fValue; }
    TGPOSSingle* Sample() const { return fSample; }
    TSingleAdjArrayEntries& Entries() { return fEntries; }

private:
    TOTGPOSValue fValue;
    TGPOSSingle* fSample;
    TSingleAdjArrayEntries fEntries;
};

class TSingeAdjArray {
public:
    // The first row whose values equal the item's in every layer.
    bool FindByValue(const TGPOSSingle& aItem, TSingeAdjArrayRow*& aRow) const;
    TSingeAdjArrayRow& Add(TGPOSSingle* aSample);
    void Clear() { fRows.clear(); }
    auto begin() const { return fRows.begin(); }
    auto end() const { return fRows.end(); }

private:
    std::vector<std::unique_ptr<TSingeAdjArrayRow>> fRows;
};

class TAdvancedSingleToClassKernConverter : public TAbstractKernConverter {
public:
    FOUNDATION_CLASS(TAdvancedSingleToClassKernConverter, EKernConverterException, "KernConverter");
    explicit TAdvancedSingleToClassKernConverter(TOpenTypeFeatureSet* aFeatureSet);

    void ConvertSingleLookupSub(TGPOSSingleLookupSub& aLookupSub) override;

    // The fewest equal items that make a class item.
    static constexpr int cMinEqualItems = 4;

private:
    TGPOSSingleLookupSub* fLookup = nullptr;
    std::unique_ptr<TSingeAdjArray> fArray;
};

} // namespace fontengine
