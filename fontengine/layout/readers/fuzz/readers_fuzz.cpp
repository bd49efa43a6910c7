// The GDEF, GSUB and GPOS readers over outside bytes, each table read into a feature set of a
// small font: a reader exception or a font exception is an expected answer to bad data; anything
// else escaping, a crash, a hang or a huge allocation is a fault.
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/layout/readers/gdefreader.h"
#include "fontengine/model/fontcontainer.h"

#include <string>

using namespace fontengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    TFontContainer font;
    font.SetGlyphCount(64);
    auto& axis = font.VariationAxes().AddVariationAxis();
    axis.AxisTag = "wght";
    axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
    TOpenTypeFeatureSet featureSet(&font);
    featureSet.SetIsReadOnly(true);
    auto guarded = [](auto aRead) {
        try {
            aRead();
        } catch (const foundation::Exception&) {
        }
    };
    guarded([&] { TGDEFOpenTypeFeatureSetReader(&featureSet).LoadFromBytes(bytes); });
    guarded([&] { TGSUBOpenTypeFeatureSetReader(&featureSet).LoadFromBytes(bytes); });
    guarded([&] { TGPOSOpenTypeFeatureSetReader(&featureSet).LoadFromBytes(bytes); });
    return 0;
}
