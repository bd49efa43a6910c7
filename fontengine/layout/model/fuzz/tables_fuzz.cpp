// The Coverage and ClassDef readers over outside bytes, each followed by its writer, and the GPOS
// value record reader of a variable font (the first two bytes are the ValueFormat): a reader
// exception or a font exception is an expected answer to bad data; anything else escaping, a crash
// or a huge allocation is a fault.
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/coverage.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/valuerecords.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"

#include <memory>
#include <string_view>

using namespace fontengine;

namespace {

// One axis and a store of two regions and two rows, kept for the whole run.
struct TVariableFont {
    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
    TVariableFont() {
        TVariationAxis& axis = Font.VariationAxes().AddVariationAxis();
        axis.AxisTag = "wght";
        axis.minValue = -1, axis.maxValue = 1;
        Font.FontMasters().AddDefault();
        TItemVariationStore& store = Font.ItemVariationStore();
        store.VariationRegionList().push_back(
            std::make_unique<TVariationRegion>(TVarTuple{0}, TVarTuple{1}, TVarTuple{1}, nullptr));
        store.VariationRegionList().push_back(
            std::make_unique<TVariationRegion>(TVarTuple{-1}, TVarTuple{-0.5}, TVarTuple{0}, nullptr));
        auto subtable = std::make_unique<TItemVariationDataSubtable>();
        subtable->RegionIndexes = {0, 1};
        subtable->AddDeltaSet() = TDeltaSet{20, -30000};
        subtable->AddDeltaSet() = TDeltaSet{32767, 5};
        store.ItemVariationDataSubtables().push_back(std::move(subtable));
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
    }
};

void ReadValueRecord(std::string_view aBytes) {
    static TVariableFont font;
    if (aBytes.size() < 2) return;
    const TValueFormats format = TValueFormats(uint8_t(aBytes[0]) << 8 | uint8_t(aBytes[1]));
    foundation::TMemoryStream in(aBytes.substr(2));
    TGPOSValueLayers layers(font.FeatureSet.get());
    layers.ReadValueRecord(in, 0, format);
    (void)layers.GetValueFormats();
    TLayerInterpolated location(TVarTuple{0.3});
    (void)layers.InstanceNeededEx(location);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(aData), aSize);
    try {
        foundation::TMemoryStream in(bytes), out;
        TOpenTypeCoverageTable coverage;
        coverage.LoadFromStream(in);
        coverage.SaveToStream(out);
    } catch (const EOTLFTableReaderException&) {
    } catch (const FontException&) {
    }
    try {
        foundation::TMemoryStream in(bytes), out;
        TOpenTypeCoverageTable coverage;
        coverage.LoadFromStreamFormat1(in, true);
    } catch (const EOTLFTableReaderException&) {
    }
    try {
        foundation::TMemoryStream in(bytes), out;
        TOTClassDef classDef;
        classDef.LoadFromStream(in);
        classDef.SaveToStream(out);
        (void)classDef.ClassOf(0);
    } catch (const EOTLFTableReaderException&) {
    } catch (const FontException&) {
    }
    try {
        ReadValueRecord(bytes);
    } catch (const FontException&) {
    }
    return 0;
}
