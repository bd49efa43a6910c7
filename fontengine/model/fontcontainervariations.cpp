// Feature variations applied to the font's own data.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"

namespace fontengine {

void TFontContainer::ApplyVariations(const TBaseLayer& aLayer) {
    auto& link = FeatureSetLink();
    if (fFeatureSet && link.ApplyVariations) link.ApplyVariations(*fFeatureSet, aLayer);
}

} // namespace fontengine
