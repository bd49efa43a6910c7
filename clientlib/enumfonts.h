// The session's font families and styles as the service wants them reported: families with their
// styles, a hash over the styles to tell a change, and the LFLS serialised form. The object is the
// lock around its own use; its operations do not lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clientlib {

// Font types of an enumerated entry.
constexpr uint32_t DEVICE_FONTTYPE = 2;
constexpr uint32_t TRUETYPE_FONTTYPE = 4;
constexpr uint32_t RASTER_FONTTYPE = 1;
// Text-metric flags that give a style's FontType.
constexpr uint32_t NTM_PS_OPENTYPE = 0x20000;
constexpr uint32_t NTM_TT_OPENTYPE = 0x40000;
constexpr uint32_t NTM_TYPE1 = 0x100000;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t FIXED_PITCH = 1;

// One entry of the session's font enumeration: a style of a face under one character set.
struct TEnumFontEntry {
    std::string FaceName, FullName, StyleName;
    uint8_t CharSet = 0;
    bool Italic = false;
    int32_t Weight = 400;
    uint8_t PitchAndFamily = 0;
    uint32_t NtmFlags = 0;
    uint32_t FontType = TRUETYPE_FONTTYPE;
};
using TFontEnumerator = std::function<std::vector<TEnumFontEntry>()>;

// The session's entries from the platform's font table.
std::vector<TEnumFontEntry> SessionFontEntries();

class TEnumFontsItem;

class TEnumFontsSubItem {
public:
    TEnumFontsSubItem(TEnumFontsItem* aParent, const TEnumFontEntry& aEntry);
    const std::string& FaceName() const;
    const std::string& FullName() const { return fFullName; }
    const std::string& StyleName() const { return fStyleName; }
    bool Regular() const { return fRegular; }
    bool Italic() const { return fItalic; }
    bool Mono() const { return fMono; }
    bool Symbol() const { return fSymbol; }
    int32_t Weight() const { return fWeight; }
    uint32_t FontType() const { return fFontType; }
    uint32_t WinType() const { return fWinType; }

private:
    friend class TEnumFontsItem;
    TEnumFontsItem* fParent;
    std::string fFullName, fStyleName;
    bool fRegular = false, fItalic = false, fMono = false, fSymbol = false;
    int32_t fWeight = 0;
    uint32_t fFontType = 1, fWinType = 0;
};

class TEnumFontsItem {
public:
    // Takes the family's styles from aEntries (those of this face).
    TEnumFontsItem(std::string aFaceName, const std::vector<const TEnumFontEntry*>& aEntries);
    const std::string& FaceName() const { return fFaceName; }
    const std::vector<std::unique_ptr<TEnumFontsSubItem>>& SubItems() const { return fSubItems; }
    TEnumFontsSubItem* GetItem(const std::string& aFullName, uint32_t aType) const;

private:
    std::string fFaceName;
    std::vector<std::unique_ptr<TEnumFontsSubItem>> fSubItems;
};

class TEnumFonts : public std::recursive_mutex {
public:
    explicit TEnumFonts(TFontEnumerator aEnumerator = SessionFontEntries);

    void Refresh();
    void Clear();
    uint32_t Hash() const;
    size_t FontCount() const { return fItems.size(); }
    uint32_t StyleCount() const { return fStyleCount; }
    const std::vector<std::unique_ptr<TEnumFontsItem>>& Items() const { return fItems; }
    const std::string& UserSid() const { return fUserSid; }
    void SetUserSid(std::string aUserSid) { fUserSid = std::move(aUserSid); }

private:
    TFontEnumerator fEnumerator;
    std::vector<std::unique_ptr<TEnumFontsItem>> fItems;
    uint32_t fStyleCount = 0;
    std::string fUserSid;
};

// The LFLS payload: the update id, then the list as a grid whose first row carries the user.
std::string SerializeFontList(const TEnumFonts& aFonts, int32_t aUpdateId);

} // namespace clientlib
