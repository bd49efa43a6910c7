// Between the legacy kern table and GPOS kerning: the importer turns a kern table into one pair
// adjustment lookup of the layout model; the other direction rebuilds a kern table from the pair
// lookups of a model.
#pragma once

#include "foundation/exceptions.h"

namespace fontengine {

class TOpenTypeFeatureSet;
class TTableKern;

class TKerningConverter : public foundation::TObjectEx {
public:
    const char* ClassName() const override { return "TKerningConverter"; }
    int GetLogTag() const override;

    // Appends a lookup "KerningFromKernTable" with one subtable of the table's pairs, in table
    // order; no feature refers to it.
    void KernToGPOS(TOpenTypeFeatureSet& aFeatureSet, const TTableKern& aKernTable);
    // The table's pairs become the plain x-advance pairs of the model's pair lookups, class pairs
    // expanded to their encoded glyphs.
    void GPOSToKern(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable);
};

} // namespace fontengine
