// The grid-fitting and smoothing ranges a font keeps (the content of its gasp table), in the
// order they were added.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/stream.h"

#include <vector>

namespace fontengine {

class TVariationMetrics;

class TGaspRanges {
public:
    TGaspRange& AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior);
    void Assign(const TGaspRanges& aSource);
    // Three standard ranges, the first by the weight.
    void Generate(int32_t aWeight);
    // The first ten sizes from the metrics' gasp values.
    void ProcessMetrics(const TVariationMetrics& aMetrics);
    void RebuildIds();
    void SortRangesByLimit();
    int Count() const { return int(fRanges.size()); }
    const TGaspRange& Get(int aIndex) const { return fRanges.at(size_t(aIndex)); }
    void Clear() { fRanges.clear(); }
    // Project form: int32 version 1, int32 count, then size and behaviour as uint16 BE each.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);

private:
    std::vector<TGaspRange> fRanges;
};

} // namespace fontengine
