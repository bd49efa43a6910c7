// One glyph of the in-memory font.
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

using namespace foundation;

namespace {

// Null covers a negative code point, such as the -1 that FirstCodePoint and PreferredCodePoint
// give for an unmapped glyph, as well as a database that is not set, so callers test just the
// pointer.
const TUnicodeMapping* UnicodeInfo(int32_t aCodepoint) {
    if (aCodepoint < 0 || !UnicodeNames) return nullptr;
    return UnicodeNames->GetUnicodeCodePointInfo(aCodepoint);
}

bool HasCategory(int32_t aCodepoint, std::initializer_list<TGeneralCategory> aCategories) {
    const TUnicodeMapping* info = UnicodeInfo(aCodepoint);
    return info &&
           std::find(aCategories.begin(), aCategories.end(), info->GeneralCategory) != aCategories.end();
}

// Packs a tag with its first letter in the lowest byte, so "latn" is 0x6E74616C; a script passed
// to UsedWithScript has to be packed the same way. The casts to uint8_t keep a negative char from
// spreading its sign into the higher bytes.
constexpr uint32_t TagValue(const char (&aTag)[5]) {
    return uint32_t(uint8_t(aTag[0])) | uint32_t(uint8_t(aTag[1])) << 8 | uint32_t(uint8_t(aTag[2])) << 16 |
           uint32_t(uint8_t(aTag[3])) << 24;
}

// The question goes through a hook in the feature set link; with no feature set or no hook
// installed the answer is false.
bool HasMarkAnchors(const TOpenTypeFeatureSet* aFeatureSet, int32_t aGlyphIndex) {
    auto& link = FeatureSetLink();
    return aFeatureSet && link.HasMarkAnchors && link.HasMarkAnchors(*aFeatureSet, aGlyphIndex);
}

bool HasMarkAnchors(const TGlyphContainer& aGlyph) {
    return HasMarkAnchors(aGlyph.FontContainer().FeatureSet(), aGlyph.GlyphIndex());
}

} // namespace

// gotUnassigned means that Unicode does not decide, and the caller falls back to something else.
// The letter "a" gives gotBase, U+0301 gives gotMark and the digit "1" gives gotUnassigned, as
// does any code point while no database is set.
TGlyphOpenTypeType ClassifyCodepoint(int32_t aCodepoint) {
    TGeneralCategory category;
    if (aCodepoint < 0 || !UnicodeNames || !UnicodeNames->GeneralCategoryOf(aCodepoint, category))
        return gotUnassigned;
    switch (category) {
    case gcNonspacingMark:
        return gotMark;
    case gcUppercaseLetter:
    case gcLowercaseLetter:
    case gcTitlecaseLetter:
    case gcModifierLetter:
    case gcOtherLetter:
        return gotBase;
    default:
        return gotUnassigned;
    }
}

TGlyphContainer::TGlyphContainer(TFontContainer& aFontContainer)
    : fFontContainer(&aFontContainer), fLayers(this, this), fTagObject(&aFontContainer.Tags()) {
    fTagObject.SetListener(this);
    // The new state matters to HasMemberChanges, which does not take the first outline of a new
    // glyph for an edit.
    DoStateChange({gsNew}, {});
}

// Created on first use. The callback holds this glyph's address, so the selection must not outlive
// the glyph.
TAnchorSelection& TGlyphContainer::AnchorSelection() {
    if (!fAnchorSelection) {
        fAnchorSelection = std::make_unique<TAnchorSelection>();
        fAnchorSelection->OnChange = [this] { AnchorSelectionChanged(); };
    }
    return *fAnchorSelection;
}

// Asking creates the list, so methods here that merely look for existing layers test fColorGlyphs
// or go through ColorLayers.
TColorGlyphs& TGlyphContainer::ColorGlyphs() {
    if (!fColorGlyphs) {
        fColorGlyphs = std::make_unique<TColorGlyphs>();
        fColorGlyphs->OnChange = [this] { TypePropertyChanged(); };
        // Every layer shows the colour layers' selection.
        fColorGlyphs->OnSelectionChange = [this] { fLayers.ColorSelectionChanged(); };
    }
    return *fColorGlyphs;
}

// The character map removes its entries before their glyph goes when the font deletes glyphs in an
// update or is freed. A glyph deleted at once (a list's Delete) still has its entries: they go with
// it, or the map would name freed memory.
TGlyphContainer::~TGlyphContainer() {
    // The font's waiting list holds pointers to glyphs, so this one has to leave it before its
    // memory goes; the flag spares the search for glyphs that are not on it.
    if (fMasterLinksWaiting) std::erase(fFontContainer->fMasterLinksWaiting, this);
    if (!fCodepoints.empty()) fFontContainer->DeleteByGlyph(*this);
}

void TGlyphContainer::SetName(std::string_view aName) {
    // The name ends at its first NUL, line feed or carriage return: one pass over it.
    const auto stop =
        std::find_if(aName.begin(), aName.end(), [](char c) { return c == '\0' || c == '\n' || c == '\r'; });
    aName = aName.substr(0, size_t(stop - aName.begin()));
    // Compared after the cut, so a text that differs from the current name only behind a line
    // break marks no change.
    if (aName == fName) return;
    DoStateChange({gsPropertyChanged}, {});
    fName = aName;
}

std::string TGlyphContainer::DisplayName() const {
    std::string result = "#" + std::to_string(fGlyphIndex);
    if (!fName.empty()) result += " " + fName;
    return result;
}

// Returns the lowest code point whatever the order of the list, and -1 for an unmapped glyph.
int32_t TGlyphContainer::FirstCodePoint() const {
    if (fCodepoints.empty()) return -1;
    return *std::min_element(fCodepoints.begin(), fCodepoints.end());
}

// Sorts the stored code points in place, so it is not const and the order of the list changes. The
// lowest code from 32 up outside the private use area U+E000 to U+F8FF wins: 0xE001 with 0x41
// gives 0x41. An unmapped glyph gives -1.
int32_t TGlyphContainer::PreferredCodePoint() {
    std::sort(fCodepoints.begin(), fCodepoints.end());
    int32_t candidate = -1;
    for (int32_t code : fCodepoints) {
        if (code >= 32) {
            // A private use code is just held in reserve, replacing a control code or a lower
            // private use code found before it: 0xE001 with 0xE005 gives 0xE005.
            candidate = code;
            if (code < 0xE000 || code > 0xF8FF) return code;
        } else if (candidate != 0 && candidate != 9 && candidate != 10 && candidate != 13) {
            // Control codes matter when nothing better follows. Once 0, 9, 10 or 13 is held, later
            // control codes do not replace it: 5, 9 and 11 give 9.
            candidate = code;
        }
    }
    return candidate;
}

// False for an unmapped glyph and for one that is mapped to special control codes alone.
bool TGlyphContainer::MappedToUnicodeCodepoint() const {
    return std::any_of(fCodepoints.begin(), fCodepoints.end(),
                       [](int32_t code) { return !IsSpecialControlCode(code); });
}

void TGlyphContainer::ClearCodePoints() {
    // Goes through the font because the character map has entries for this glyph, and they have to
    // go together with the glyph's own list.
    fFontContainer->DeleteByGlyph(*this);
}

// Appends to the caller's list without clearing it; a code point that has no entry in the
// character map is passed over.
void TGlyphContainer::AddCharactersToRange(TCharacterRange& aList) const {
    for (int32_t code : fCodepoints)
        if (TCharacterContainer* entry = fFontContainer->CharacterByCodepoint(code)) aList.push_back(entry);
}

bool TGlyphContainer::IsIncomplete() const {
    for (int32_t code : fCodepoints) {
        TCharacterContainer* entry = fFontContainer->CharacterByCodepoint(code);
        if (entry && entry->IsIncomplete()) return true;
    }
    return false;
}

bool TGlyphContainer::MissingOutlines() const {
    for (int32_t code : fCodepoints) {
        TCharacterContainer* entry = fFontContainer->CharacterByCodepoint(code);
        if (entry && entry->MissingOutlines()) return true;
    }
    return false;
}

void TGlyphContainer::SetOTType(TGlyphOpenTypeType aValue) {
    if (aValue == fOTType) return;
    fOTType = aValue;
    // Back on automatic, the calculated type takes effect again, so it is worked out at once
    // instead of leaving an older result in place.
    if (aValue == gotAuto) InitOTTypeCalc();
    DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::InitOTTypeCalc() {
    InitOTTypeCalc(fFontContainer->FeatureSet());
}

// Marks are recognised by their anchors or by their lowest code point; everything else, unmapped
// glyphs included, becomes a base.
void TGlyphContainer::InitOTTypeCalc(const TOpenTypeFeatureSet* aFeatureSet) {
    fOTTypeCalc = HasMarkAnchors(aFeatureSet, fGlyphIndex) || ClassifyCodepoint(FirstCodePoint()) == gotMark
                      ? gotMark
                      : gotBase;
    // The type calculated here is a mark or a base, so a component count from an earlier ligature
    // result must not remain.
    fLigaCompCountCalc = 0;
}

void TGlyphContainer::SetLigaCompCount(int32_t aValue) {
    if (aValue == fLigaCompCount) return;
    fLigaCompCount = aValue;
    DoStateChange({gsPropertyChanged}, {});
}

// The count comes from the same source as the type: the set count for a set ligature, the
// calculated one for an automatic ligature. A ligature with count 0 and every other type give 1,
// so the result is never below 1.
int32_t TGlyphContainer::LigaCompCountUsed() const {
    if (fOTType == gotLigature) return fLigaCompCount > 0 ? fLigaCompCount : 1;
    if (fOTType == gotAuto && fOTTypeCalc == gotLigature)
        return fLigaCompCountCalc > 0 ? fLigaCompCountCalc : 1;
    return 1;
}

// A type set by hand wins, then the Unicode category of the lowest code point, then the glyph that
// the first component of the name leads to. The result is gotUnassigned when none of them decides.
TGlyphOpenTypeType TGlyphContainer::OTTypeComplex() const {
    if (fOTType == gotBase || fOTType == gotLigature || fOTType == gotMark) return fOTType;
    TGlyphOpenTypeType result = ClassifyCodepoint(FirstCodePoint());
    if (result != gotUnassigned) return result;
    TComplexGlyphName name(fName);
    if (name.ComponentCount() > 1) {
        // The looked-up names have one component, so this goes one level deep at most.
        TGlyphContainer* glyph = nullptr;
        if (fFontContainer->GlyphByName(name.Component(0) + name.SuffixText(), glyph))
            result = glyph->OTTypeComplex();
        if (fFontContainer->GlyphByName(name.Component(0), glyph)) result = glyph->OTTypeComplex();
    }
    return result;
}

// Derives the type by counting base members in order. A base followed by a mark gives gotBase; two
// bases give a ligature with count 2, three give count 3. When the first member is not a base the
// type stays automatic.
void TGlyphContainer::SetOTType2BasedOnCompositeMembers() {
    TOutlineBase* outline = MainOutline();
    if (!outline || outline->GlyphType() != TGlyphType::gtComposite) return;
    const TCompositeGlyph& members = static_cast<TOutlineComposite*>(outline)->Members();
    // Starting from automatic and 0 makes a repeated call give the same result instead of counting
    // on from the last one.
    SetOTType(gotAuto);
    SetLigaCompCount(0);
    for (int i = 0; i < members.Count(); ++i) {
        int32_t index = members.Get(i).GlyphIndexOrg;
        // Members with an index outside the font and members that are no base do not count.
        if (!fFontContainer->ValidGlyphId(index)) continue;
        const TGlyphContainer& member = fFontContainer->Glyph(index);
        if (member.OTTypeComplex() != gotBase) continue;
        if (i == 0) {
            SetOTType(gotBase);
        } else if (fOTType == gotBase) {
            SetOTType(gotLigature);
            SetLigaCompCount(2);
        } else if (fOTType == gotLigature) {
            // A member can be a base by its code point and still be calculated as a ligature; it
            // then adds all its components, so a count of 2 and a member of 3 give 5.
            int32_t used = member.LigaCompCountUsed();
            SetLigaCompCount(fLigaCompCount + (used >= 2 ? used : 1));
        }
    }
}

// Goes by Unicode alone and ignores the type set on the glyph. An unmapped glyph (-1) and code
// point 0 are no marks.
bool TGlyphContainer::IsMark() const {
    int32_t first = FirstCodePoint();
    return first > 0 && HasCategory(first, {gcNonspacingMark});
}

// Wider than IsMark: a mark by its type in use counts too, and so does a modifier symbol.
bool TGlyphContainer::IsMarkOrModifer() {
    return OTTypeUsed() == gotMark || HasCategory(PreferredCodePoint(), {gcNonspacingMark, gcModifierSymbol});
}

bool TGlyphContainer::GlyphIsMark(const TGlyphContainer& aGlyph) {
    return aGlyph.OTTypeUsed() == gotMark || HasMarkAnchors(*this) ||
           HasCategory(PreferredCodePoint(), {gcNonspacingMark, gcModifierSymbol});
}

// The script database is asked first and the fixed ranges below are the fallback. An unmapped
// glyph has code -1, which lies in none of them, so it belongs to no script.
bool TGlyphContainer::UsedWithScript(uint32_t aScript) {
    int32_t code = PreferredCodePoint();
    if (code >= 0 && UnicodeScripts && UnicodeScripts->GetScript(uint32_t(code)) == aScript) return true;
    auto in = [code](int32_t aFirst, int32_t aLast) { return code >= aFirst && code <= aLast; };
    // Unicode gives most combining marks the script Inherited instead of Latin, Greek or Cyrillic,
    // so the database alone would turn them down: U+0301 is accepted for all three here.
    if (aScript == TagValue("grek") || aScript == TagValue("cyrl") || aScript == TagValue("latn"))
        if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF)) return true;
    if (aScript == TagValue("cyrl")) return in(0x0400, 0x052F);
    if (aScript == TagValue("hebr")) return in(0x0590, 0x05FF);
    if (aScript == TagValue("arab")) return in(0x0600, 0x06FF);
    if (aScript == TagValue("syrc")) return in(0x0700, 0x074F);
    if (aScript == TagValue("thaa")) return in(0x0780, 0x07BF);
    if (aScript == TagValue("nko ")) return in(0x07C0, 0x07FF);
    if (aScript == TagValue("samr")) return in(0x0800, 0x083F);
    return false;
}

// Appends the glyphs this one draws with. Composite members come from the default master alone and
// as stored indexes, unchecked and with duplicates, so the caller has to validate them; colour
// layers without a glyph are left out.
void TGlyphContainer::CollectMemberGlyphs(std::vector<int32_t>& aComposite,
                                          std::vector<TGlyphContainer*>& aColor) const {
    const TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    if (const TOutlineComposite* composite = layer ? layer->GetOutlineComposite() : nullptr) {
        const TCompositeGlyph& members = composite->Members();
        for (int i = 0; i < members.Count(); ++i)
            aComposite.push_back(members.Get(i).GlyphIndexOrg);
    }
    // Tested directly, so that collecting does not create an empty layer list.
    if (!fColorGlyphs) return;
    for (int i = 0; i < fColorGlyphs->Count(); ++i)
        if (TGlyphContainer* glyph = fColorGlyphs->Items(i).Glyph()) aColor.push_back(glyph);
}

// The flags have to be current, as they are read and not worked out here.
bool TGlyphContainer::IsUsed() const {
    if (fFlags.ContainsAny({gfOTLFGSUB, gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS})) return true;
    // Once there are code points they decide: a glyph mapped just to 13 is not used, even if it is
    // glyph 0.
    if (!fCodepoints.empty())
        return std::any_of(fCodepoints.begin(), fCodepoints.end(), [](int32_t code) { return code >= 32; });
    return fGlyphIndex == 0 && (fName == ".notdef" || fName.empty());
}

// Narrower than IsUsed in its flags: being a member of a composite or a colour glyph does not
// count, since such a glyph is reached through another one.
bool TGlyphContainer::IsAccessible() const {
    return IsMapped() || fFlags.ContainsAny({gfUVS, gfOTLFGSUB});
}

bool TGlyphContainer::HasTag(int aTagIndex) const {
    // The type is tested as well, because an index means nothing for a tag of another type.
    return fTagObject.TagType() == ttIndex && fTagObject.TagIndex() == aTagIndex;
}

// A change outside an update bracket still happens, as the editor's callers expect.
void TGlyphContainer::DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave) {
    // Leaving is applied after entering, so a state named in both sets ends up cleared.
    fStates = (fStates + aEnter) - aLeave;
}

void TGlyphContainer::ResetStates() {
    // This drops the two processed marks as well, without which HasMemberChanges and
    // HasChangedDependancy would repeat the answers of the last update.
    fStates = {};
    if (fColorGlyphs) fColorGlyphs->ResetStates();
    // The layer set's own states too: an outline change there would count in every update after.
    fLayers.ResetStates();
}

// Both are asked once per glyph and update: the mark goes on before the layers are asked, so a
// cycle of composites ends at its second visit.
bool TGlyphContainer::HasMemberChanges() {
    if (fStates.Contains(gsOutlineChanged)) return true;
    // Marked but not changed means either that the answer was no or that this glyph is still being
    // visited further up the chain; both end here with false.
    if (fStates.Contains(gsProcessedOutlineChanged)) return false;
    DoStateChange({gsProcessedOutlineChanged}, {});
    // An edited outline of this glyph is a change of every composite that places it (a new
    // glyph's first outline is no edit).
    const bool edited =
        !fStates.Contains(gsNew) && (fLayers.CalcCombinedStates() & LayerStateBit(lsOutlineChanged));
    if (edited || fLayers.HasMemberChanges()) {
        // Stored as a state, so the other composites that place this glyph get their answer
        // without asking the layers again.
        DoStateChange({gsOutlineChanged}, {});
        return true;
    }
    return false;
}

// Follows the pattern of HasMemberChanges with states of its own, so the answer to one question is
// not taken for the answer to the other.
bool TGlyphContainer::HasChangedDependancy() {
    if (fStates.Contains(gsChanged)) return true;
    if (fStates.Contains(gsProcessedChanged)) return false;
    DoStateChange({gsProcessedChanged}, {});
    if (fLayers.HasChangedDependancy()) {
        DoStateChange({gsChanged}, {});
        return true;
    }
    return false;
}

// Null when the font has no default master layer for this glyph, so callers test it before they
// ask for the type. The outline stays with its layer.
TOutlineBase* TGlyphContainer::MainOutline() const {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    return layer ? layer->Outline() : nullptr;
}

TOutlineMetrics* TGlyphContainer::DefaultMetrics() const {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    return layer ? &layer->Metrics() : nullptr;
}

TDoubleRect TGlyphContainer::BoundingBoxInk(const TBaseLayer* aLayer) {
    // Kept in a local until the box is read, because the layer is reached through the instance.
    std::unique_ptr<TLayerInstance> instance = fLayers.InstanceNeededEx(aLayer);
    const TGlyphLayerNew* layer = instance->Layer();
    return layer && layer->Outline() ? layer->Outline()->BoundingBoxInk() : TDoubleRect{};
}

// Several layers can follow one master, which is listed once; layers without a master add nothing.
void TGlyphContainer::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
    for (int i = 0; i < fLayers.Count(); ++i)
        if (TFontMaster* master = fLayers.Get(i).Master()) aFontMasters.AddUnique(master);
}

void TGlyphContainer::MarkGeneric(const TBaseLayer* aLayer) {
    // A list of glyphs still to visit: deep or cyclic composites cost one visit per glyph.
    std::vector<TGlyphContainer*> pending{this};
    // The state doubles as the visited mark, so this glyph gets it before the walk and a composite
    // that leads back here does not add it again.
    DoStateChange({gsGeneric}, {});
    while (!pending.empty()) {
        TGlyphContainer* glyph = pending.back();
        pending.pop_back();
        std::unique_ptr<TLayerInstance> instance = glyph->fLayers.InstanceNeededEx(aLayer);
        const TOutlineComposite* composite = instance->Layer() ? instance->Layer()->GetOutlineComposite() : nullptr;
        if (!composite) continue;
        for (int i = 0; i < composite->Members().Count(); ++i) {
            const int32_t index = composite->Members().Get(i).GlyphIndexOrg;
            if (!fFontContainer->ValidGlyphId(index)) continue;
            TGlyphContainer& member = fFontContainer->Glyph(index);
            if (member.fStates.Contains(gsGeneric)) continue;
            // Marked when it is put on the list, not when it is taken off, so two composites
            // sharing a member queue it once.
            member.DoStateChange({gsGeneric}, {});
            pending.push_back(&member);
        }
    }
}

bool TGlyphContainer::HasColorMetricsIssues() const {
    for (int i = 0; i < fLayers.Count(); ++i)
        if (fLayers.Get(i).HasColorMetricsIssues()) return true;
    return false;
}

void TGlyphContainer::InitCompositeConnections() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).InitCompositeConnections();
}

void TGlyphContainer::FixCompositeRecursion() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).FixCompositeRecursion();
}

void TGlyphContainer::DeleteOpenContours() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).DeleteOpenContours();
}

void TGlyphContainer::ClearMask() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).ClearMask();
}

void TGlyphContainer::CopyToMask(bool aAdd) {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).CopyToMask(aAdd);
}

void TGlyphContainer::SwapWithMask() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).SwapWithMask();
}

void TGlyphContainer::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance) {
    for (int i = 0; i < fLayers.Count(); ++i) {
        TOutlineSimple* simple = fLayers.Get(i).GetOutlineSimple();
        // Composite and empty layers have no contours of their own to convert.
        if (!simple) continue;
        TOutlineContours& contours = simple->Contours();
        contours.SetAllBezierCurves(aBezierCurve, aTolerance);
        for (int c = 0; c < contours.Count(); ++c)
            contours.Get(c).OptimizeContour(0.5);
        // The contours were edited directly, so the outline has to be told.
        simple->Changed();
    }
}

void TGlyphContainer::Decompose() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).Decompose();
}

// An explicit mode is returned as it is, even if the glyph lacks such data. Otherwise the SVG
// document goes before the colour layers, and a glyph with neither is drawn in one colour.
TGlyphDrawMode TGlyphContainer::ModeNormalized(TGlyphDrawMode aMode) const {
    if (aMode != TGlyphDrawMode::gdmColorIfAvailable) return aMode;
    if (ColorSVGDocument.Size() > 0) return TGlyphDrawMode::gdmColorSVG;
    if (ColorLayers().Count() > 0) return TGlyphDrawMode::gdmColorCOLR;
    return TGlyphDrawMode::gdmMonochrome;
}

bool TGlyphContainer::HasColor() const {
    return ColorLayers().Count() > 0 || ColorSVGDocument.Size() > 0;
}

void TGlyphContainer::ClearColor() {
    if (fColorGlyphs) fColorGlyphs->Clear();
    // Only a document that is really removed marks a change.
    if (ColorSVGDocument.Size() > 0) {
        ColorSVGDocument.Clear();
        DoStateChange({gsPropertyChanged}, {});
    }
}

// A glyph counts as using itself, so the answer is true for its own index even without any
// composite.
bool TGlyphContainer::UsesGlyph(int32_t aGlyphIndex) const {
    return aGlyphIndex == fGlyphIndex || fLayers.UsesGlyph(aGlyphIndex);
}

// Applies to a used glyph mapped to the no-break space U+00A0, whose advance width should equal
// that of the space: 260 against 250 is an issue. When one glyph serves both characters it is
// compared with itself and passes.
bool TGlyphContainer::HasOutlineMetricsIssues() const {
    if (!IsUsed()) return false;
    if (std::find(fCodepoints.begin(), fCodepoints.end(), 0xA0) == fCodepoints.end()) return false;
    TGlyphContainer* space = nullptr;
    if (!fFontContainer->GlyphByCodepoint(0x20, space)) return false;
    TOutlineMetrics* mine = DefaultMetrics();
    TOutlineMetrics* theirs = space->DefaultMetrics();
    return mine && theirs && mine->GetIntValueAW() != theirs->GetIntValueAW();
}

// The setting is kept for any glyph but takes effect only while the main outline is a composite.
bool TGlyphContainer::CanAutoAttach() const {
    TOutlineBase* outline = MainOutline();
    return fAutoAttach && outline && outline->GlyphType() == TGlyphType::gtComposite;
}

void TGlyphContainer::SetAutoAttach(bool aValue) {
    if (aValue == fAutoAttach) return;
    fAutoAttach = aValue;
    DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::SetExportOptions(TGlyphExportOptions aValue) {
    if (aValue == fExportOptions) return;
    fExportOptions = aValue;
    DoStateChange({gsPropertyChanged}, {});
}

// The layers and their masters stay; each layer just gets an empty outline.
void TGlyphContainer::RemoveAllOutlines() {
    for (int i = 0; i < fLayers.Count(); ++i)
        fLayers.Get(i).CreateOutlineEmpty();
}

// Joins the member names with plus signs, so a composite of A and acute gives "A+acute". A glyph
// that is no composite gives an empty text.
std::u16string TGlyphContainer::ToFormula() const {
    TOutlineBase* outline = MainOutline();
    if (!outline || outline->GlyphType() != TGlyphType::gtComposite) return {};
    const TCompositeGlyph& members = static_cast<TOutlineComposite*>(outline)->Members();
    std::string formula;
    for (int i = 0; i < members.Count(); ++i) {
        int32_t index = members.Get(i).GlyphIndexOrg;
        if (i > 0) formula += '+';
        if (fFontContainer->ValidGlyphId(index)) formula += fFontContainer->Glyph(index).Name();
    }
    return foundation::Utf8ToUtf16(formula);
}

void TGlyphContainer::SetExpression(int aIndex, std::string_view aValue) {
    StoreExpression(aIndex, foundation::Trim(aValue));
    // Marks a change even when the trimmed text equals the stored one.
    DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::ClearExpressions() {
    for (auto setter : {&TGlyphContainer::SetExpressionLSB, &TGlyphContainer::SetExpressionRSB,
                        &TGlyphContainer::SetExpressionAW, &TGlyphContainer::SetExpressionTSB,
                        &TGlyphContainer::SetExpressionBSB, &TGlyphContainer::SetExpressionAH})
        (this->*setter)("");
}

namespace {

// The composite's first member when it carries use-my-metrics, sits untransformed and shares the
// layer's advance width.
const TGlyphContainer* MetricsReference(const TFontContainer& aFont, const TGlyphLayerMaster& aLayer) {
    const TOutlineComposite* composite = aLayer.GetOutlineComposite();
    if (!composite || composite->Members().Count() == 0) return nullptr;
    const TCompositeMember& first = composite->Members().Get(0);
    if (!first.UseMetrics || !first.IsIdentity() || !aFont.ValidGlyphId(first.GlyphIndexOrg))
        return nullptr;
    const TGlyphContainer& reference = aFont.Glyph(first.GlyphIndexOrg);
    const TOutlineMetrics* metrics = reference.DefaultMetrics();
    // The flag alone is not enough: a composite 600 wide whose flagged member is 580 wide gets no
    // reference.
    if (!metrics || metrics->GetIntValueAW() != aLayer.Metrics().GetIntValueAW()) return nullptr;
    return &reference;
}

} // namespace

// Writes the two texts straight into their slots without SetExpression, so no property change is
// marked.
void TGlyphContainer::SetUseMetricsExpressions(const TFontContainer& aFont) {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    if (!layer || !MetricsReference(aFont, *layer)) return;
    // Copied from one text: a plain copy, not a replace from a literal, per composite of a load.
    static const std::string cBase = "base()";
    fExpressions[0] = cBase;
    fExpressions[1] = cBase;
}

// Chooses the member that lends its metrics. All flags are cleared first and the search stops at
// the first match, so at most one member carries the flag.
void TGlyphContainer::UpdateUseMyMetrics() {
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    TOutlineComposite* composite = layer ? layer->GetOutlineComposite() : nullptr;
    if (!composite) return;
    TCompositeGlyph& members = composite->Members();
    for (int i = 0; i < members.Count(); ++i)
        members.Get(i).UseMetrics = false;
    for (int i = 0; i < members.Count(); ++i) {
        TCompositeMember& member = members.Get(i);
        if (!member.IsIdentity() || !fFontContainer->ValidGlyphId(member.GlyphIndexOrg)) continue;
        const TOutlineMetrics* metrics = fFontContainer->Glyph(member.GlyphIndexOrg).DefaultMetrics();
        // Widths are compared as whole numbers. For a composite 600 wide with untransformed
        // members of 580 and 600, the second is chosen.
        if (metrics && metrics->GetIntValueAW() == layer->Metrics().GetIntValueAW()) {
            member.UseMetrics = true;
            break;
        }
    }
}

// Copies the content of a glyph that may belong to another font. Code points, glyph index and
// calculated type are not taken over. Colour layers and SVG bytes are added to what is already
// here, so the target should start without colour data.
void TGlyphContainer::AssignInk14(const TGlyphContainer& aSource) {
    LastChange = aSource.LastChange;
    fName = aSource.fName;
    GlyphNote = aSource.GlyphNote;
    fTagObject.Assign(aSource.fTagObject);
    fOTType = aSource.fOTType;
    fLigaCompCount = aSource.fLigaCompCount;
    fExportOptions = aSource.fExportOptions;
    fAutoAttach = aSource.fAutoAttach;
    fExpressions = aSource.fExpressions;
    // Each layer follows the master at the same position in this font.
    TFontMasters& sourceMasters = aSource.fFontContainer->FontMasters();
    TFontMasters& masters = fFontContainer->FontMasters();
    // Masters are objects of their own font, so a layer's master is translated by position: the
    // second there becomes the second here. A layer without a master, or one whose position this
    // font lacks, gets null.
    fLayers.Assign(aSource.fLayers, [&](TFontMaster* aMaster) -> TFontMaster* {
        for (int i = 0; aMaster && i < sourceMasters.Count() && i < masters.Count(); ++i)
            if (&sourceMasters.Get(i) == aMaster) return &masters.Get(i);
        return nullptr;
    });
    for (int i = 0; i < aSource.ColorLayers().Count(); ++i) {
        const TColorGlyph& layer = aSource.ColorLayers().Items(i);
        // Layers point to glyphs of the source font, so each is looked up again by index; both
        // fonts need the same glyph order, and the glyphs have to exist here already.
        int32_t index = layer.Glyph() ? layer.Glyph()->GlyphIndex() : -1;
        ColorGlyphs().Add(fFontContainer->Items(index), layer.PaletteEntryIndex());
    }
    std::string svg = aSource.ColorSVGDocument.AsBytes();
    ColorSVGDocument.Seek(0, foundation::soEnd);
    ColorSVGDocument.Write(svg.data(), int64_t(svg.size()));
}

} // namespace fontengine
