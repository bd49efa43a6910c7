/*
 * Keeps a list of size ranges with their behaviour flags, and converts it to and from the stream
 * and the variation metrics. Loading sorts the whole list at once, while Add puts a range straight
 * into its place; both leave equal sizes in the order they came. Saving may raise the version,
 * which is why FVersion is mutable.
 */
#include "fontengine/model/tables/tablegasp.h"

#include "fontengine/variations/varbasedatatypes.h"

#include <algorithm>

namespace fontengine {

void TTableGasp::LoadFromStream(TStream& aStream) {
    Clear();
    FVersion = ReadUInt16BE(aStream);
    int count = ReadUInt16BE(aStream);
    // A higher version is logged and its ranges are still read in the same layout.
    if (FVersion > 1) DebugMessageFmt("Unknown gasp table version (%d)", {int(FVersion)});
    if (!CheckLength(aStream, 4 * count)) count = int(Remaining(aStream) / 4);
    // One stable sort gives the order of adding each range in turn, without the square of the count
    // in moves when a file lists its ranges backwards.
    FList.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        int32_t size = ReadUInt16BE(aStream);
        FList.push_back({0, size, ReadUInt16BE(aStream)});
    }
    std::stable_sort(FList.begin(), FList.end(),
                     [](auto& a, auto& b) { return a.RangeMaxPPEM < b.RangeMaxPPEM; });
}

void TTableGasp::SaveToStream(TStream& aStream) const {
    // Flags above 3 use more than the two lowest bits, which version 0 does not define. The raised
    // version stays in the object after saving.
    if (FVersion == 0 &&
        std::any_of(FList.begin(), FList.end(), [](auto& r) { return r.RangeGaspBehavior > 3; }))
        FVersion = 1;
    WriteUInt16BE(aStream, FVersion);
    WriteUInt16BE(aStream, uint32_t(FList.size()));
    for (const TGaspRange& range : FList) {
        WriteUInt16BE(aStream, uint32_t(range.RangeMaxPPEM));
        WriteUInt16BE(aStream, uint32_t(range.RangeGaspBehavior));
    }
}

void TTableGasp::Add(const TGaspRange& aValue) {
    auto at = std::upper_bound(FList.begin(), FList.end(), aValue,
                               [](auto& a, auto& b) { return a.RangeMaxPPEM < b.RangeMaxPPEM; });
    FList.insert(at, aValue);
}

void TTableGasp::AddRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
    Add({0, aRangeMaxPPEM, aRangeGaspBehavior});
}

const TGaspRange& TTableGasp::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return FList[size_t(aIndex)];
}

void TTableGasp::Delete(int aIndex) {
    // Called for its bounds check alone, which throws before erase can get a bad iterator.
    Get(aIndex);
    FList.erase(FList.begin() + aIndex);
}

// The size 65535 is the largest a 16-bit field holds, so one range covers every size. Its flags,
// 10, exceed 3, so the next save writes version 1.
void TTableGasp::SetSingleGrayRange() {
    Clear();
    FVersion = 0;
    AddRange(65535, 10);
}

void TTableGasp::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
    for (int i = 0; i < std::min(Count(), 10); ++i)
        aVariationMetrics.SetGasp(i, FList[size_t(i)].RangeMaxPPEM);
}

// Changes sizes of ranges already in the list, up to ten; it adds none and leaves the flags alone.
void TTableGasp::MetricsExport(const TVariationMetrics& aVariationMetrics) {
    for (int i = 0; i < std::min(Count(), 10); ++i)
        FList[size_t(i)].RangeMaxPPEM = aVariationMetrics.Gasp(i);
}

} // namespace fontengine
