// Registers the layout model's part of the font's axis undo stream with the font model.
#pragma once

namespace fontengine {

void InstallFeatureSetUndoLink();

} // namespace fontengine
