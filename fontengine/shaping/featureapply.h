// Applying a font's features to one script segment: the feature set picks the script and
// language system, and the language system applies the lookups of its features either in
// lookup-list order (layout mode off: the enabled lookups, GSUB then GPOS) or in stages (layout
// mode on: fixed stages of mandatory features per script, then a stage of the enabled features).
// In staged mode a feature variation that holds at the segment's location puts its substitute
// features' lookups in place of the replaced features' own. Each lookup runs through the run's
// walk (ApplyLookupFull), which checks the time budget at every step; a lookup that no glyph of
// the segment can start is passed over.
#pragma once

#include "fontengine/layouttags/opentypetags.h"

namespace fontengine {

class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureSet;
class TScriptSegment;

// The first script record of the segment's script that has a default language system, else the
// DFLT script's default language system; then ApplyToRunSL.
void ApplyToRun(TOpenTypeFeatureSet& aFeatureSet, TScriptSegment& aScriptSegment,
                TOpenTypeFeatureTagRecList& aFeatureTags, int aAlternateIndex, bool aLayoutMode);
// aScript and aLang may be null: the segment is then prepared and traced but no lookup applies.
// The segment's feature directives change aFeatureTags in place.
void ApplyToRunSL(TOpenTypeFeatureSet& aFeatureSet, TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLang,
                  TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags, int aAlternateIndex,
                  bool aLayoutMode);

} // namespace fontengine
