/*
 * Keeps the registration in a function-local static, built on the first call.
 */
#include "fontengine/model/featuresetlink.h"

namespace fontengine {

TFeatureSetLink& FeatureSetLink() {
    static TFeatureSetLink link;
    return link;
}

} // namespace fontengine
