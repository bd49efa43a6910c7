/*
 * Holds the ranges as a plain list that is filled by hand, from a weight, from another list or
 * from the project stream. Ranges keep the order they were added in until SortRangesByLimit is
 * called. A new range has Index 0, and RebuildIds gives it its position.
 */
#include "fontengine/model/gaspranges.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <algorithm>

namespace fontengine {

TGaspRange& TGaspRanges::AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
    return fRanges.emplace_back(TGaspRange{0, aRangeMaxPPEM, aRangeGaspBehavior});
}

void TGaspRanges::Assign(const TGaspRanges& aSource) {
    fRanges.clear();
    for (const TGaspRange& range : aSource.fRanges)
        AddGaspRange(range.RangeMaxPPEM, range.RangeGaspBehavior);
}

// Weight 400 gives the limits 8, 17 and 65535; below 400 the first is 9, from 700 on it is 7.
void TGaspRanges::Generate(int32_t aWeight) {
    fRanges.clear();
    AddGaspRange(aWeight < 400 ? 9 : aWeight < 700 ? 8 : 7, 10);
    AddGaspRange(17, 5);
    AddGaspRange(65535, 15);
}

void TGaspRanges::ProcessMetrics(const TVariationMetrics& aMetrics) {
    for (size_t i = 0; i < std::min<size_t>(fRanges.size(), 10); ++i)
        fRanges[i].RangeMaxPPEM = aMetrics.Gasp(int(i));
}

void TGaspRanges::RebuildIds() {
    for (size_t i = 0; i < fRanges.size(); ++i)
        fRanges[i].Index = int32_t(i);
}

// Index takes the position before the sort, so it still tells the old order afterwards.
void TGaspRanges::SortRangesByLimit() {
    RebuildIds();
    std::sort(fRanges.begin(), fRanges.end(),
              [](auto& a, auto& b) { return a.RangeMaxPPEM < b.RangeMaxPPEM; });
}

void TGaspRanges::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, 1);
    WriteInteger(aStream, Count());
    for (const TGaspRange& range : fRanges) {
        WriteUInt16BE(aStream, uint32_t(range.RangeMaxPPEM));
        WriteUInt16BE(aStream, uint32_t(range.RangeGaspBehavior));
    }
}

void TGaspRanges::LoadFromStream(foundation::TStream& aStream) {
    fRanges.clear();
    ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    if (count > 0 && !HasBytes(aStream, count, 4)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        // Read into a local first, as C++ does not fix the order in which two arguments are
        // evaluated.
        const int32_t size = ReadUInt16BE(aStream);
        AddGaspRange(size, ReadUInt16BE(aStream));
    }
}

} // namespace fontengine
