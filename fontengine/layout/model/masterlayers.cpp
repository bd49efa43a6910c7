#include "fontengine/layout/model/masterlayers.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"

namespace fontengine {

TFontContainer& FeatureSetFont(const TOpenTypeFeatureSet* aFeatureSet) {
    if (!aFeatureSet || !aFeatureSet->FontContainer()) RaiseFontException("Invalid class typecast");
    return *aFeatureSet->FontContainer();
}

TFontMasters& FeatureSetMasters(const TOpenTypeFeatureSet* aFeatureSet) {
    return FeatureSetFont(aFeatureSet).FontMasters();
}

int32_t ReadLayerCount(foundation::TStream& aStream) {
    const int32_t count = ReadInteger(aStream);
    // Every layer takes at least its master index: a count beyond the data is damage.
    if (count > 0 && !HasBytes(aStream, count, 4)) throw foundation::EReadError("Stream read error");
    return count;
}

} // namespace fontengine
