// The feature set's save road: the preparation steps that run the feature-set optimiser, and the
// GSUB, GPOS and GDEF writers driven from the whole set. They live with the writers, which a
// program that saves links; the layout model itself does not need them.
#pragma once

#include "foundation/stream.h"

namespace fontengine {

class TOpenTypeFeatureSet;

// Each runs the feature-set optimiser inside an update bracket (CleanUp without one).
void PrepareAfterLoad(TOpenTypeFeatureSet& aSet);
void PrepareAfterCompile(TOpenTypeFeatureSet& aSet);
void PrepareBeforeSplit(TOpenTypeFeatureSet& aSet);
void CleanUp(TOpenTypeFeatureSet& aSet);
// Sorts, cleans and renumbers the set before GSUB or GPOS is written from it.
void PrepareForSave(TOpenTypeFeatureSet& aSet);
// Writes GSUB or GPOS (the set must hold the lookups of one table), or GDEF after both.
void SaveToFontStream(TOpenTypeFeatureSet& aSet, foundation::TStream& aStream);
void SaveToFontGDEFStream(TOpenTypeFeatureSet& aSet, foundation::TStream& aStream);

} // namespace fontengine
