// Walking a layout-model lookup over a script segment: the loop the layout model runs for every
// lookup it applies. The segment's own operations (run index, glyph skipping, sequence marks and
// the Store operations) are declared with TScriptSegment in glyphrun.h.
#pragma once

#include "fontengine/shaping/glyphrun.h"

namespace fontengine {

class TAbstractFeatureSetLookup;

// The lookup's subtables in order at aIndex, each announced to the trace, until one applies;
// nothing when the lookup's flags skip the glyph at aIndex. -1 replaces aAlternateIndex while the
// traced feature is 'rand'. Raises "Shaping engine out of time" once the run's budget is spent.
bool ApplyLookupAt(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment, int aIndex, int aAlternateIndex);
// The whole segment, in the lookup's direction, skipping the glyphs the lookup's flags skip; raises
// "Shaping engine out of time" at any step once the run's budget is spent. A right-to-left cursive
// lookup aligns its chains afterwards.
void ApplyLookupFull(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment, int aAlternateIndex);
// When no glyph of the segment can start a match of the lookup, leaves the segment as its walk
// would and answers true: the walk need not be made. False whenever that is not certain.
bool SkipLookupWithoutStart(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment);
// Makes the layout model's lookups apply through the two functions above; called by every run.
void InstallLookupApplication();

} // namespace fontengine
