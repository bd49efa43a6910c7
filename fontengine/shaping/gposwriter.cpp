// The positioning subtables' font-stream writing with the table writer's sharing optimiser.
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/gpos.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/single.h"

namespace fontengine {

// Sends a positioning subtable to the WriteTo of its concrete kind, all of them writing through
// one optimizer. The optimizer is required, and it is given this subtable's feature set before
// anything is written.
void TAbstractGPOSLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) {
    if (!aOptimizer) Raise("Positioning subtables are written with a table optimizer");
    aOptimizer->SetFeatureSet(FeatureSet());
    // The first cast that succeeds decides the writer. A subtable of none of these four kinds
    // leaves the stream untouched.
    if (auto* single = dynamic_cast<TGPOSSingleLookupSub*>(this))
        single->WriteTo(aStream, *aOptimizer);
    else if (auto* pair = dynamic_cast<TGPOSPairLookupSub*>(this))
        pair->WriteTo(aStream, *aOptimizer);
    else if (auto* cursive = dynamic_cast<TGPOSCursiveLookupSub*>(this))
        cursive->WriteTo(aStream, *aOptimizer);
    else if (auto* mark = dynamic_cast<TGPOSMarkToXXXLookupSub*>(this))
        mark->WriteTo(aStream, *aOptimizer);
}

} // namespace fontengine
