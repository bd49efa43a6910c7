// The flat record of the names that identify a font to the system and to the user, with the
// style facts the OS/2 table adds.
#pragma once

#include <cstdint>
#include <string>

namespace fontengine {

// Values follow from position, from fdtUnknown at 0 to fdtPostScriptMM at 12, so a name inserted
// before the end renumbers those after it.
enum TFontDataType : int32_t {
    fdtUnknown,
    fdtRaster,
    fdtVector,
    fdtPostScript,
    fdtTrueTypeCollectionTT,
    fdtTrueTypeCollectionCFF,
    fdtTrueType,
    fdtOpenTypeTT,
    fdtOpenTypeTTVar,
    fdtOpenTypeCFF,
    fdtOpenTypeCFFVar,
    fdtError,
    fdtPostScriptMM,
};

struct TGeneralFontInfoItem {
    uint16_t Weight = 0;
    uint16_t FontSelection = 0;
    bool IsRegular = false;
    uint8_t Italic = 0;
    bool IsSymbol = false;
    bool Selected = false;
    // Independent of FVFontType: nothing in this struct keeps the two in step.
    int32_t FontType = 0;
    TFontDataType FVFontType = fdtUnknown;

    // Stored unchanged.
    std::string FullFontNameKnownByWindows;
    std::string FontFamilyName;
    std::string Copyright;

    // Stored without surrounding blanks and control characters.
    const std::string& PreferredFontFamilyName() const { return fPreferredFontFamilyName; }
    // TrimName builds a new string before the assignment, so passing a reference obtained from
    // this item's own getter works.
    void SetPreferredFontFamilyName(const std::string& aValue) {
        fPreferredFontFamilyName = TrimName(aValue);
    }
    const std::string& FontNameForRegistry() const { return fFontNameForRegistry; }
    void SetFontNameForRegistry(const std::string& aValue) { fFontNameForRegistry = TrimName(aValue); }
    const std::string& PreferredFontStyle() const { return fPreferredFontStyle; }
    void SetPreferredFontStyle(const std::string& aValue) { fPreferredFontStyle = TrimName(aValue); }
    const std::string& FontStyle() const { return fFontStyle; }
    void SetFontStyle(const std::string& aValue) { fFontStyle = TrimName(aValue); }
    const std::string& FullFontName() const { return fFullFontName; }
    void SetFullFontName(const std::string& aValue) { fFullFontName = TrimName(aValue); }

    // Cuts bytes up to 0x20 from both ends and keeps inner blanks, so " Arial Bold\t" becomes
    // "Arial Bold". The cast to uint8_t matters: where char is signed, UTF-8 bytes from 0x80 up
    // would be negative and get trimmed as if they were blanks.
    static std::string TrimName(const std::string& aValue) {
        size_t first = 0, last = aValue.size();
        while (first < last && uint8_t(aValue[first]) <= ' ')
            ++first;
        while (last > first && uint8_t(aValue[last - 1]) <= ' ')
            --last;
        // For an empty or all-blank value first equals last, which gives an empty string.
        return aValue.substr(first, last - first);
    }

private:
    std::string fPreferredFontFamilyName, fFontNameForRegistry, fPreferredFontStyle, fFontStyle,
        fFullFontName;
};

} // namespace fontengine
