// The variation readers over outside bytes: the input is an item variation store (as HVAR, MVAR
// and GDEF carry it) and, from its start, an avar segment map and packed deltas. Every store read
// is evaluated at a few locations and written back and read again. A font exception is an expected
// answer to bad data; anything else escaping, or a crash, is a fault.
#include "fontengine/model/streamhelpers.h"
#include "fontengine/variations/packeddeltas.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"

#include <string>

using namespace fontengine;

namespace {

void ReadStore(const std::string& aBytes) {
    TItemVariationStore store;
    TMemoryStream stream(aBytes);
    try {
        store.LoadFromStream(stream);
    } catch (const FontException&) {
        return;
    }
    size_t axisCount =
        store.VariationRegionList().empty() ? 0 : store.VariationRegionList()[0]->fPeakTuple.size();
    TVariationAxes axes;
    for (size_t a = 0; a < axisCount; ++a)
        axes.AddVariationAxis();
    for (const TVarTuple& location :
         {TVarTuple(axisCount, 0.0), TVarTuple(axisCount, 0.7), TVarTuple(axisCount, -1.0)})
        for (int outer = 0; outer < int(store.ItemVariationDataSubtables().size()); ++outer)
            for (int inner = 0; inner < int(store.Subtable(outer).DeltaSets.size()) && inner < 64; ++inner)
                try {
                    (void)store.GetDelta(location, outer, inner);
                } catch (const EArgumentOutOfRangeException&) {
                    // A region index beyond the region list.
                }
    TMemoryStream written;
    try {
        store.SaveToStream(written, axes);
    } catch (const EArgumentOutOfRangeException&) {
        return; // regions of differing axis counts
    }
    TItemVariationStore again;
    written.SetPosition(0);
    again.LoadFromStream(written);
}

void ReadOthers(const std::string& aBytes) {
    TVariationAxis axis;
    axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
    TMemoryStream maps(aBytes);
    axis.LoadValueMapsFromStream(maps);
    (void)axis.UserToNormalized(250);
    TMemoryStream saved;
    axis.SaveValueMapsToStream(saved);

    TMemoryStream packed(aBytes);
    TPackedDeltas deltas;
    try {
        deltas.LoadFromStream(packed, int(aBytes.size() % 300));
    } catch (const FontException&) {
        return;
    }
    TMemoryStream out;
    deltas.SaveToStream(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    ReadStore(bytes);
    ReadOthers(bytes);
    return 0;
}
