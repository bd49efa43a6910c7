#include "clientlib/enumfonts.h"

#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "platform/fonts.h"
#include "service/payloads/murmur.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace clientlib {

namespace {

// At most aUnits UTF-16 code units, never splitting a pair.
std::string CutUnits(const std::string& aText, size_t aUnits) {
    std::u16string wide = foundation::Utf8ToUtf16(aText);
    if (wide.size() <= aUnits) return aText;
    size_t n = aUnits;
    if (n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
    return foundation::Utf16ToUtf8(std::u16string_view(wide).substr(0, n));
}

std::string Lower(std::string aText) {
    std::transform(aText.begin(), aText.end(), aText.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return aText;
}

bool Contains(const std::string& aText, const char* aWord) {
    return Lower(aText).find(aWord) != std::string::npos;
}

// The style words of a full name after its family, as the session's font table reports them.
std::string StyleOf(const platform::TFontFace& aFace) {
    std::string style;
    if (aFace.FullName.size() > aFace.FaceName.size() &&
        aFace.FullName.compare(0, aFace.FaceName.size(), aFace.FaceName) == 0)
        style = aFace.FullName.substr(aFace.FaceName.size());
    style.erase(0, style.find_first_not_of(" -"));
    return style.empty() ? "Regular" : style;
}

int32_t WeightOf(const std::string& aStyle) {
    static const std::pair<const char*, int32_t> weights[] = {
        {"thin", 100},      {"extralight", 200}, {"ultralight", 200}, {"light", 300},
        {"medium", 500},    {"semibold", 600},   {"demibold", 600},   {"extrabold", 800},
        {"ultrabold", 800}, {"black", 900},      {"heavy", 900},      {"bold", 700}};
    std::string style = Lower(aStyle);
    style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
    for (const auto& [word, weight] : weights)
        if (style.find(word) != std::string::npos) return weight;
    return 400;
}

uint32_t FontTypeOf(uint32_t aNtmFlags) {
    if (aNtmFlags & NTM_PS_OPENTYPE) return 3;
    if (aNtmFlags & NTM_TT_OPENTYPE) return 2;
    if (aNtmFlags & NTM_TYPE1) return 5;
    return 1;
}

} // namespace

std::vector<TEnumFontEntry> SessionFontEntries() {
    std::vector<TEnumFontEntry> entries;
    for (const platform::TFontFace& face : platform::EnumFontFaces()) {
        TEnumFontEntry entry;
        entry.FaceName = face.FaceName;
        entry.FullName = face.FullName.empty() ? face.FaceName : face.FullName;
        entry.StyleName = StyleOf(face);
        entry.CharSet = face.CharSet;
        entry.Italic = Contains(entry.StyleName, "italic") || Contains(entry.StyleName, "oblique");
        entry.Weight = WeightOf(entry.StyleName);
        entry.PitchAndFamily = face.PitchAndFamily;
        entry.NtmFlags = (face.FormatFlags & platform::kFacePostScript) ? NTM_PS_OPENTYPE : NTM_TT_OPENTYPE;
        entry.FontType = TRUETYPE_FONTTYPE;
        entries.push_back(std::move(entry));
    }
    return entries;
}

TEnumFontsSubItem::TEnumFontsSubItem(TEnumFontsItem* aParent, const TEnumFontEntry& aEntry)
    : fParent(aParent), fFullName(CutUnits(aEntry.FullName, 64)), fStyleName(CutUnits(aEntry.StyleName, 32)),
      fItalic(aEntry.Italic), fWeight(aEntry.Weight), fFontType(FontTypeOf(aEntry.NtmFlags)),
      fWinType(aEntry.FontType) {}

const std::string& TEnumFontsSubItem::FaceName() const {
    return fParent->FaceName();
}

TEnumFontsItem::TEnumFontsItem(std::string aFaceName, const std::vector<const TEnumFontEntry*>& aEntries)
    : fFaceName(std::move(aFaceName)) {
    for (const TEnumFontEntry* entry : aEntries) {
        // Raster fonts and unknown kinds are not reported.
        if (entry->FontType != DEVICE_FONTTYPE && entry->FontType != TRUETYPE_FONTTYPE) continue;
        TEnumFontsSubItem* item = GetItem(CutUnits(entry->FullName, 64), entry->FontType);
        if (!item) {
            fSubItems.push_back(std::make_unique<TEnumFontsSubItem>(this, *entry));
            item = fSubItems.back().get();
        }
        // Collected over the character sets a style is reported for, never reset.
        if (entry->CharSet == SYMBOL_CHARSET) item->fSymbol = true;
        if (entry->PitchAndFamily & FIXED_PITCH) item->fMono = true;
    }
}

TEnumFontsSubItem* TEnumFontsItem::GetItem(const std::string& aFullName, uint32_t aType) const {
    for (const auto& item : fSubItems)
        if (item->FullName() == aFullName && item->WinType() == aType) return item.get();
    return nullptr;
}

TEnumFonts::TEnumFonts(TFontEnumerator aEnumerator) : fEnumerator(std::move(aEnumerator)) {}

void TEnumFonts::Clear() {
    fItems.clear();
    fStyleCount = 0;
}

void TEnumFonts::Refresh() {
    Clear();
    const std::vector<TEnumFontEntry> entries = fEnumerator ? fEnumerator() : std::vector<TEnumFontEntry>{};
    // Faces sorted and listed once without regard to case; the first spelling seen names the family.
    std::map<std::string, std::pair<std::string, std::vector<const TEnumFontEntry*>>> faces;
    for (const TEnumFontEntry& entry : entries) {
        const std::string face = CutUnits(entry.FaceName, 32);
        auto& slot = faces[Lower(face)];
        if (slot.first.empty()) slot.first = face;
    }
    // Each face's styles are those whose face name matches it without regard to case.
    for (const TEnumFontEntry& entry : entries)
        faces[Lower(CutUnits(entry.FaceName, 32))].second.push_back(&entry);
    for (auto& [key, face] : faces) {
        auto item = std::make_unique<TEnumFontsItem>(face.first, face.second);
        if (item->SubItems().empty()) continue;
        fStyleCount += uint32_t(item->SubItems().size());
        fItems.push_back(std::move(item));
    }
}

uint32_t TEnumFonts::Hash() const {
    uint32_t h = 0;
    for (const auto& item : fItems)
        for (const auto& style : item->SubItems()) {
            h = service::TMurmurHash2::HashString(foundation::Utf8ToUtf16(style->FullName()), h);
            h = service::TMurmurHash2::HashString(foundation::Utf8ToUtf16(style->StyleName()), h);
        }
    return h;
}

std::string SerializeFontList(const TEnumFonts& aFonts, int32_t aUpdateId) {
    std::string data(4, '\0');
    std::memcpy(data.data(), &aUpdateId, 4);
    foundation::TBinarySerializer writer;
    writer.Write(int8_t(9));
    writer.Write(aFonts.StyleCount() + 1);
    for (const char* column :
         {"fullname", "facename", "style", "italic", "symbol", "mono", "weight", "type", "wintype"})
        writer.WriteString(column);
    auto writeRow = [&writer](const std::string& aFull, const std::string& aFace, const std::string& aStyle,
                              bool aItalic, bool aSymbol, bool aMono, int32_t aWeight, uint32_t aType,
                              uint32_t aWinType) {
        writer.WriteString(aFull);
        writer.WriteString(aFace);
        writer.WriteString(aStyle);
        writer.Write(aItalic);
        writer.Write(aSymbol);
        writer.Write(aMono);
        writer.Write(aWeight);
        writer.Write(aType);
        writer.Write(aWinType);
    };
    writeRow("UserSID", aFonts.UserSid(), "", true, true, true, 0, 0, 0);
    for (const auto& item : aFonts.Items())
        for (const auto& s : item->SubItems())
            writeRow(s->FullName(), item->FaceName(), s->StyleName(), s->Italic(), s->Symbol(), s->Mono(),
                     s->Weight(), s->FontType(), s->WinType());
    return data + writer.AsRawByteString();
}

} // namespace clientlib
