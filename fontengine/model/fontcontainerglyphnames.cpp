// Glyph names: the basic name of one glyph, the automatic renaming of a whole font, and unique
// names.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/model/glyphnamedata.h"

#include "foundation/garbagecollector.h"
#include "foundation/strings.h"

namespace fontengine {

std::string TFontContainer::GenerateGlyphNameBasic(int aIndex) {
    TGlyphContainer& glyph = *Items(aIndex);
    const int32_t c = glyph.PreferredCodePoint();
    std::string name;
    if (TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster(); layer && c < 0) {
        if (aIndex == 0) name = ".notdef";
        const TOutlineBase* outline = layer->Outline();
        if (!outline || !outline->GetHasOutlines()) {
            const double aw = layer->Metrics().AW();
            if (aIndex == 1 && aw == 0) name = ".null";
            if (aIndex == 2 && aw > 0) name = "nonmarkingreturn";
        }
    }
    if (name.empty()) name = GlyphNameForCodepoint(c);
    return name;
}

void TFontContainer::AutoNameGlyphs() {
    auto newNames = std::make_unique<TNewNames>();
    try {
        for (TGlyphContainer* glyph : *this)
            newNames->AddFromGlyph(glyph);
        ClearGlyphNames();
        for (int i = 0; i < Count(); ++i) {
            const std::string name = GenerateGlyphNameBasic(i);
            if (!name.empty()) newNames->SetNewNameSmart(i, name);
        }
        newNames->ProcessSmartOnes();
        for (int i = 0; i < Count(); ++i)
            if (Glyph(i).Name().empty()) newNames->SetNewAsOriginal(i);
        // The layout model's substitution sources would name the glyphs left here; without its
        // naming hook they take their former names back.
        for (int i = 0; i < Count(); ++i)
            if (Glyph(i).Name().empty()) newNames->SetNewName(i, newNames->Items(i).OriginalName());
    } catch (...) {
        foundation::TGarbageCollector::Collect(std::move(newNames));
        throw;
    }
    foundation::TGarbageCollector::Collect(std::move(newNames));
}

void TFontContainer::ForceBasicUniqueGlyphNames() {
    TUniqueNameList unique;
    for (int i = 0; i < Count(); ++i) {
        TGlyphContainer& glyph = Glyph(i);
        std::string name = glyph.Name();
        const size_t first = name.find_first_not_of(' ');
        name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
        if (name.empty()) name = GenerateGlyphNameBasic(i);
        if (name.empty()) name = foundation::Format("%s%d", {"glyph", i});
        glyph.SetName(unique.ForceUniqueName(name));
    }
}

std::string TFontContainer::ForceUniqueGlyphName(TGlyphContainer& aGlyph, const std::string& aName) {
    std::string name = aName.empty() ? foundation::Format("Glyph.%.3d", {aGlyph.GlyphIndex()}) : aName;
    TGlyphContainer* other = nullptr;
    if (GlyphByNameEx(name, &aGlyph, other) && other && other != &aGlyph) {
        std::string base;
        int number = 0;
        if (!SplitNumericSuffix(name, base, number)) base = name, number = 0;
        do {
            ++number;
            name = foundation::Format("%s.%.3d", {base, number});
        } while (GlyphByName(name, other) && other);
    }
    return name;
}

void TFontContainer::ClearGlyphNames() {
    for (TGlyphContainer* glyph : *this)
        glyph->SetName("");
}

} // namespace fontengine
