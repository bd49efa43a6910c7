// Text conversions that the font list, the information panels and the exports share: font types,
// PANOSE values, classifications, feature lists and kerning codes; and the local-time offset. The
// classification and kerning texts live with the font tree, which shows them (fonttexts.h).
#pragma once

#include "app/fontlist/basicfontinfo.h"
#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/fonttexts.h"
#include "foundation/unix.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The ten PANOSE bytes, the family kind first.
using TPanose = std::array<uint8_t, 10>;

std::string FontTypeToExtension(TFontType aFontType);
// The bytes as lower-case hexadecimal numbers joined by "-": 2-b-6-4-2-2-2-2-2-4.
std::string PanoseToHexString(const TPanose& aPanose);
// The text of one digit (1 to 10) as the family kind (the first byte) names it.
std::string PanoseDigitToText(const TPanose& aPanose, int aDigit);
// The texts of the ten digits joined by ", ".
std::string PanoseToText(const TPanose& aPanose);
// Adds the display name of every tag to aStrings, then sorts aStrings.
void FeatureTagsToStrings(const std::vector<uint32_t>& aTags, std::vector<std::string>& aStrings);
// The sorted names joined by CR LF, without a final line break; empty for no tags.
std::string FeatureTagsToText(const std::vector<uint32_t>& aTags);
// Local time minus UTC in days, taken once when the program starts (0 when it cannot be known);
// catalogue times are shown with it added.
foundation::TDateTime LocalTimeOffset();

} // namespace app
