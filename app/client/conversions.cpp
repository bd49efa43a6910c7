#include "app/client/conversions.h"

#include "fontengine/layouttags/opentypetags.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace app {

namespace {

using TNames = std::initializer_list<const char*>;

// The names of each digit's values 2, 3, 4, ...
const TNames kP1 = {"Latin Text", "Latin Hand Written", "Latin Decorative", "Latin Symbol (Pictorial)"};
const TNames kP2 = {
    "Cove",     "Obtuse Cove", "Square Cove", "Obtuse Square Cove", "Square", "Thin",   "Oval", "Exaggerated",
    "Triangle", "Normal Sans", "Obtuse Sans", "Perpendicular Sans", "Flared", "Rounded"};
const TNames kP3 = {"Very Light", "Light", "Thin",  "Book",  "Medium",
                    "Demi",       "Bold",  "Heavy", "Black", "Extra Black"};
const TNames kP4 = {"Old Style", "Modern",        "Even Width",     "Extended",
                    "Condensed", "Very Extended", "Very Condensed", "Monospaced"};
const TNames kP5 = {"None", "Very Low", "Low", "Medium Low", "Medium", "Medium High", "High", "Very High"};
const TNames kP6 = {"No Variation",      "Gradual/ Diagonal",   "Gradual/ Transitional",
                    "Gradual/ Vertical", "Gradual/ Horizontal", "Rapid/ Vertical",
                    "Rapid/ Horizontal", "Instant/ Vertical",   "Instant/ Horizontal"};
const TNames kP7 = {"Straight Arms/ Horizontal",   "Straight Arms/ Wedge",
                    "Straight Arms/ Vertical",     "Straight Arms/ Single Serif",
                    "Straight Arms/ Double Serif", "Non-Straight/ Horizontal",
                    "Non-Straight/ Wedge",         "Non-Straight/ Vertical",
                    "Non-Straight/ Single Serif",  "Non-Straight/ Double Serif"};
const TNames kP8 = {"Normal/ Contact",     "Normal/ Weighted",   "Normal/ Boxed",      "Normal/ Flattened",
                    "Normal/ Rounded",     "Normal/ Off Center", "Normal/ Square",     "Oblique/ Contact",
                    "Oblique/ Weighted",   "Oblique/ Boxed",     "Oblique/ Flattened", "Oblique/ Rounded",
                    "Oblique/ Off Center", "Oblique/ Square"};
const TNames kP9 = {"Standard/ Trimmed", "Standard/ Pointed", "Standard/ Serifed", "High/ Trimmed",
                    "High/ Pointed",     "High/ Serifed",     "Constant/ Trimmed", "Constant/ Pointed",
                    "Constant/ Serifed", "Low/ Trimmed",      "Low/ Pointed",      "Low/ Serifed"};
const TNames kP10 = {"Constant/ Small", "Constant/ Standard", "Constant/ Large",
                     "Ducking/ Small",  "Ducking/ Standard",  "Ducking/ Large"};
const TNames kP11 = {"Flat Nib",
                     "Pressure Point",
                     "Engraved",
                     "Ball (Round Cap)",
                     "Brush",
                     "Rough",
                     "Felt Pen/ Brush Tip",
                     "Wild Brush - Drips a lot"};
const TNames kP12 = {"Very Light", "Light", "Thin",  "Book",  "Medium",
                     "Demi",       "Bold",  "Heavy", "Black", "Extra Black (Nord)"};
const TNames kP13 = {"Proportional Spaced", "Monospaced"};
const TNames kP14 = {"Very Condensed", "Condensed", "Normal", "Expanded", "Very Expanded"};
const TNames kP15 = {"Roman Disconnected",       "Roman Trailing",       "Roman Connected",
                     "Cursive Disconnected",     "Cursive Trailing",     "Cursive Connected",
                     "Blackletter Disconnected", "Blackletter Trailing", "Blackletter Connected"};
const TNames kP16 = {
    "Upright/ No Wrapping",       "Upright/ Some Wrapping",     "Upright/ More Wrapping",
    "Upright/ Extreme Wrapping",  "Oblique/ No Wrapping",       "Oblique/ Some Wrapping",
    "Oblique/ More Wrapping",     "Oblique/ Extreme Wrapping",  "Exaggerated/ No Wrapping",
    "Exaggerated/ Some Wrapping", "Exaggerated/ More Wrapping", "Exaggerated/ Extreme Wrapping"};
const TNames kP17 = {"None/ No loops",    "None/ Closed loops",    "None/ Open loops",
                     "Sharp/ No loops",   "Sharp/ Closed loops",   "Sharp/ Open loops",
                     "Tapered/ No loops", "Tapered/ Closed loops", "Tapered/ Open loops",
                     "Round/ No loops",   "Round/ Closed loops",   "Round/ Open loops"};
const TNames kP18 = {"Very Low", "Low", "Medium", "High", "Very High"};
const TNames kP19 = {"Derivative",
                     "Non-standard Topology",
                     "Non-standard Elements",
                     "Non-standard Aspect",
                     "Initials",
                     "Cartoon",
                     "Picture Stems",
                     "Ornamented",
                     "Text and Background",
                     "Collage",
                     "Montage"};
const TNames kP20 = {"Super Condensed", "Very Condensed", "Condensed",      "Normal",
                     "Extended",        "Very Extended",  "Super Extended", "Monospaced"};
const TNames kP21 = {"None",
                     "Very Low",
                     "Low",
                     "Medium Low",
                     "Medium",
                     "Medium High",
                     "High",
                     "Very High",
                     "Horizontal Low",
                     "Horizontal Medium",
                     "Horizontal High",
                     "Broken"};
const TNames kP22 = {"Cove",     "Obtuse Cove", "Square Cove", "Obtuse Square Cove",
                     "Square",   "Thin",        "Oval",        "Exaggerated",
                     "Triangle", "Normal Sans", "Obtuse Sans", "Perpendicular Sans",
                     "Flared",   "Rounded",     "Script"};
const TNames kP23 = {
    "None - Standard Solid Fill", "White/ No Fill", "Patterned Fill", "Complex Fill", "Shaped Fill",
    "Drawn/ Distressed"};
const TNames kP24 = {"None",   "Inline", "Outline", "Engraved (Multiple Lines)",
                     "Shadow", "Relief", "Backdrop"};
const TNames kP25 = {"Standard",
                     "Square",
                     "Multiple Segment",
                     "Deco (E,M,S) Waco midlines",
                     "Uneven Weighting",
                     "Diverse Arms",
                     "Diverse Forms",
                     "Lombardic Forms",
                     "Upper Case in Lower Case",
                     "Implied Topology",
                     "Horseshoe E and A",
                     "Cursive",
                     "Blackletter",
                     "Swash Variance"};
const TNames kP26 = {"Extended Collection", "Literals", "No Lower Case", "Small Caps"};
const TNames kP27 = {"Montages", "Pictures", "Shapes", "Scientific",       "Music", "Expert", "Patterns",
                     "Borders",  "Icons",    "Logos",  "Industry specific"};
const TNames kP28 = {"No Width", "Exceptionally Wide", "Super Wide", "Very Wide", "Wide", "Normal",
                     "Narrow",   "Very Narrow"};
const TNames kNone = {};

// Digits 2 to 10 by family kind 2 (Latin Text) to 5 (Latin Symbol).
const TNames* const kDigitTables[4][9] = {
    {&kP2, &kP3, &kP4, &kP5, &kP6, &kP7, &kP8, &kP9, &kP10},
    {&kP11, &kP12, &kP13, &kP14, &kP5, &kP15, &kP16, &kP17, &kP18},
    {&kP19, &kP3, &kP20, &kP21, &kP22, &kP23, &kP24, &kP25, &kP26},
    {&kP27, &kNone, &kP13, &kNone, &kP28, &kP28, &kP28, &kP28, &kP28},
};

std::string Name(const TNames& aNames, uint8_t aValue) {
    if (aValue == 0) return "Any";
    if (aValue == 1) return "No fit";
    if (size_t(aValue - 2) < aNames.size()) return *(aNames.begin() + (aValue - 2));
    return "Invalid";
}

const foundation::TDateTime gLocalTimeOffset = foundation::GetLocalTimeOffset();

} // namespace

std::string FontTypeToExtension(TFontType aFontType) {
    switch (aFontType) {
    case ftOpenTypeCFF:
        return ".otf";
    case service::ftTrueTypeCollection_Obsolete:
    case service::ftOpenTypeCollectionTT:
        return ".ttc";
    case ftPostScript:
        return ".pfm";
    case service::ftOpenTypeCollectionCFF:
        return ".otc";
    default:
        return ".ttf";
    }
}

std::string PanoseToHexString(const TPanose& aPanose) {
    std::string text;
    for (uint8_t b : aPanose) {
        char part[4];
        std::snprintf(part, sizeof part, "%x", b);
        if (!text.empty()) text += '-';
        text += part;
    }
    return text;
}

std::string PanoseDigitToText(const TPanose& aPanose, int aDigit) {
    if (aDigit < 1 || aDigit > 10) return "Invalid";
    const uint8_t value = aPanose[size_t(aDigit - 1)];
    if (aDigit == 1) return Name(kP1, value);
    const uint8_t kind = aPanose[0];
    if (kind <= 1) return Name(kNone, value);
    if (kind > 5) return "Invalid";
    return Name(*kDigitTables[kind - 2][aDigit - 2], value);
}

std::string PanoseToText(const TPanose& aPanose) {
    std::string text;
    for (int digit = 1; digit <= 10; ++digit) {
        if (digit > 1) text += ", ";
        text += PanoseDigitToText(aPanose, digit);
    }
    return text;
}

void FeatureTagsToStrings(const std::vector<uint32_t>& aTags, std::vector<std::string>& aStrings) {
    for (uint32_t tag : aTags)
        aStrings.push_back(
            fontengine::FeatureTagToDisplayName(fontengine::TOpenTypeFeatureTagRec::FromSignature(tag)));
    // A sorted string list orders without regard to case.
    std::sort(aStrings.begin(), aStrings.end(), [](const std::string& a, const std::string& b) {
        return foundation::AnsiLowerCase(a) < foundation::AnsiLowerCase(b);
    });
}

std::string FeatureTagsToText(const std::vector<uint32_t>& aTags) {
    std::vector<std::string> names;
    FeatureTagsToStrings(aTags, names);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? "\r\n" : "") + names[i];
    return text;
}

foundation::TDateTime LocalTimeOffset() {
    return gLocalTimeOffset;
}

} // namespace app
