// The pair kerning automatic attachment spaces two base members by: the font's own kern feature
// applied to the pair.
#pragma once

namespace fontengine {

// Registers the kerning with the font model's automatic attachment.
void InstallAutoAttachKerning();

} // namespace fontengine
