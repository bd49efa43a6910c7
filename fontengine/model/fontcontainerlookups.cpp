// Lookups of the font container: glyphs by code point, name and definition, character ranges,
// names and a few derived font values.
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "foundation/strings.h"

#include <algorithm>
#include <set>

namespace fontengine {

using namespace foundation;

namespace {

// The added "$" marks the text as hexadecimal, so "0041" gives 65. Text that does not parse gives
// -1, the callers' sign for no code point.
int64_t HexOrMinusOne(std::string_view aText) {
    int64_t value;
    return TryStrToInt("$" + std::string(aText), value) ? value : -1;
}

} // namespace

// UpdateIndexes runs before the search so that fCharacters answers for the current glyphs. On a
// miss aGlyph is null, never the caller's old pointer.
bool TFontContainer::GlyphByCodepoint(int64_t aCodePoint, TGlyphContainer*& aGlyph) {
    UpdateIndexes();
    aGlyph = nullptr;
    int index;
    if (!fCharacters.Find(aCodePoint, index)) return false;
    aGlyph = fCharacters.Items(index).Glyph();
    return true;
}

int32_t TFontContainer::GlyphIndexByCodepoint(int64_t aCodepoint) {
    TGlyphContainer* glyph;
    return GlyphByCodepoint(aCodepoint, glyph) ? glyph->GlyphIndex() : -1;
}

TCharacterContainer* TFontContainer::CharacterByCodepoint(int64_t aCodepoint) {
    int index;
    return fCharacters.Find(aCodepoint, index) ? &fCharacters.Items(index) : nullptr;
}

bool TFontContainer::GlyphByName(std::string_view aName, TGlyphContainer*& aGlyph) {
    return GlyphByNameEx(aName, nullptr, aGlyph);
}

// The search name is trimmed, then compared exactly, case included. A blank name finds nothing, so
// this lookup cannot reach unnamed glyphs.
bool TFontContainer::GlyphByNameEx(std::string_view aName, const TGlyphContainer* aCurrentGlyph,
                                   TGlyphContainer*& aGlyph) {
    aGlyph = nullptr;
    std::string name = foundation::Trim(aName);
    if (name.empty()) return false;
    UpdateIndexes();
    // While the count is above zero, a binary search in a sorted name list replaces the walk over
    // the glyphs. The list is filled here only when empty, so code that renames or removes glyphs
    // meanwhile has to clear it.
    if (fFastGlyphNameSearchCount > 0) {
        if (fGlyphNameSearcher.empty()) {
            for (TGlyphContainer* glyph : *this)
                fGlyphNameSearcher.emplace_back(glyph->Name(), glyph);
            // A stable sort keeps glyphs that share a name in font order, so lower_bound lands on
            // the first of them.
            std::stable_sort(fGlyphNameSearcher.begin(), fGlyphNameSearcher.end(),
                             [](auto& a, auto& b) { return a.first < b.first; });
        }
        auto at = std::lower_bound(fGlyphNameSearcher.begin(), fGlyphNameSearcher.end(), name,
                                   [](auto& entry, const std::string& n) { return entry.first < n; });
        if (at == fGlyphNameSearcher.end() || at->first != name) return false;
        aGlyph = at->second;
        return true;
    }
    // A glyph passed as aCurrentGlyph is skipped by address, which lets it ask whether another
    // glyph already bears its name.
    for (TGlyphContainer* glyph : *this)
        if (glyph != aCurrentGlyph && glyph->Name() == name) {
            aGlyph = glyph;
            return true;
        }
    return false;
}

int32_t TFontContainer::GlyphIndexByName(std::string_view aName) {
    TGlyphContainer* glyph;
    return GlyphByName(aName, glyph) ? glyph->GlyphIndex() : -1;
}

// Each reading is tried only while the earlier ones have failed, so their order settles ambiguous
// text: "65" means a glyph of that name if there is one, and otherwise can be read as code point
// 65.
bool TFontContainer::GlyphFromDefinition(std::string_view aText, TGlyphContainer*& aGlyph) {
    aGlyph = nullptr;
    std::string text = foundation::Trim(aText);
    if (text.empty()) return false;
    if (GlyphByName(text, aGlyph)) return true;
    int64_t code = -1;
    std::vector<int32_t> codepoints;
    // A name that yields several code points, as a ligature's may, identifies no single character
    // and is not used here.
    if (GlyphNameToCodepoints(text, codepoints) && codepoints.size() == 1) code = codepoints.front();
    if (code < 0) code = ListCodepointForGlyphName(text);
    if (code < 0 && !TryStrToInt(text, code)) code = -1;
    // This form needs exactly four digits: "uni0041" gives 65. The next one takes four to six
    // after the "u", so "u1F600" gives 0x1F600.
    if (code < 0 && text.size() == 7 && text.compare(0, 3, "uni") == 0) code = HexOrMinusOne(text.substr(3));
    if (code < 0 && text.size() >= 5 && text.size() <= 7 && text[0] == 'u')
        code = HexOrMinusOne(text.substr(1));
    return IsValidCodepoint(code) && GlyphByCodepoint(code, aGlyph);
}

// On a miss, Find leaves index at the insertion point: the next higher entry stands there and the
// next lower one just before it. With entries 65 and 70, code point 68 gives 1 as a first bound
// and 0 as a last bound; -1 means there is no entry on that side.
int TFontContainer::FindCharacterIndex(int64_t aCodepoint, bool aFirst) {
    int index;
    if (fCharacters.Find(aCodepoint, index)) return index;
    if (aFirst) return index < fCharacters.Count() ? index : -1;
    return index - 1;
}

// Both ends of the range are inclusive, and the start is raised to 32 if lower. Symbol fonts get
// an info with nothing counted. aCharacterRange may be null; otherwise entries are appended to
// what it already holds.
TCharRangeInfo TFontContainer::GetCharacterRangeEx(int64_t aCodepointStart, int64_t aCodepointEnd,
                                                   TCharacterRange* aCharacterRange) {
    TCharRangeInfo info;
    if (fIsSymbol) return info;
    if (aCodepointStart < 32) aCodepointStart = 32;
    int first = FindCharacterIndex(aCodepointStart, true);
    int last = FindCharacterIndex(aCodepointEnd, false);
    if (first < 0 || last < 0) return info;
    // A range that falls into a gap runs no iteration: with entries 65 and 70, asking for 66 to 69
    // gives first 1 and last 0.
    for (int i = first; i <= last; ++i) {
        TCharacterContainer& entry = fCharacters.Items(i);
        if (entry.IsUndefined())
            ++info.CountUndefined;
        else
            ++info.CountDefined;
        if (aCharacterRange) aCharacterRange->push_back(&entry);
    }
    return info;
}

// Searches the code point order from both ends and stops at the first usable entry each time. The
// first two results are code points, the last two the glyph indexes of those entries; with no
// usable entry they stay 0, 0, -1 and -1.
void TFontContainer::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex,
                                          int32_t& aFirstCharIndexIndex, int32_t& aLastCharIndexIndex) const {
    aFirstIndex = aLastIndex = 0;
    aFirstCharIndexIndex = aLastCharIndexIndex = -1;
    auto usable = [](TCharacterContainer& e) {
        return e.Codepoint() >= 0 && e.Glyph()->GlyphIndex() > 0 &&
               !IsSpecialControlCode(int32_t(e.Codepoint()));
    };
    for (int i = 0; i < fCharacters.Count(); ++i)
        if (TCharacterContainer& entry = fCharacters.Items(i); usable(entry)) {
            aFirstIndex = int32_t(entry.Codepoint());
            aFirstCharIndexIndex = entry.Glyph()->GlyphIndex();
            break;
        }
    for (int i = fCharacters.Count() - 1; i >= 0; --i)
        if (TCharacterContainer& entry = fCharacters.Items(i); usable(entry)) {
            aLastIndex = int32_t(entry.Codepoint());
            aLastCharIndexIndex = entry.Glyph()->GlyphIndex();
            break;
        }
}

// Splits at the first dot, then splits the base at underscores and swaps each part for its
// other-case glyph's name. If a, b, A and B exist, "a_b.sc" gives two members, gncLower and
// "A_B.sc". Parts that cannot be resolved count as members and keep their spelling.
TGlyphNameExtendedInfo TFontContainer::GetGlyphNameInfo(std::string_view aName) {
    TGlyphNameExtendedInfo info;
    info.GlyphName = aName;
    std::string base, suffix;
    size_t dot = aName.find('.');
    base = aName.substr(0, dot);
    if (dot != std::string_view::npos) suffix = aName.substr(dot + 1);
    std::vector<std::string> parts = SplitDelimitedText(base, '_');
    for (auto& part : parts) {
        ++info.Members;
        TGlyphContainer* glyph = nullptr;
        if (!GlyphByName(part, glyph) || !UnicodeNames) continue;
        const TUnicodeMapping* data = UnicodeNames->GetUnicodeCodePointInfo(glyph->FirstCodePoint());
        if (!data) continue;
        int32_t other = -1;
        if (data->GeneralCategory == gcUppercaseLetter) {
            // The first cased part sets the case, a later part of the opposite case turns it to
            // mixed, and mixed then stays.
            info.GNCase = info.GNCase == gncLower       ? gncMixed
                          : info.GNCase == gncUndefined ? gncUpper
                                                        : info.GNCase;
            other = data->LowercaseMapping;
        } else if (data->GeneralCategory == gcLowercaseLetter) {
            info.GNCase = info.GNCase == gncUpper       ? gncMixed
                          : info.GNCase == gncUndefined ? gncLower
                                                        : info.GNCase;
            other = data->UppercaseMapping;
        }
        TGlyphContainer* otherGlyph = nullptr;
        if (other > 0 && GlyphByCodepoint(other, otherGlyph)) part = otherGlyph->Name();
    }
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i)
        joined += (i ? "_" : "") + parts[i];
    info.GNOtherCase = suffix.empty() ? joined : joined + "." + suffix;
    return info;
}

// All new names are worked out and made unique in a separate list before the first one is stored,
// so the glyphs' old names remain readable until then.
void TFontContainer::ForceValidPostScriptNames(bool aAsCFF) {
    bool notdefSeen = false;
    int running = 0;
    std::vector<std::string> names(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        TGlyphContainer& glyph = Glyph(i);
        std::string name;
        if (!notdefSeen && glyph.Name() == ".notdef") {
            notdefSeen = true;
            name = ".notdef";
        } else {
            // The release name of a Unicode font's glyph is its own name until release names are built.
            name = fIsSymbol ? MakeValidGlyphName(glyph.Name()) : MakeValidGlyphName(glyph.Name());
            if (aAsCFF) name = MakeValidPostScriptName(name);
        }
        if (name.empty()) name = "_" + std::to_string(++running);
        names[size_t(i)] = name;
    }
    std::set<std::string> used;
    // Mapped glyphs go first and so have first claim on a plain name. If a mapped and an unmapped
    // glyph both come out as "A", the unmapped one becomes "A.1", or "A.2" if that is taken.
    auto pass = [&](bool aMapped) {
        for (int i = 0; i < Count(); ++i) {
            if (Glyph(i).IsMapped() != aMapped) continue;
            std::string& name = names[size_t(i)];
            if (used.count(name))
                for (int n = 1;; ++n)
                    if (std::string candidate = name + "." + std::to_string(n); !used.count(candidate)) {
                        name = candidate;
                        break;
                    }
            used.insert(name);
        }
    };
    pass(true);
    pass(false);
    // Stored directly: renaming for output is no editing change.
    for (int i = 0; i < Count(); ++i)
        Glyph(i).SetNameDirect(names[size_t(i)]);
}

std::string TFontContainer::CalcFileName() {
    return BuildPostScriptName(fGlobalMetrics.fFontName.DefaultName(),
                               GetDefaultVarInstance().fStyleName.DefaultName());
}

// The first colour layer in the font that draws this glyph decides the entry. Only a glyph that no
// colour layer draws falls back to a colour match in the first palette.
int32_t TFontContainer::GetBestColorIndex(int32_t aGlyphIndex) {
    TFontPalette& palette = fPalettes.Items(0);
    TGlyphContainer* target = Items(aGlyphIndex);
    for (TGlyphContainer* glyph : *this)
        for (int i = 0; i < std::as_const(*glyph).ColorGlyphs().Count(); ++i)
            if (std::as_const(*glyph).ColorGlyphs().Items(i).Glyph() == target)
                return std::as_const(*glyph).ColorGlyphs().Items(i).PaletteEntryIndex();
    return palette.FindClosestColor(0xFF0000FF);
}

bool TFontContainer::HasDependancy(int32_t aGlyphIndex) const {
    for (TGlyphContainer* glyph : *this)
        if (glyph->Layers().UsesGlyph(aGlyphIndex)) return true;
    return false;
}

// aSlntValue replaces the italic angle only if the font has a used "slnt" axis; null keeps the
// italic angle. The result is held within 60 degrees either way, so -75 becomes -60.
TSlantData TFontContainer::SlantData(const double* aSlntValue) const {
    TSlantData data;
    data.SlantOffset = fDefaultMetrics.f_hcof;
    data.SlantAngle = fDefaultMetricsEx.fItalicAngle;
    if (aSlntValue)
        for (int i = 0; i < fVariationAxes.Count(); ++i)
            if (fVariationAxes.Get(i).AxisTag == "slnt" && fVariationAxes.Get(i).axisUsed)
                data.SlantAngle = *aSlntValue;
    data.SlantAngle = std::clamp(data.SlantAngle, -60.0, 60.0);
    return data;
}

// A height below a tenth of the em, zero and negative ones included, is replaced by the full em.
// At 1000 units, 80 becomes 1000 while 100 is kept.
int32_t TFontContainer::GetSafeLineHeight(const TVariationMetrics& aActiveMetrics) const {
    int32_t height = aActiveMetrics.f_hcla - aActiveMetrics.f_hcld;
    return fGlobalMetrics.fUnitsPerEm / 10.0 > height ? fGlobalMetrics.fUnitsPerEm : height;
}

// Measures reference glyphs that carry the same suffixes as aGlyph: H, or h for a cap suffix, and
// x otherwise. A name without suffixes returns the freshly initialised metrics.
TGlyphMetrics TFontContainer::GetMetricsByGlyphName(const TGlyphContainer& aGlyph) {
    TGlyphMetrics metrics;
    metrics.Init();
    TComplexGlyphName name(aGlyph.Name());
    if (name.SuffixList().empty()) return metrics;
    metrics.Suffix = foundation::Utf8ToUtf16(name.Suffixes());
    auto inkOf = [](TGlyphContainer& aFound, double& aTop, double& aBottom) {
        TOutlineBase* outline = aFound.MainOutline();
        TOutlineSimple* simple = outline && outline->GlyphType() == TGlyphType::gtSimple
                                     ? static_cast<TOutlineSimple*>(outline)
                                     : nullptr;
        // Only a simple outline with contours can be measured; otherwise the caller's top and
        // bottom stay unset and must not be read.
        if (!simple || simple->ContourCount() == 0) return false;
        TDoubleRect box = simple->Contours().CalculateContourVisualBoundings();
        // The box is ordered by rising y, so its Bottom holds the upper edge of the ink.
        aTop = box.Bottom, aBottom = box.Top;
        return true;
    };
    TGlyphContainer* found = nullptr;
    double top, bottom;
    if (GlyphByName(TComplexGlyphName::ToGlyphName("H", {}, name.Suffixes()), found) ||
        (name.HasCapSuffix() && GlyphByName(TComplexGlyphName::ToGlyphName("h", {}, name.Suffixes()), found)))
        if (inkOf(*found, top, bottom)) {
            metrics.SetCap(RoundHalfUp(top));
            metrics.SetBase(RoundHalfUp(bottom));
        }
    // This runs after the H measurement, so when both glyphs have ink the base comes from x.
    if (!name.HasCapSuffix() && GlyphByName(TComplexGlyphName::ToGlyphName("x", {}, name.Suffixes()), found))
        if (inkOf(*found, top, bottom)) {
            metrics.SetX(RoundHalfUp(top));
            metrics.SetBase(RoundHalfUp(bottom));
        }
    return metrics;
}

TGlyphMetrics TFontContainer::GetMetricsByGlyphNameEx(const TGlyphContainer& aGlyph) {
    TGlyphMetrics metrics = GetMetricsByGlyphName(aGlyph);
    // The font-wide heights step in only when neither suffix value was measured; one measured
    // value is enough to keep both defaults out.
    if (!metrics.Has(moSuffixCap) && !metrics.Has(moSuffixX)) {
        metrics.SetDefaultX(fDefaultMetrics.f_xhgt);
        metrics.SetDefaultCap(fDefaultMetrics.f_cpht);
    }
    return metrics;
}

} // namespace fontengine
