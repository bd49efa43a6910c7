/*
 * Prepares a script segment before its lookups run and decides which glyphs the positional
 * features apply to. Preparation works in a fixed order on the shared glyph list: right-to-left
 * characters are mirrored, disallowed marks get a dotted circle, then bases with marks are
 * composed or split to suit the font. These steps can insert and delete glyphs, so indexes held
 * across them go stale. Cursive alignment relies on attachments already set on the glyphs.
 */
#include "fontengine/shaping/scriptshaping.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/glyphrun.h"
#include "foundation/strings.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace fontengine {

using namespace foundation;

// ---- Invalid mark combinations ------------------------------------------------------------------

TTableInvalidCombiningMarks::TTableInvalidCombiningMarks(const std::vector<std::vector<int32_t>>& aClasses)
    : fClasses(aClasses), fCounters(aClasses.size(), 0) {}

// A mark is counted in the first class that lists it. One found in no class is not counted, so it
// cannot make a cluster invalid by itself.
void TTableInvalidCombiningMarks::AddMark(int32_t aCodepoint) {
    for (size_t i = 0; i < fClasses.size(); ++i)
        if (std::find(fClasses[i].begin(), fClasses[i].end(), aCodepoint) != fClasses[i].end()) {
            ++fCounters[i];
            return;
        }
}

bool TTableInvalidCombiningMarks::IsValid() const {
    // Each class may be used once per base: two 0x0651 marks bring their Arabic counter to 2 and
    // fail, while 0x0651 with 0x064E leaves both counters at 1 and passes.
    return std::all_of(fCounters.begin(), fCounters.end(), [](int aCount) { return aCount <= 1; });
}

namespace {

// The canonical decompositions by character and by their first character, built once from the
// Unicode data; both answer what the walk over the list in its order answers.
class TCanonicalIndex {
public:
    explicit TCanonicalIndex(const TCanonicals& aCanonicals)
        : fSource(&aCanonicals), fCount(aCanonicals.Count()) {
        for (size_t i = 0; i < aCanonicals.Count(); ++i) {
            const TCanonical& canonical = aCanonicals.Get(i);
            // try_emplace keeps the first entry for a repeated character, and the lists by first
            // character keep source order. Both maps hold pointers into aCanonicals, which has to
            // outlive the index.
            fByCodePoint.try_emplace(canonical.fUnicodeValue, &canonical);
            if (!canonical.fMappings.empty()) fByFirst[canonical.fMappings.front()].push_back(&canonical);
        }
    }
    bool Serves(const TCanonicals& aCanonicals) const {
        // The count is compared as well as the address, so entries added after the index was built
        // cause a rebuild.
        return fSource == &aCanonicals && fCount == aCanonicals.Count();
    }
    const TCanonical* ByCodePoint(int32_t aCodePoint) const {
        const auto found = fByCodePoint.find(aCodePoint);
        return found == fByCodePoint.end() ? nullptr : found->second;
    }
    // The first canonical whose whole mapping list equals the start of aCodePoints.
    const TCanonical* Find(const std::vector<int32_t>& aCodePoints) const {
        if (aCodePoints.empty()) return nullptr;
        const auto found = fByFirst.find(aCodePoints.front());
        if (found == fByFirst.end()) return nullptr;
        // A mapping may be shorter than the input: {0x0041, 0x0301} matches 0x0041, 0x0301, 0x0302
        // and leaves the last code to the caller. Source order, not length, settles which of
        // several matches wins.
        for (const TCanonical* canonical : found->second)
            if (canonical->fMappings.size() <= aCodePoints.size() &&
                std::equal(canonical->fMappings.begin(), canonical->fMappings.end(), aCodePoints.begin()))
                return canonical;
        return nullptr;
    }

private:
    const TCanonicals* fSource;
    size_t fCount;
    std::unordered_map<int32_t, const TCanonical*> fByCodePoint;
    std::unordered_map<int32_t, std::vector<const TCanonical*>> fByFirst;
};

std::shared_ptr<const TCanonicalIndex> CanonicalIndex(const TCanonicals& aCanonicals) {
    static std::mutex lock;
    static std::shared_ptr<const TCanonicalIndex> index;
    std::lock_guard<std::mutex> guard(lock);
    // Callers hold a shared pointer, so an index replaced here stays alive until they finish with
    // it. The lock covers both the rebuild and the copy returned.
    if (!index || !index->Serves(aCanonicals)) index = std::make_shared<TCanonicalIndex>(aCanonicals);
    return index;
}

// The position of a class is its counter number, and TInvalidCombiningMarksArabic::IsValid names
// counters 0 and 1, so those two classes must keep their places.
const std::vector<std::vector<int32_t>> cArabicClasses = {
    {0x064B, 0x064C, 0x064E, 0x064F, 0x0652, 0x0657, 0x0658, 0x06E1},
    {0x064D, 0x0650, 0x0656},
    {0x0651},
    {0x0659, 0x06DF, 0x06E0, 0x06E2, 0x06E4, 0x06E7, 0x06E8, 0x06EB, 0x06EC},
    {0x06E3, 0x06EA, 0x06ED},
    {0x0670},
    {0x0653},
    {0x0654, 0x0655},
};

const std::vector<std::vector<int32_t>> cHebrewClasses = {
    {0x05BB},
    {0x0599, 0x05A1, 0x05A9, 0x05AE},
    {0x0597, 0x05A8, 0x05AC},
    {0x05A7, 0x05AB},
    {0x0598, 0x059C, 0x059E, 0x059F},
    {0x059D, 0x05A0},
    {0x059B, 0x05A5},
    {0x0591, 0x05A3, 0x05A6},
    {0x0596, 0x05A4, 0x05AA},
    {0x059A, 0x05AD},
    {0x05AF},
    {0x05BC},
    {0x05C4},
    {0x05B9},
    {0x05BD},
    {0x05B7},
    {0x05B8},
    {0x05BF},
    {0x05C1, 0x05C2},
};

const std::vector<std::vector<int32_t>> cThaiClasses = {
    {0x0E31, 0x0E34, 0x0E35, 0x0E36, 0x0E37},
    {0x0E47, 0x0E4D},
    {0x0E48, 0x0E49, 0x0E4A, 0x0E4B},
    {0x0E4C, 0x0E4E},
    {0x0E38, 0x0E39},
    {0x0E3A},
    {0x0E33},
};

const TOpenTypeScriptTag cArab("arab"), cHebr("hebr"), cThai("thai"), cLatn("latn");

} // namespace

TInvalidCombiningMarksArabic::TInvalidCombiningMarksArabic() : TTableInvalidCombiningMarks(cArabicClasses) {}

bool TInvalidCombiningMarksArabic::IsValid() const {
    // On top of one mark per class, classes 0 and 1 exclude each other: 0x064E followed by 0x0650
    // gives both a count of 1 and is invalid.
    return TTableInvalidCombiningMarks::IsValid() && !(Counter(0) > 0 && Counter(1) > 0);
}

TInvalidCombiningMarksHebrew::TInvalidCombiningMarksHebrew() : TTableInvalidCombiningMarks(cHebrewClasses) {}

TInvalidCombiningMarksThai::TInvalidCombiningMarksThai() : TTableInvalidCombiningMarks(cThaiClasses) {}

std::unique_ptr<TAbstractInvalidCombiningMarks> InvalidCombiningMarksFor(TOpenTypeScriptTag aScript) {
    if (aScript == cArab) return std::make_unique<TInvalidCombiningMarksArabic>();
    if (aScript == cHebr) return std::make_unique<TInvalidCombiningMarksHebrew>();
    if (aScript == cThai) return std::make_unique<TInvalidCombiningMarksThai>();
    return nullptr;
}

// ---- Positional forms -----------------------------------------------------------------------------

int TScriptSegment::GetNonMarkGlyphPrev(int aIndex) const {
    // The glyph at aIndex is not examined. An index past the end is cut to Count(), so the search
    // starts at the last glyph; index 0 or an empty segment gives -1.
    for (int i = std::min(aIndex, Count()) - 1; i >= 0; --i) {
        const TGlyphPositioning* glyph = Get(i);
        if (!glyph->ActsAsMark() && glyph->JoiningType() != OTJTTransparent) return i;
    }
    return -1;
}

int TScriptSegment::GetNonMarkGlyphNext(int aIndex) const {
    for (int i = std::max(aIndex + 1, 0); i < Count(); ++i) {
        const TGlyphPositioning* glyph = Get(i);
        if (!glyph->ActsAsMark() && glyph->JoiningType() != OTJTTransparent) return i;
    }
    return -1;
}

// Looks at the neighbour alone, in text order; DoProcess combines the answer with the glyph's own
// joining type. In right-to-left text the previous glyph turns its left side to this one, so a
// right-joining glyph there does not connect.
bool TScriptSegment::JoinsPrev(int aIndex) const {
    const int prev = GetNonMarkGlyphPrev(aIndex);
    if (prev < 0) return false;
    const auto type = Get(prev)->JoiningType();
    return type == OTJTLeftJoining || type == OTJTDualJoining || type == OTJTJoinCausing;
}

bool TScriptSegment::JoinsNext(int aIndex) const {
    const int next = GetNonMarkGlyphNext(aIndex);
    if (next < 0) return false;
    const auto type = Get(next)->JoiningType();
    return type == OTJTRightJoining || type == OTJTDualJoining || type == OTJTJoinCausing;
}

namespace {

// 0 none, 1 isol, 2 init, 3 medi, 4 fina.
int FormOfTag(TOpenTypeFeatureTagRec aTag) {
    static const TOpenTypeFeatureTagRec cIsol("isol"), cInit("init"), cMedi("medi"), cFina("fina");
    if (aTag == cIsol) return 1;
    if (aTag == cInit) return 2;
    if (aTag == cMedi) return 3;
    if (aTag == cFina) return 4;
    return 0;
}

bool IsLetter(TGeneralCategory aCategory) {
    return aCategory == gcUppercaseLetter || aCategory == gcLowercaseLetter ||
           aCategory == gcTitlecaseLetter || aCategory == gcModifierLetter || aCategory == gcOtherLetter;
}

} // namespace

// Tells whether aFeatureTag applies to the glyph at aIndex. Tags other than the four positional
// ones always do. Latin forms depend on spaces and right-to-left forms on joining types, while
// other left-to-right scripts accept all four tags without a test.
bool TScriptSegment::DoProcess(TOpenTypeFeatureTagRec aFeatureTag, int aIndex) const {
    const int form = FormOfTag(aFeatureTag);
    if (!form) return true;
    if (fScript == cLatn) {
        if (!IsLetter(Get(aIndex)->OriginalGeneralCategory())) return false;
        const int prev = GetNonMarkGlyphPrev(aIndex), next = GetNonMarkGlyphNext(aIndex);
        // The edge of the segment counts as a space. In the text "ab c" the a is init, the b fina
        // and the c isol.
        const bool prevOpen = prev < 0 || Get(prev)->IsSpaceChar();
        const bool nextOpen = next < 0 || Get(next)->IsSpaceChar();
        switch (form) {
        case 1:
            return prevOpen && nextOpen;
        case 2:
            return prevOpen && !nextOpen;
        case 3:
            return !prevOpen && !nextOpen;
        default:
            return nextOpen && !prevOpen;
        }
    }
    if (LTR()) return true;
    const bool prev = JoinsPrev(aIndex), next = JoinsNext(aIndex);
    int joining = 0;
    switch (Get(aIndex)->JoiningType()) {
    case OTJTRightJoining:
        joining = prev ? 4 : 1;
        break;
    case OTJTLeftJoining:
        joining = next ? 2 : 1;
        break;
    case OTJTDualJoining:
    case OTJTJoinCausing:
        // With dual-joining 0x0628 and right-joining 0x0627, the text 0x0628, 0x0627, 0x0628 gives
        // init, fina, isol: the last letter has a right-joining glyph before it, which does not
        // connect.
        joining = prev && next ? 3 : prev ? 4 : next ? 2 : 1;
        break;
    case OTJTNonJoining:
        joining = 1;
        break;
    default:
        joining = 0;
        break;
    }
    return joining == form;
}

// ---- Steps before the lookups ---------------------------------------------------------------------

void TScriptSegment::ScriptShapeOpenType() {
    TFontContainer* font = FontContainer();
    // glyphFor falls back to glyph 0, so a font without glyphs has to be turned away first.
    if (!font || font->Count() == 0) return;
    auto glyphFor = [&](int32_t aCodepoint) {
        TGlyphContainer* glyph = nullptr;
        if (font->GlyphByCodepoint(aCodepoint, glyph) && glyph) return glyph;
        return &font->Glyph(0);
    };

    // Character-level mirroring.
    if (!LTR() && UnicodeOMPL)
        for (int i = 0; i < Count(); ++i) {
            TGlyphPositioning* glyph = Get(i);
            uint32_t mirror = 0;
            if (!glyph->IncludeGSUB || glyph->OriginalCodepoint() < 0 ||
                !UnicodeOMPL->Exists(uint32_t(glyph->OriginalCodepoint()), mirror))
                continue;
            TGlyphContainer* mirrored = glyphFor(int32_t(mirror));
            if (fDebugData)
                fDebugData->StoreCharacterLevelMirroring(
                    SafeFormat("Index: %d - %s -> %s", {i, glyph->GlyphName(), mirrored->Name()}));
            glyph->ReplaceGlyph(mirrored, fLayer);
        }

    // Mark combinations the script does not allow get a dotted circle in front.
    if (!fRoot->AllInstances && Count() > 0)
        if (auto checker = InvalidCombiningMarksFor(fScript)) {
            checker->Reset();
            // Stays false until a glyph that is not a nonspacing mark is met, so a mark at the
            // start of the segment gets a circle without being counted.
            bool haveBase = false;
            for (int i = 0; i < Count(); ++i) {
                TGlyphPositioning* glyph = Get(i);
                if (!glyph->IncludeGSUB || !glyph->UnicodeMapping()) continue;
                if (glyph->UnicodeMapping()->GeneralCategory != gcNonspacingMark) {
                    checker->Reset();
                    haveBase = true;
                    continue;
                }
                bool valid = false;
                if (haveBase) {
                    checker->AddMark(glyph->OriginalCodepoint());
                    valid = checker->IsValid();
                }
                if (valid) continue;
                if (fDebugData)
                    fDebugData->StoreInvalidCombiningMarks(SafeFormat(
                        "Inserted dotted circle at index %d because of invalid combining marks", {i}));
                TGlyphPositioningPtr circle =
                    NewGlyph(this, glyphFor(0x25CC), fLayer, static_cast<const TGlyphPositioning*>(nullptr));
                GlyphsEdited();
                // Inserting at i puts the circle in front of the mark. Count() is read again on
                // each pass, so the loop still reaches the end of the longer list.
                fGlyphs.insert(fGlyphs.begin() + i, std::move(circle));
                ++i; // past the mark, which now stands at i + 1
            }
        }

    // Canonical normalisation of base-and-mark clusters.
    if (!UnicodeNames) return;
    const std::shared_ptr<const TCanonicalIndex> canonicals = CanonicalIndex(UnicodeNames->Canonicals());
    for (int i = 0; i < Count() - 1; ++i) {
        TGlyphPositioning* base = Get(i);
        if (!base->IncludeGSUB || !base->UnicodeMapping() ||
            base->UnicodeMapping()->GeneralCategory == gcNonspacingMark)
            continue;
        // A base with no mark after it is left as it is.
        const auto isMark = [](const TGlyphPositioning* aGlyph) {
            return aGlyph->IncludeGSUB && aGlyph->UnicodeMapping() &&
                   aGlyph->UnicodeMapping()->GeneralCategory == gcNonspacingMark;
        };
        if (!isMark(Get(i + 1))) continue;
        std::vector<int32_t> codes;
        // The base is split so that its own marks can be sorted together with those that follow:
        // 0x00C1 with 0x0323 becomes 0x0041, 0x0301, 0x0323.
        if (const TCanonical* canonical = canonicals->ByCodePoint(base->OriginalCodepoint()))
            codes = canonical->fMappings;
        else
            codes.push_back(base->OriginalCodepoint());
        int size = 1;
        while (i + size < Count()) {
            const TGlyphPositioning* mark = Get(i + size);
            if (!mark->IncludeGSUB || !mark->UnicodeMapping() ||
                mark->UnicodeMapping()->GeneralCategory != gcNonspacingMark)
                break;
            codes.push_back(mark->OriginalCodepoint());
            ++size;
        }
        if (size < 2) continue;
        // Sorting changes the codes alone; the glyphs keep their order for now. It has to come
        // before Find, which compares codes in order: 0x0041, 0x0301, 0x0323 becomes 0x0041,
        // 0x0323, 0x0301, whose first two codes compose to 0x1EA0.
        CanonicalReorder(codes);
        if (fScript == cArab) ArabicReorderMarks(codes);
        // The marks a composition takes in, so that their own places go and the others keep theirs
        // (each glyph stays with the character it came from).
        std::vector<int32_t> takenMarks;
        // When the base itself was split, a composed mark may have come from it and have no glyph
        // of its own, so no marks are recorded as taken.
        const bool baseWhole = !canonicals->ByCodePoint(base->OriginalCodepoint());
        if (const TCanonical* composed = canonicals->Find(codes)) {
            if (baseWhole && !composed->fMappings.empty())
                takenMarks.assign(composed->fMappings.begin() + 1, composed->fMappings.end());
            codes.erase(codes.begin(), codes.begin() + composed->fMappings.size());
            codes.insert(codes.begin(), composed->fUnicodeValue);
        }
        std::vector<TGlyphContainer*> glyphs;
        for (int32_t code : codes) {
            TGlyphContainer* glyph = nullptr;
            // A code the font lacks ends the loop. The sizes then differ and the cluster is left
            // as it was, even if the other codes have glyphs.
            if (!font->GlyphByCodepoint(code, glyph) || !glyph) break;
            glyphs.push_back(glyph);
        }
        if (glyphs.size() != codes.size()) continue;
        bool same = int(glyphs.size()) == size;
        for (int k = 0; same && k < size; ++k)
            same = Get(i + k)->Glyph() == glyphs[size_t(k)];
        if (same) continue;
        std::string before, after;
        for (int k = 0; k < size; ++k)
            before += " " + Get(i + k)->GlyphName();
        std::vector<bool> taken(size_t(size), false);
        int takenCount = 0;
        // Each taken mark claims one glyph not claimed before, so a repeated mark claims two. The
        // search starts at 1 because the base keeps its place.
        for (int32_t mark : takenMarks)
            for (int k = 1; k < size; ++k)
                if (!taken[size_t(k)] && Get(i + k)->OriginalCodepoint() == mark) {
                    taken[size_t(k)] = true;
                    ++takenCount;
                    break;
                }
        // With 0x0041, 0x0301 composed to 0x00C1, size is 2, one glyph is needed and one mark was
        // taken, so the glyph of 0x0301 goes. If the numbers disagree, the surplus is cut from the
        // end. Both loops run backwards so that the indexes still to visit stay valid.
        if (takenCount == size - int(glyphs.size())) {
            for (int k = size - 1; k > 0; --k)
                if (taken[size_t(k)]) DeleteGlyph(i + k);
        } else {
            for (int k = size - 1; k >= int(glyphs.size()); --k)
                DeleteGlyph(i + k);
        }
        // A split base can need more glyphs than the cluster has: 0x00C1 with 0x0327 gives 0x0041,
        // 0x0327, 0x0301, three codes for two glyphs. Copies made from the base fill the gap and
        // get their real glyphs in the next loop.
        for (int k = size; k < int(glyphs.size()); ++k) {
            TGlyphPositioning* copy = InsertSubGlyph(i + 1, base->Glyph(), base);
            (void)copy;
        }
        for (size_t k = 0; k < glyphs.size(); ++k) {
            TGlyphPositioning* glyph = Get(i + int(k));
            // The cluster now has one glyph per code, so position k takes glyph k and character k.
            // Setting both keeps them in step after the marks were reordered.
            glyph->ReplaceGlyph(glyphs[k], fLayer);
            glyph->SetUnicodeMappingOf(codes[k]);
            after += " " + glyph->GlyphName();
        }
        if (fDebugData) fDebugData->StoreNormalization(SafeFormat("Index %d : %s -> %s", {i, before, after}));
    }
}

// Writes warnings to the trace and changes no glyph, so without a trace it returns at once. A
// glyph used several times is checked at its first occurrence.
void TScriptSegment::ValidateGlyphType() {
    if (!fDebugData) return;
    std::set<const TGlyphContainer*> seen;
    for (auto& glyph : fGlyphs) {
        TGlyphContainer* container = glyph->Glyph();
        if (!container || !seen.insert(container).second || !container->IsMapped()) continue;
        const int32_t code = container->FirstCodePoint();
        const TUnicodeMapping* mapping =
            code > 0 && UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(code) : nullptr;
        if (!mapping) continue;
        const auto type = container->OTTypeUsed();
        const bool nonspacing = mapping->GeneralCategory == gcNonspacingMark;
        if (type == gotBase && nonspacing)
            fDebugData->StoreWarning(SafeFormat(
                "Character %s is known as a nonspacing mark, but is defined as base.", {container->Name()}));
        else if (type == gotLigature && nonspacing)
            fDebugData->StoreWarning(
                SafeFormat("Character %s is known as a nonspacing mark, but is defined as ligature.",
                           {container->Name()}));
        else if (type == gotMark && glyph->LayerAdvanceWidth() != 0)
            fDebugData->StoreWarning(
                SafeFormat("Glyph %s is marked as nonspacing mark, but has a non-zero advance width: %d.",
                           {container->Name(), glyph->LayerAdvanceWidth()}));
    }
}

// Each chain touched since the last alignment is raised or lowered as a whole, so that its root
// keeps its own place; the first glyph carries the rise, the others hang from it.
void TScriptSegment::AlignCursive() {
    const int bound = Count();
    for (auto& start : fGlyphs) {
        if (start->ConnectGlyphCursPrev || !start->NeedsCursAlignment) continue;
        // The guard limits the walk to Count() steps, so a chain that loops back on itself cannot
        // hang it.
        int sum = 0, guard = bound;
        bool rooted = start->CursiveRoot;
        for (TGlyphPositioning* glyph = start->ConnectGlyphCursNext; glyph && !rooted && guard-- > 0;
             glyph = glyph->ConnectGlyphCursNext) {
            sum += glyph->YPlacement;
            rooted = glyph->CursiveRoot;
        }
        // Cancels the placements from the second glyph up to and including the root: 10 and -4 sum
        // to 6, so the first glyph drops by 6 and the root stays level. A chain with no root, or
        // one whose first glyph is the root, gets a rise of 0.
        const int rise = rooted ? -sum : 0;
        // The previous rise is taken out first, so aligning again replaces it instead of adding to
        // it: placement -6 with an old rise of -6 and a new one of -2 gives -2.
        start->YPlacement = int16_t(start->YPlacement - start->CursiveRise + rise);
        start->CursiveRise = int16_t(rise);
    }
    // Cleared on the whole segment, not just on chain starts, so that the next call handles later
    // changes alone.
    for (auto& glyph : fGlyphs)
        glyph->NeedsCursAlignment = false;
}

} // namespace fontengine
