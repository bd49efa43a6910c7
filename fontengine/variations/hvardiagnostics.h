// The diagnostic reading of an HVAR table: the advance-width delta of each master for the first
// glyphs, as lines for the log. Nothing in the font changes.
#pragma once

#include "foundation/stream.h"

#include <string>
#include <vector>

namespace fontengine {

class TFontMasters;

// The glyphs whose deltas are described.
constexpr int cHvarDiagnosticGlyphs = 10;

// Reads the table from the stream's position (offsets count from there) and describes the glyphs
// named in aGlyphNames (at most the first cHvarDiagnosticGlyphs). A version other than 1, an
// offset or count beyond the table, or a delta-set index outside the store raises FontException.
std::vector<std::string> DescribeHVARAdvanceDeltas(foundation::TStream& aStream, const TFontMasters& aMasters,
                                                   const std::vector<std::string>& aGlyphNames);

} // namespace fontengine
