// The variation readers over outside bytes: the input is an item variation store (as HVAR, MVAR
// and GDEF carry it), a whole HVAR table and, from its start, an avar segment map, packed deltas and the
// glyph variation data of gvar (two axes, two shared tuples) for a simple and for a composite glyph. Every
// store read is evaluated at a few locations and written back and read again; glyph data is applied at a few
// locations. A font exception or a list index error is an expected answer to bad data; anything else
// escaping, or a crash, is a fault.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/varglyphdatatypes.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/hvardiagnostics.h"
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

void ReadGlyphVariations(const std::string& aBytes, bool aComposite) {
    TGlyphLayers layers;
    TGlyphLayerMaster& base = layers.AddMaster(nullptr);
    if (aComposite) {
        TOutlineComposite& composite = base.CreateOutlineComposite();
        composite.Members().Add();
        composite.Members().Add();
    } else {
        TOutlineSimple& simple = base.CreateOutlineSimple();
        // The contours of the seeds' glyph: 8 and 5 points.
        for (int c = 0; c < 2; ++c) {
            auto contour = std::make_unique<TContour>();
            for (int p = 0; p < (c == 0 ? 8 : 5); ++p)
                contour->AddNewPoint(p * 37 % 100, p * 53 % 90 + c, true);
            simple.AddContour(std::move(contour));
        }
    }
    TVarTuples shared;
    TMemoryStream tuples(std::string("\x40\x00\x00\x00\xc0\x00\x20\x00", 8));
    shared.LoadFromStream(tuples, 2, 2);
    TTupleVariationHeaders headers(&layers);
    TMemoryStream stream(aBytes);
    try {
        headers.LoadFromStream(stream, shared);
    } catch (const FontException&) {
        return;
    } catch (const EArgumentOutOfRangeException&) {
        return;
    }
    for (const TVarTuple& location : {TVarTuple{0.3, 0.1}, TVarTuple{-1, 1}, TVarTuple{1, 0}}) {
        TGlyphLayerMaster instance(nullptr);
        (void)headers.InterpolateFromDeltas(instance, location, true);
    }
    if (headers.Count() >= 2) (void)headers.MaxDeltaDistance(0, 1, 0.5);
}

// A whole HVAR table, described at masters on two axes for three glyphs.
void ReadHvar(const std::string& aBytes) {
    TVariationAxes axes;
    axes.AddVariationAxis();
    axes.AddVariationAxis();
    TFontMasters masters(axes);
    masters.AddDefault();
    masters.AddMaster(TVarTuple{1, 0});
    masters.AddMaster(TVarTuple{-0.5, 0.7});
    TMemoryStream stream(aBytes);
    try {
        (void)DescribeHVARAdvanceDeltas(stream, masters, {"a", "b", "c"});
    } catch (const FontException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    ReadStore(bytes);
    ReadHvar(bytes);
    ReadOthers(bytes);
    ReadGlyphVariations(bytes, false);
    ReadGlyphVariations(bytes, true);
    return 0;
}
