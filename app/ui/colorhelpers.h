// Colour functions shared by the windows. Colours are 32-bit values in the $00BBGGRR order of
// the settings and the themes; byte 0 is bits 0 to 7.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QColorDialog;

namespace app {

using TColor = uint32_t;

// System colours: the high byte $FF and an index into the desktop palette in the low byte.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;

uint32_t SwapRedBlue(uint32_t aValue);
void SplitRGB(uint32_t aValue, uint8_t& a, uint8_t& b, uint8_t& c);
void SplitARGB(uint32_t aValue, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& aAlpha);
// The colour with a system colour resolved through the application's palette (a plain colour
// unchanged).
uint32_t ColorToRGBValue(TColor aColor);
uint32_t ColorToARGB(TColor aColor, uint8_t aAlpha = 255);
// 0 … 255; method 0 average, 1 weighted (0.07, 0.71, 0.21 on bytes 0, 1, 2), 2 mid-range.
int GetGrayLevel(uint32_t aValue, int aMethod);

// Grey text that stays readable on aBackground: aGray itself when it stands out enough (a
// contrast of 4.5 to 1, as plain grey text has on the usual light dialogs), else aGray moved
// towards aText until it does. Plain colours only ($00BBGGRR).
TColor ReadableGrayText(TColor aGray, TColor aText, TColor aBackground);

QColor ToQColor(TColor aColor);
TColor FromQColor(const QColor& aColor);

// The custom colours of the colour dialog, kept between calls for the whole program.
std::vector<TColor>& SharedCustomColors();
// Starts the dialog with aColor and the shared custom colours; on OK the shared colours take the
// dialog's and the result is true (the caller reads the chosen colour from the dialog).
bool ExecuteColorDialog(QColorDialog& aDialog, TColor aColor);

} // namespace app
