// The shaping fuzz input: the input's first byte picks the options (break point, layout
// mode, normalisation, single line, alternate index), the rest is marked-up text in UTF-16LE. The
// text is shaped over a small font whose lookups substitute one glyph by one, by two and by none,
// form ligatures, kern, attach marks and chain cursive glyphs, forwards and in reverse; then laid
// out, hit-tested and traced. Nothing may raise, crash or hang.
//
// A U+0000 ends the text: the bytes after it are a GPOS table, read with the real positioning
// lookups over the same glyphs, and the text is shaped with it too.
//
// A code unit U+FFFF ends the text; a byte then picks a GSUB lookup type (1 to 4, low bits) and
// its flags (high bits), and the bytes after it are that lookup's subtable. It is read by its own
// reader (which may refuse it), the text is shaped with it, and it is written and read back.
//
// An input that starts with "CX" fuzzes a contextual subtable instead: the next byte picks the table
// and lookup type (bit 3 GPOS; GSUB 5, 6 or 8 by the low three bits modulo 3, GPOS 7 or 8 by bit 0)
// and bit 4 the IgnoreMarks flag, two bytes (little-endian) give the subtable's length, the
// subtable's bytes follow, and the rest is text. The subtable is read as lookup 0 of a table whose
// lookup 1 substitutes (or positions) a to z, applied to the text, split and written again.
#include "fontengine/shaping/fuzz/shapingfuzzinput.h"

#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/gsubligature.h"
#include "fontengine/shaping/gsubmultiple.h"
#include "fontengine/shaping/gsubsingle.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/revchaincontext.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/tests/shapingfixture.h"

#include <array>

using namespace fontengine;
using namespace shapingtest;

namespace {

class TFuzzFont : public TShapingFont {
public:
    TFuzzFont() {
        for (char c = 'a'; c <= 'z'; ++c)
            AddGlyph(std::string(1, c), c);
        AddGlyph("space", ' ', 250);
        AddGlyph("f_i", -1, 900, gotLigature);
        AddGlyph("eacute", 0xE9);
        AddGlyph("acutecomb", 0x0301, 0, gotMark);
        AddGlyph("gravecomb", 0x0300, 0, gotMark);
        AddGlyph("beh", 0x0628);
        AddGlyph("beh.init", -1);
        AddGlyph("lam", 0x0644);
        AddGlyph("alef", 0x0627);
        AddGlyph("lam_alef", -1, 700, gotLigature);
        AddGlyph("fatha", 0x064E, 0, gotMark);
        AddGlyph("kasra", 0x0650, 0, gotMark);
        AddGlyph("shadda", 0x0651, 0, gotMark);
        AddGlyph("dottedcircle", 0x25CC);
        AddGlyph("alefhebrew", 0x05D0);
        AddGlyph("qamats", 0x05B8, 0, gotMark);
        AddGlyph("parenleft", '(');
        AddGlyph("parenright", ')');
        fBaseAnchor.SetCoords(250, 700);
        fMarkAnchor.SetCoords(-120, 500);
        fExit.SetCoords(500, 80);
        fEntry.SetCoords(0, 0);
        for (const char* script : {"latn", "arab", "DFLT"})
            FeatureSet->AddScript(script)->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());

        Feature("latn", "ccmp", Single<12>([this](TScriptSegment& s, int i) { // a -> a b
            if (!Is(s, i, "a")) return false;
            s.StoreSubstitutionMultiple(i, nullptr, s[i]->Glyph(), {Glyph("a"), Glyph("b")});
            return true;
        }));
        Feature("latn", "calt", Single<12>([this](TScriptSegment& s, int i) { // x deleted
            if (!Is(s, i, "x")) return false;
            s.StoreSubstitutionMultiple(i, nullptr, s[i]->Glyph(), {});
            return true;
        }));
        Feature("latn", "liga", Single<14>([this](TScriptSegment& s, int i) { // f (marks) i
            const int next = s.GetNextCompGlyph(i, IgnoreMarks, nullptr, nullptr);
            if (!Is(s, i, "f") || next < 0 || !Is(s, next, "i")) return false;
            s.StoreSubstitutionLigature(i, nullptr, {s[i], s[next]}, false, Glyph("f_i"));
            return true;
        }));
        Feature("latn", "salt", Single<17, true>([this](TScriptSegment& s, int i) { // e -> eacute, backwards
            if (!Is(s, i, "e")) return false;
            s.StoreSubstitutionSingle(i, nullptr, s[i]->Glyph(), Glyph("eacute"));
            return true;
        }));
        Feature("arab", "rlig", Single<14>([this](TScriptSegment& s, int i) {
            const int next = s.GetNextCompGlyph(i, IgnoreMarks, nullptr, nullptr);
            if (!Is(s, i, "lam") || next < 0 || !Is(s, next, "alef")) return false;
            s.StoreSubstitutionLigature(i, nullptr, {s[i], s[next]}, false, Glyph("lam_alef"));
            return true;
        }));
        Feature("arab", "init", Single<11>([this](TScriptSegment& s, int i) {
            if (!Is(s, i, "beh")) return false;
            s.StoreSubstitutionSingle(i, nullptr, s[i]->Glyph(), Glyph("beh.init"));
            return true;
        }));
        for (const char* script : {"latn", "arab"}) {
            Feature(script, "kern", Single<2>([this](TScriptSegment& s, int i) {
                const int next = s.GetNextCompGlyph(i, IgnoreMarks, nullptr, nullptr);
                if (next < 0 || s[i]->ActsAsMark()) return false;
                s.StorePair(i, next, nullptr, s[i]->Glyph(), s[next]->Glyph(), {0, 0, -50, 0}, {10, 0, 0, 0}, i % 2);
                return true;
            }));
            Feature(script, "mark", Single<3>([this](TScriptSegment& s, int i) {
                const int base = s.GetPrecedingBaseGlyph(i, 0, nullptr, nullptr, 3);
                if (!s[i]->ActsAsMark() || base < 0) return false;
                s.StoreMark(base, i, nullptr, nullptr, s[base]->Glyph(), s[i]->Glyph(), s[i]->ComponentIndex,
                            &fBaseAnchor, &fMarkAnchor, false, false);
                return true;
            }));
            Feature(script, "mkmk", Single<4>([this](TScriptSegment& s, int i) {
                const int base = s.GetPrecedingBaseGlyph(i, 0, nullptr, nullptr, 4);
                if (!s[i]->ActsAsMark() || base < 0) return false;
                s.StoreMark(base, i, nullptr, nullptr, s[base]->Glyph(), s[i]->Glyph(), 0, &fBaseAnchor,
                            &fMarkAnchor, false, false);
                return true;
            }));
        }
        auto* cursive = Single<7>([this](TScriptSegment& s, int i) {
            const int prev = s.GetPrecedingBaseGlyph(i, IgnoreMarks, nullptr, nullptr, 7);
            if (prev < 0 || s[i]->ActsAsMark()) return false;
            s.StoreMark(prev, i, nullptr, nullptr, s[prev]->Glyph(), s[i]->Glyph(), 0, &fExit, &fEntry, true, true);
            return true;
        });
        cursive->SetFlags(RightToLeft);
        Feature("arab", "curs", cursive);
    }

    const TVariationMetrics& Metrics() { return Font.DefaultMetrics(); }

private:
    static bool Is(TScriptSegment& aSegment, int aIndex, const char* aName) {
        return aSegment[aIndex]->IncludeGSUB && aSegment[aIndex]->GlyphName() == aName;
    }
    template <TLookupTypeCode Code, bool Reverse = false>
    TAbstractFeatureSetLookup* Single(std::function<bool(TScriptSegment&, int)> aApply) {
        return AddLookup<TFakeLookup<Code, Reverse>>(
            [aApply](TScriptSegment& aSegment, int aIndex, int) { return aApply(aSegment, aIndex); });
    }
    void Feature(const char* aScript, const char* aTag, TAbstractFeatureSetLookup* aLookup) {
        FeatureSet->AddLookupToFeature(aScript, aTag, aLookup);
    }

    TOTGPOSAnchor fBaseAnchor, fMarkAnchor, fExit, fEntry;
};

void Walk(const TOTLFDebugBase& aNode, size_t& aLength) {
    aLength += aNode.DisplayName().size() + size_t(aNode.GetIcon() + 1) + size_t(aNode.BreakPointState());
    if (auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
        for (auto& child : actions->Actions())
            Walk(*child, aLength);
}

// The subtable of the input read into a model of its own, applied to the text and written back.
void FuzzSubTable(TFuzzFont& aFont, const std::u16string& aText, const uint8_t* aData, size_t aSize) {
    if (aSize < 1) return;
    static const TAbstractFeatureSetLookupClass* const classes[] = {
        &LookupClassOf<TGSUBSingleLookup>(), &LookupClassOf<TGSUBMultipleLookup>(),
        &LookupClassOf<TGSUBAlternateLookup>(), &LookupClassOf<TGSUBLigatureLookup>()};
    TOpenTypeFeatureSet featureSet(&aFont.Font);
    featureSet.AddScript("latn")->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    TAbstractFeatureSetLookup* lookup = featureSet.AddLookup(*classes[aData[0] & 3]);
    lookup->SetFlags(aData[0] & 0x0E);
    featureSet.AddLookupToFeature("latn", "liga", lookup);
    TLayoutReadContext context(featureSet, ltGSUB,
                               std::string(reinterpret_cast<const char*>(aData + 1), aSize - 1));
    try {
        lookup->AddSubTable()->LoadFromTable(context, 0);
    } catch (const std::exception&) {
        return;
    }
    lookup->SortItems();
    lookup->SubTables()[0]->GetFullItemCount();
    lookup->SubTables()[0]->GetMaxContext();
    TGlyphRun run(&aFont.Font);
    run.ClearAndInit(false);
    run.AddText(aText, aFont.Glyph("a"));
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature("liga");
    for (auto& segment : run)
        if (!segment->FeatureTagsOnly) ApplyToRun(featureSet, *segment, tags, (aData[0] >> 4) - 1, false);
    try {
        TOpenTypeFeatureFontStream written;
        lookup->SubTables()[0]->SaveToFontStream(written, nullptr);
        TLayoutReadContext again(featureSet, ltGSUB, written.AsBytes());
        lookup->AddSubTable()->LoadFromTable(again, 0);
    } catch (const std::exception&) {
    }
}

void Put16(std::string& aBytes, uint32_t aValue) {
    aBytes.push_back(char(aValue >> 8));
    aBytes.push_back(char(aValue));
}

TFuzzFont& FuzzFont() {
    static TFuzzFont font;
    return font;
}

int ContextFuzzOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 3) return 0;
    static const bool registered = [] {
        RegisterShapingLookupClasses();
        return true;
    }();
    (void)registered;
    TFuzzFont& font = FuzzFont();
    const uint8_t selector = aData[0];
    const bool gpos = selector & 8;
    const uint16_t type = gpos ? (selector & 1 ? 8 : 7) : std::array<uint16_t, 3>{5, 6, 8}[(selector & 7) % 3];
    // Offsets of the built table are 16-bit.
    const size_t length = std::min<size_t>({size_t(aData[1] | aData[2] << 8), aSize - 3, 60000});
    const std::string subtable(reinterpret_cast<const char*>(aData + 3), length);
    std::u16string text;
    for (size_t i = 3 + length; i + 1 < aSize && text.size() < 64; i += 2)
        text += char16_t(aData[i] | aData[i + 1] << 8);

    // Header, empty script and feature lists, a lookup list of two lookups.
    std::string table;
    for (uint32_t value : {1u, 0u, 10u, 12u, 14u, 0u, 0u, 2u, 6u, uint32_t(6 + 8 + length)})
        Put16(table, value);
    for (uint32_t value : {uint32_t(type), uint32_t(selector & 16 ? IgnoreMarks : 0), 1u, 8u})
        Put16(table, value);
    table += subtable;
    // Lookup 1: SingleSubst format 1 (+1) or SinglePos format 1 (XAdvance 30) on a to z.
    for (uint32_t value : {1u, 0u, 1u, 8u})
        Put16(table, value);
    const std::initializer_list<uint32_t> single = {1u, 6u, 1u, 2u, 1u, uint32_t(font.Glyph("a")->GlyphIndex()),
                                                    uint32_t(font.Glyph("z")->GlyphIndex()), 0u};
    const std::initializer_list<uint32_t> position = {1u, 8u, 4u, 30u, 2u, 1u, uint32_t(font.Glyph("a")->GlyphIndex()),
                                                      uint32_t(font.Glyph("z")->GlyphIndex()), 0u};
    for (uint32_t value : gpos ? position : single)
        Put16(table, value);

    TOpenTypeFeatureSet set(&font.Font);
    try {
        if (gpos)
            TGPOSOpenTypeFeatureSetReader(&set).LoadFromBytes(table);
        else
            TGSUBOpenTypeFeatureSetReader(&set).LoadFromBytes(table);
    } catch (const foundation::Exception&) {
        return 0;
    }
    TGlyphRun run(&font.Font);
    run.ClearAndInit(false, true);
    run.AddText(text, font.Glyph("a"));
    run.Prepare(0);
    for (auto& segment : run)
        for (auto* lookup : set.Lookups()) {
            segment->DebugData()->StoreLookup(lookup, -1);
            lookup->ApplyToRunFull(segment.get(), 0);
        }
    size_t written = 0;
    set.UpdateIds();
    set.Lookups().SplitSubTables();
    for (auto* lookup : set.Lookups()) {
        if (auto* rev = dynamic_cast<TGSUBRevChainingContextLookup*>(lookup)) rev->SaveToInternalStream();
        for (auto* sub : lookup->SubTables()) {
            foundation::TMemoryStream stream;
            try {
                sub->SaveToFontStream(stream, nullptr);
            } catch (const foundation::Exception&) {
            }
            written += size_t(stream.Size());
        }
    }
    size_t traced = 0;
    Walk(*run.DebugRoot(), traced);
    return written + traced == size_t(-1);
}

// The text shaped with the features of a GPOS table read over the fuzz font's glyphs.
void ShapeWithTable(TFuzzFont& aFont, const std::u16string& aText, const uint8_t* aTable, size_t aSize) {
    static const bool registered = (RegisterShapingLookupClasses(), true);
    (void)registered;
    TOpenTypeFeatureSet set(&aFont.Font);
    try {
        TGPOSOpenTypeFeatureSetReader(&set).LoadFromBytes(std::string(reinterpret_cast<const char*>(aTable), aSize));
    } catch (const foundation::Exception&) {
        return;
    }
    TOpenTypeFeatureTagRecList tags;
    tags.AddDefaultFeatures();
    tags.AddFeature("cpsp");
    TShapeRequest request;
    request.Text = aText;
    request.FeatureSet = &set;
    request.Features = &tags;
    request.Layout = TShapeLayout{{0, 0, 300, 3000}, 0.05, {0, 0}};
    request.Layout->DrawMode = TGlyphDrawMode::gdmMonochrome;
    request.Layout->Metrics = &aFont.Metrics();
    TGlyphRun run(&aFont.Font);
    const TShapeOutcome shaped = ShapeText(run, request);
    // A lookup that raises is a fault the fuzzer reports.
    if (shaped.Error) std::rethrow_exception(shaped.Error);
}

} // namespace

int ShapingFuzzOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize >= 2 && aData[0] == 'C' && aData[1] == 'X') return ContextFuzzOneInput(aData + 2, aSize - 2);
    if (aSize < 1) return 0;
    TFuzzFont& font = FuzzFont();
    const uint8_t flags = aData[0];
    std::u16string text;
    size_t end = 1;
    char16_t stop = 1;
    for (; end + 1 < aSize && text.size() < 256; end += 2) {
        const char16_t unit = char16_t(aData[end] | aData[end + 1] << 8);
        if (unit == 0xFFFF || unit == 0) {
            stop = unit;
            break;
        }
        text += unit;
    }
    if (stop == 0xFFFF) {
        FuzzSubTable(font, text, aData + end + 2, aSize - end - 2);
        return 0;
    }
    if (stop == 0) ShapeWithTable(font, text, aData + end + 2, aSize - end - 2);

    TOpenTypeFeatureTagRecList tags;
    tags.AddDefaultFeatures();
    tags.AddFeature("salt");
    if (flags & 2) tags.AddFeature(cNormalizeFeatureTag);
    TShapeRequest request;
    request.Text = text;
    request.MarkedUp = true;
    request.ActiveGlyph = font.Glyph("a");
    request.FeatureSet = font.FeatureSet.get();
    request.Features = &tags;
    request.AlternateIndex = (flags >> 5) - 1;
    request.LayoutMode = flags & 4;
    request.Trace = true;
    request.BreakPoint = flags & 1 ? flags >> 4 : -1;
    TGlyphRun run(&font.Font);
    const TShapeOutcome shaped = ShapeText(run, request);
    // A lookup that raises is a fault the fuzzer reports.
    if (shaped.Error) std::rethrow_exception(shaped.Error);
    run.AddMissingCharsToDebug();
    run.StoreExtendedGlyphInfo();
    run.CalcPositions({0, 0, 300, 3000}, 0.05, {0, 0}, flags & 8, true, font.Metrics(), true,
                      TGlyphDrawMode::gdmMonochrome);
    for (int y = 0; y < 200; y += 37)
        run.GlyphAtPos({double(y % 300), double(y)}, true);
    TGlyphPositioningList list;
    run.AddGlyphsInRect({0, 0, 150, 150}, list);
    list.Merge(list);
    size_t length = run.ToText().size();
    Walk(*run.DebugRoot(), length);
    run.DebugRoot()->RemoveUnused();
    return length == size_t(-1);
}
