/*
 * Loads the bytes into a class list, saves it and loads the result into a second list, aborting
 * when the two differ in count, names, glyphs or number of subclasses. A last strict load of the
 * raw bytes may refuse them, but only with the one exception type caught there.
 */
#include "fontengine/shaping/fuzz/kerningclassesfuzzinput.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/shaping/defclasses.h"

#include "foundation/stream.h"

#include <cstdlib>
#include <string>

using namespace fontengine;

namespace {

// Glyphs for the ASCII letters and digits and a few code points beyond.
TFontContainer& Font() {
    // Built on the first call and kept for the life of the process, shared by all inputs.
    static TFontContainer* font = [] {
        PrepareLayoutImport();
        auto* made = new TFontContainer();
        made->FontMasters().AddDefault();
        made->AddGlyph(TGlyphType::gtSimple).SetNameDirect(".notdef");
        int code = 0;
        for (int c : {0x41, 0x42, 0x56, 0x57, 0x61, 0x30, 0x31, 0x2C, 0x3B, 0x22, 0xC1, 0x20AC, 0x1F600}) {
            TGlyphContainer& glyph = made->AddGlyph(TGlyphType::gtSimple);
            // Names follow list order: 0x41 is g1, 0x1F600 is g13.
            glyph.SetNameDirect("g" + std::to_string(++code));
            made->AddCharacter(c, glyph.GlyphIndex());
        }
        return made;
    }();
    return *font;
}

} // namespace

int KerningClassesFuzzOneInput(const uint8_t* aData, size_t aSize) {
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    TFontKerningClasses classes(&Font());
    classes.LoadFromText(bytes);
    foundation::TMemoryStream saved;
    classes.SaveToStream(saved);
    saved.SetPosition(0);
    TFontKerningClasses again(&Font());
    // This strict load stands outside the try block, so a refusal of the saved form leaves the
    // function as an exception.
    again.SetStrict(true);
    // What was written must read back whole and alike.
    again.LoadFromStream(saved);
    if (again.Count() != classes.Count()) std::abort();
    for (int i = 0; i < classes.Count(); ++i)
        if (again[i]->Name() != classes[i]->Name() || again[i]->Glyphs() != classes[i]->Glyphs() ||
            again[i]->SubClasses().Count() != classes[i]->SubClasses().Count())
            std::abort();
    TFontKerningClasses strict(&Font());
    strict.SetStrict(true);
    try {
        strict.LoadFromText(bytes);
    } catch (const EFontKerningClassesException&) {
    }
    return 0;
}
