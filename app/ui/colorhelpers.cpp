/*
 * Converts colours between TColor, with red in the low byte, the reversed byte order and QColor,
 * and derives grey levels and readable text colours. ToQColor and ColorToARGB resolve system
 * colours through ColorToRGBValue first; the contrast helpers read plain bytes and expect that to
 * be done already. ExecuteColorDialog carries one set of custom colours from dialog to dialog
 * through SharedCustomColors.
 */
#include "app/ui/colorhelpers.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace app {

uint32_t SwapRedBlue(uint32_t aValue) {
    // 0x112233 becomes 0x332211. The top byte is dropped, which leaves it free for the alpha in
    // ColorToARGB.
    return ((aValue & 0xFF) << 16) | (aValue & 0xFF00) | ((aValue >> 16) & 0xFF);
}

void SplitRGB(uint32_t aValue, uint8_t& a, uint8_t& b, uint8_t& c) {
    a = uint8_t(aValue >> 16);
    b = uint8_t(aValue >> 8);
    c = uint8_t(aValue);
}

void SplitARGB(uint32_t aValue, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& aAlpha) {
    SplitRGB(aValue, a, b, c);
    aAlpha = uint8_t(aValue >> 24);
}

uint32_t ColorToRGBValue(TColor aColor) {
    // A plain colour goes back as it came, top byte included.
    if ((aColor & clSystemColor) != clSystemColor) return aColor;
    // The desktop's palette roles stand for the system colour indexes that matter here.
    QPalette palette = qApp ? QApplication::palette() : QPalette();
    QPalette::ColorRole role = QPalette::Window;
    switch (aColor & 0xFF) {
    case 5:
        role = QPalette::Base;
        break; // window
    case 8:
        role = QPalette::WindowText;
        break; // window text
    case 13:
        role = QPalette::Highlight;
        break; // highlight
    case 14:
        role = QPalette::HighlightedText;
        break; // highlight text
    case 18:
        role = QPalette::ButtonText;
        break; // button text
    default:
        role = QPalette::Button;
        break; // button face and the rest
    }
    return FromQColor(palette.color(role));
}

uint32_t ColorToARGB(TColor aColor, uint8_t aAlpha) {
    return uint32_t(aAlpha) << 24 | SwapRedBlue(ColorToRGBValue(aColor));
}

int GetGrayLevel(uint32_t aValue, int aMethod) {
    // Method 1 gives the low byte the small weight, as blue, so a TColor has to be swapped first.
    // For 0x0000FF methods 0, 1 and 2 give 85, 18 and 127.
    int b0 = int(aValue & 0xFF), b1 = int((aValue >> 8) & 0xFF), b2 = int((aValue >> 16) & 0xFF);
    switch (aMethod) {
    case 0:
        return (b0 + b1 + b2) / 3;
    case 1:
        return int(std::nearbyint(b0 * 0.07 + b1 * 0.71 + b2 * 0.21));
    case 2:
        return (std::max({b0, b1, b2}) + std::min({b0, b1, b2})) / 2;
    default:
        return 0;
    }
}

namespace {

// Relative luminance (sRGB) and the contrast ratio of two colours, 1 to 21.
double Luminance(TColor aColor) {
    auto channel = [](uint32_t aByte) {
        const double c = aByte / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(aColor & 0xFF) + 0.7152 * channel((aColor >> 8) & 0xFF) +
           0.0722 * channel((aColor >> 16) & 0xFF);
}

double Contrast(TColor a, TColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps black from causing a division by zero; black on white is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor Mix(TColor aFrom, TColor aTo, int aPercent) {
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Signed values let a channel fall as well as rise: 128 towards 0 at 25 percent is 96.
        // aPercent has to stay within 0 to 100, or a channel could spill into its neighbour.
        const int from = int((aFrom >> shift) & 0xFF), to = int((aTo >> shift) & 0xFF);
        result |= TColor(from + (to - from) * aPercent / 100) << shift;
    }
    return result;
}

} // namespace

TColor ReadableGrayText(TColor aGray, TColor aText, TColor aBackground) {
    constexpr double kReadable = 4.5;
    // The first step that is readable wins, which keeps the result close to the grey. Grey
    // 0x808080 with black text on white passes at 10 percent, as 0x747474. If 95 percent still
    // fails, the text colour is returned without a test.
    for (int percent = 0; percent < 100; percent += 5) {
        const TColor candidate = Mix(aGray & 0xFFFFFF, aText & 0xFFFFFF, percent);
        if (Contrast(candidate, aBackground & 0xFFFFFF) >= kReadable) return candidate;
    }
    return aText & 0xFFFFFF;
}

QColor ToQColor(TColor aColor) {
    uint32_t value = ColorToRGBValue(aColor);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TColor FromQColor(const QColor& aColor) {
    return uint32_t(aColor.red()) | uint32_t(aColor.green()) << 8 | uint32_t(aColor.blue()) << 16;
}

std::vector<TColor>& SharedCustomColors() {
    static std::vector<TColor> colors;
    return colors;
}

bool ExecuteColorDialog(QColorDialog& aDialog, TColor aColor) {
    aDialog.setCurrentColor(ToQColor(aColor));
    auto& shared = SharedCustomColors();
    for (int i = 0; i < QColorDialog::customCount() && size_t(i) < shared.size(); ++i)
        QColorDialog::setCustomColor(i, ToQColor(shared[size_t(i)]));
    // A cancelled dialog leaves the shared list as it was; an accepted one replaces it with all of
    // Qt's custom slots. The caller reads the chosen colour from aDialog.
    if (aDialog.exec() != QDialog::Accepted) return false;
    shared.clear();
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        shared.push_back(FromQColor(QColorDialog::customColor(i)));
    return true;
}

} // namespace app
