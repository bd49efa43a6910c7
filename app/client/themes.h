// The colours the font list draws its rows with, their defaults and the shading that derives a
// slightly darker or lighter colour. Colours are 32-bit values, red in the lowest byte.
#pragma once

#include "app/fontlist/fonttexts.h"

#include <cstdint>

namespace app {

using TColor = uint32_t;

// The three row conditions that pick a colour, each False or True.
using TStripeIndex = bool;    // the row is a striped, odd row
using THighLightIndex = bool; // the row is highlighted
using TEnabledIndex = bool;   // the third condition

// Indexed [stripe][highlight][enabled], False as 0.
struct TColorDataEntry {
    TColor Colors[2][2][2] = {};
    TColor& operator()(TStripeIndex aStripe, THighLightIndex aHighLight, TEnabledIndex aEnabled) {
        return Colors[aStripe][aHighLight][aEnabled];
    }
};

struct TFontColorEntry {
    TColor Colors[2] = {};
    TColor& operator[](THighLightIndex aHighLight) { return Colors[aHighLight]; }
};

struct TFontTreeViewTheme {
    TColorDataEntry FontRow;
    TColorDataEntry FamilyRow;
    TColorDataEntry CategoryRow;
    TFontColorEntry FontRowFontColor;
    TFontColorEntry FamilyRowFontColor;
    TFontColorEntry CategoryRowFontColor;
    TColor MissingInRedFontColor = 0;
};

inline TColor Shade15(TColor aColor) {
    return DarkenOrLightenColor(aColor, 15);
}
void SetDefaultFontTreeViewTheme(TFontTreeViewTheme& aTheme);

} // namespace app
