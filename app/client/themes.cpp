/*
 * Fills a font list theme with its default colours, striped and highlighted rows being shades of a
 * few base colours.
 */
#include "app/client/themes.h"

#include <algorithm>

namespace app {

void SetDefaultFontTreeViewTheme(TFontTreeViewTheme& aTheme) {
    // Starting from a fresh theme drops earlier values; entries not assigned below stay 0.
    aTheme = TFontTreeViewTheme{};
    // Values written as blue, green, red, as the colour value holds them.
    TColorDataEntry& font = aTheme.FontRow;
    font(false, false, false) = 0xFFFFFF;
    font(false, false, true) = 0xFFFFFF;
    font(false, true, false) = Shade15(0xFFFFFF);
    font(false, true, true) = Shade15(0xFFFFFF);
    font(true, false, false) = 0xFFFFFF;
    // Blue FD, green F5, red F5: a faint blue that marks striped rows.
    font(true, false, true) = 0xFDF5F5;
    font(true, true, false) = Shade15(0xFFFFFF);
    font(true, true, true) = Shade15(0xFDF5F5);
    TColorDataEntry& family = aTheme.FamilyRow;
    family(false, false, true) = 0xD8FFFF;
    family(false, true, true) = Shade15(0xD8FFFF);
    // The striped family row starts from a shade of 24, and its highlight applies Shade15 on top
    // of that.
    family(true, false, true) = DarkenOrLightenColor(0xD8FFFF, 24);
    family(true, true, true) = Shade15(DarkenOrLightenColor(0xD8FFFF, 24));
    aTheme.FontRowFontColor[false] = 0x000000;
    aTheme.FontRowFontColor[true] = 0xFFFFFF;
    aTheme.FamilyRowFontColor = aTheme.FontRowFontColor;
    aTheme.CategoryRowFontColor[false] = 0xFF9933;
    aTheme.CategoryRowFontColor[true] = 0xFFFFFF;
    aTheme.MissingInRedFontColor = 0x0000FF;
}

} // namespace app
