// Glyph names: the basic name of one glyph, the automatic renaming of a whole font, and unique
// names.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/model/glyphnamedata.h"
#include "fontengine/outlines/outlinecomposite.h"

#include "foundation/garbagecollector.h"
#include "foundation/strings.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace fontengine {

// Names come from position and metrics only when the glyph has a default master and no code point
// (c below zero). A mapped glyph at index 0 is therefore named from its code point, not .notdef.
// The result can be empty, and the callers here test for that.
std::string TFontContainer::GenerateGlyphNameBasic(int aIndex) {
    TGlyphContainer& glyph = *Items(aIndex);
    const int32_t c = glyph.PreferredCodePoint();
    std::string name;
    if (TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster(); layer && c < 0) {
        if (aIndex == 0) name = ".notdef";
        const TOutlineBase* outline = layer->Outline();
        // The two names below need a glyph that draws nothing, and the advance width decides
        // between them: index 1 with width 0 becomes .null, while index 1 with width 500 gets no
        // name here and goes on to the code point lookup.
        if (!outline || !outline->GetHasOutlines()) {
            const double aw = layer->Metrics().AW();
            if (aIndex == 1 && aw == 0) name = ".null";
            if (aIndex == 2 && aw > 0) name = "nonmarkingreturn";
        }
    }
    if (name.empty()) name = GlyphNameForCodepoint(c);
    return name;
}

// Works in passes, from the strongest source of a name to the weakest; after the first pass, each
// one handles only the glyphs whose name is still empty.
void TFontContainer::AutoNameGlyphs() {
    auto newNames = std::make_unique<TNewNames>();
    try {
        for (TGlyphContainer* glyph : *this)
            newNames->AddFromGlyph(glyph);
        // Must come after the walk above: from here on the former names exist only in newNames,
        // and an empty name marks a glyph as not yet named.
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
        // The failing path hands the list over too, since the hand-over at the end is not reached
        // once the exception is rethrown.
        foundation::TGarbageCollector::Collect(std::move(newNames));
        throw;
    }
    foundation::TGarbageCollector::Collect(std::move(newNames));
}

// Glyphs are handled in index order against a list that starts empty, so a name is compared with
// those of lower glyphs, not with names still to come.
void TFontContainer::ForceBasicUniqueGlyphNames() {
    TUniqueNameList unique;
    for (int i = 0; i < Count(); ++i) {
        TGlyphContainer& glyph = Glyph(i);
        std::string name = glyph.Name();
        const size_t first = name.find_first_not_of(' ');
        // Trims spaces only, at both ends: for "  a b " first is 2 and the last non-space is 4, so
        // three characters, "a b", remain. A name of spaces alone becomes empty and gets a
        // generated one.
        name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
        if (name.empty()) name = GenerateGlyphNameBasic(i);
        if (name.empty()) name = foundation::Format("%s%d", {"glyph", i});
        glyph.SetName(unique.ForceUniqueName(name));
    }
}

// Returns a free name without setting it. An empty request for glyph 5 starts as "Glyph.005".
std::string TFontContainer::ForceUniqueGlyphName(TGlyphContainer& aGlyph, const std::string& aName) {
    std::string name = aName.empty() ? foundation::Format("Glyph.%.3d", {aGlyph.GlyphIndex()}) : aName;
    TGlyphContainer* other = nullptr;
    // A name held by aGlyph itself is no clash and is returned unchanged.
    if (GlyphByNameEx(name, &aGlyph, other) && other && other != &aGlyph) {
        std::string base;
        int number = 0;
        // Without a numeric suffix, counting starts at 1: a taken "alt" tries "alt.001", then
        // "alt.002". With one, it goes on from the number found.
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

// Writes one line per mapped code point, such as "0041;A", in the order of the character list. A
// glyph with several code points gets several lines.
void TFontContainer::StoreCodepointGlyphNamePairs(const std::string& aFilename) {
    std::string text;
    for (int i = 0; i < fCharacters.Count(); ++i) {
        TCharacterContainer& entry = fCharacters.Items(i);
        const int64_t c = entry.Codepoint();
        const std::string& name = entry.Glyph()->Name();
        // Unmapped entries (negative codes), control codes below 32 and the private use area are
        // left out.
        if (name.empty() || c < 32 || (c >= 0xE000 && c <= 0xF8FF)) continue;
        // Lower-case digits: the foundation's formatter writes upper case.
        char code[24];
        std::snprintf(code, sizeof code, "%04x", unsigned(c));
        if (name == std::string("uni") + code) continue;
        text += std::string(code) + ";" + name + "\n";
    }
    // Binary mode keeps each line end a single "\n" on Windows too; an existing file is replaced.
    std::ofstream file(aFilename, std::ios::binary | std::ios::trunc);
    if (!file) RaiseFontExceptionFmt("Cannot create %s", {aFilename});
    file << text;
}

// With aNew a glyph is inserted at aIndex; otherwise the one there stays and its default outline
// is replaced by an empty composite. Both then take their members from the definition.
void TFontContainer::DoAddGlyphByDefinition(const std::string& aDefinition, int aIndex, bool aNew) {
    TLigatureDefinition definition(aDefinition);
    const bool hasComponents = !definition.Components().empty();
    TGlyphContainer* glyph;
    if (aNew) {
        glyph = &InsertGlyph(aIndex, TGlyphType::gtComposite);
        glyph->SetName(definition.GlyphName());
        if (hasComponents) glyph->SetAutoAttach(true);
        // A code point that already has a glyph keeps it; the new glyph then gets the name but no
        // mapping.
        const int32_t code = CodepointFromName(definition.GlyphName());
        // By the glyph itself: one inserted before the end has its number only once the font's
        // glyphs are numbered again.
        if (code >= 0 && GlyphIndexByCodepoint(code) == -1)
            fCharacters.Add(std::make_unique<TCharacterContainer>(code, glyph));
    } else {
        glyph = Items(aIndex);
        glyph->Layers().DefaultMaster()->CreateOutlineComposite();
    }
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    if (TOutlineComposite* composite = layer->GetOutlineComposite())
        for (const std::string& component : definition.Components()) {
            // A component that matches no glyph is skipped, so the composite can end up with fewer
            // members than the definition lists, or none.
            TGlyphContainer* member = nullptr;
            if (GlyphFromDefinition(component, member) && member)
                composite->Members().Add().SetGlyphContainer(member);
        }
    if (hasComponents) {
        glyph->SetOTType2BasedOnCompositeMembers();
        glyph->DoPositionGlyphMembers();
    }
    // An empty composite is no composite.
    if (const TOutlineComposite* composite = layer->GetOutlineComposite();
        composite && composite->Members().Count() == 0)
        layer->CreateOutlineEmpty();
    // Tested after the empty composite is dropped, so a glyph whose components were all missing
    // gets a default width as well: 800 for 1000 units per em, 1638 for 2048.
    if (!layer->OutlineIsComposite() &&
        (glyph->OTTypeUsed() == gotBase || glyph->OTTypeUsed() == gotLigature))
        layer->Metrics().InitAW(std::nearbyint(fGlobalMetrics.fUnitsPerEm * 0.8));
}

} // namespace fontengine
