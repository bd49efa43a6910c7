/*
 * Builds runs of glyph positionings from plain text, slash notation or smart text, grouped into
 * script segments that shaping then edits. A character is mapped to a glyph, and AddGlyphOf
 * appends it to the last segment or opens a new one when layer, script, direction or a newline
 * forbids that. Prepare comes after the adding: it gives neutral segments a script, sets their
 * glyph limits and starts a new shaping pass. Positionings borrow layer instances that their run
 * keeps alive, and those with a store return their slot to it. Clearing therefore goes in a fixed
 * order: segments, then layers, then the store.
 */
#include "fontengine/shaping/glyphrun.h"

#include "fontengine/base/ansicodepage.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/smarttext.h"
#include "fontengine/shaping/lookupapply.h"
#include "fontengine/shaping/shapingrandom.h"
#include "fontengine/variations/fontmasters.h"
#include "foundation/strings.h"
#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>

namespace fontengine {

using namespace foundation;

namespace {

// Null stands both for a negative code, which glyphs without a character carry, and for a database
// that is not loaded. Callers then keep their default bidi class and category instead of failing.
const TUnicodeMapping* MappingOf(int32_t aCodepoint) {
    if (aCodepoint < 0 || !UnicodeNames) return nullptr;
    return UnicodeNames->GetUnicodeCodePointInfo(aCodepoint);
}

// A negative code or absent script data gives the tag of signature 0, so the caller gets a tag in
// either case and has no error to handle.
TOpenTypeScriptTag ScriptOf(int32_t aCodepoint) {
    if (aCodepoint < 0 || !UnicodeScripts) return TOpenTypeScriptTag::FromSignature(0);
    return TOpenTypeScriptTag::FromSignature(UnicodeScripts->GetScript(uint32_t(aCodepoint)));
}

const TOpenTypeScriptTag cArab("arab");

// The Arabic joining type of a code point; without the joining data it stays undefined.
TOpenTypeJoiningTypes JoiningTypeOf(int32_t aCodepoint, TGeneralCategory aCategory) {
    if (!UnicodeArabicShaping || UnicodeArabicShaping->Count() == 0) return OTJTUndefined;
    const TOpenTypeJoiningTypes type =
        aCodepoint >= 0 ? UnicodeArabicShaping->GetArabicShapingEntry(uint32_t(aCodepoint)) : OTJTUndefined;
    if (type != OTJTUndefined) return type;
    // A character the joining data does not list is judged by its category: a combining acute
    // (nonspacing mark) becomes transparent, so letters join across it, while a Latin letter
    // becomes non-joining. Code -1 ends here too when joining data is loaded.
    return aCategory == gcNonspacingMark || aCategory == gcEnclosingMark || aCategory == gcFormat
               ? OTJTTransparent
               : OTJTNonJoining;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above, while Clang answers through __has_feature. The feature test
// sits in an #if of its own because a preprocessor without __has_feature could not parse the call
// in the same condition.
#define GLYPHRUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLYPHRUN_ASAN 1
#endif
#endif
#ifdef GLYPHRUN_ASAN
// TPositioningStore uses this pair to mark given-back slots as unreadable, so that the sanitizer
// reports a use of a deleted positioning. Whatever is poisoned must be unpoisoned before its block
// is freed or handed out again.
extern "C" void __asan_poison_memory_region(void const volatile* aAddress, size_t aSize);
extern "C" void __asan_unpoison_memory_region(void const volatile* aAddress, size_t aSize);
#endif

std::u32string ToUCS4(const std::u16string& aText) {
    std::u32string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size(); ++i) {
        char32_t c = aText[i];
        // Only a high surrogate directly followed by a low one is joined. A lone surrogate, also
        // one at the end of the text, passes through as its own value.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
            aText[i + 1] < 0xE000) {
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // the index skips the low half, which would otherwise be added again.
            c = 0x10000 + ((c - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
            ++i;
        }
        out += c;
    }
    return out;
}

} // namespace

// ---- TPositioningValue ----------------------------------------------------------------------------

std::string TPositioningValue::ToInfoString() const {
    if (Empty()) return "no change";
    std::string out;
    if (XPlacement || YPlacement) out += SafeFormat("xy (%d, %d)", {XPlacement, YPlacement});
    if (XAdvance || YAdvance) out += SafeFormat(" wh (%d, %d)", {XAdvance, YAdvance});
    // The advance part begins with a space that is a separator only if a placement part precedes
    // it. With XAdvance 5 alone the text is " wh (5, 0)" and the cut leaves "wh (5, 0)".
    const size_t first = out.find_first_not_of(' ');
    return out.substr(first);
}

// ---- TCharacterData -------------------------------------------------------------------------------

TCharacterData TCharacterData::Of(int32_t aCodepoint) {
    TCharacterData data;
    data.Mapping = MappingOf(aCodepoint);
    // ASCII digits count as left-to-right here, although Unicode gives them a number class of
    // their own. In AddGlyphOf this makes a digit after an Arabic segment open a new segment.
    // Other digits keep the class of the database.
    data.Bidi = aCodepoint >= '0' && aCodepoint <= '9' ? bcLeftToRight
                : data.Mapping                         ? data.Mapping->BidiClass
                                                       : bcUnknown;
    data.Script = ScriptOf(aCodepoint);
    data.Joining = JoiningTypeOf(aCodepoint, data.Mapping ? data.Mapping->GeneralCategory : gcUnassigned);
    return data;
}

// ---- TGlyphPositioning ----------------------------------------------------------------------------

void TGlyphPositioningDelete::operator()(TGlyphPositioning* aGlyph) const {
    if (!aGlyph) return;
    // The store has to be read before the destructor runs, as the member is gone afterwards. A
    // positioning without a store was made with plain new and is deleted the same way.
    TPositioningStore* store = aGlyph->fStore;
    if (!store) {
        delete aGlyph;
        return;
    }
    // The memory belongs to a block of the store, so only the destructor is run. Give must come
    // after it, because it may write its free-list link into the slot.
    aGlyph->~TGlyphPositioning();
    store->Give(aGlyph);
}

// Looks up the character's properties itself, in contrast to the next constructor, which is handed
// them. The order at the end matters: InitPlacement reads what InitLayer has found.
TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     const TBaseLayer* aLayer, TSmartChar* aSmartChar,
                                     int32_t aOriginalCodepoint)
    : fScriptSegment(aScriptSegment), fGlyph(aGlyph), fOriginalCodepoint(aOriginalCodepoint) {
    if (aScriptSegment) fSequenceEpoch = aScriptSegment->SequenceEpoch();
    SetSmartChar(aSmartChar);
    fUnicodeMapping = MappingOf(aOriginalCodepoint);
    if (fUnicodeMapping) {
        fBidiClass = fUnicodeMapping->BidiClass;
        fOriginalGeneralCategory = fUnicodeMapping->GeneralCategory;
    }
    fOrgOTTypeUsed = aGlyph ? aGlyph->OTTypeUsed() : gotUnassigned;
    fJoiningType = JoiningTypeOf(aOriginalCodepoint, fOriginalGeneralCategory);
    InitLayer(aLayer);
    InitPlacement();
}

// Takes the properties ready-made, so a repeated character costs no database lookups. aData must
// belong to aOriginalCodepoint; nothing here compares the two.
TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     const TBaseLayer* aLayer, TSmartChar* aSmartChar,
                                     int32_t aOriginalCodepoint, const TCharacterData& aData)
    : fScriptSegment(aScriptSegment), fGlyph(aGlyph), fOriginalCodepoint(aOriginalCodepoint) {
    if (aScriptSegment) fSequenceEpoch = aScriptSegment->SequenceEpoch();
    if (aSmartChar) SetSmartChar(aSmartChar);
    fUnicodeMapping = aData.Mapping;
    if (fUnicodeMapping) {
        fBidiClass = fUnicodeMapping->BidiClass;
        fOriginalGeneralCategory = fUnicodeMapping->GeneralCategory;
    }
    fOrgOTTypeUsed = aGlyph ? aGlyph->OTTypeUsed() : gotUnassigned;
    fJoiningType = aData.Joining;
    InitLayer(aLayer);
    InitPlacement();
}

// Makes a glyph that stands for the character of aOrg, as substitution needs. Category, joining
// type and bidi class are inherited, but the original code point is 0, so ToText writes the glyph
// by name rather than repeating the character.
TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph,
                                     const TBaseLayer* aLayer, const TGlyphPositioning* aOrg)
    : fScriptSegment(aScriptSegment), fGlyph(aGlyph), fOriginalCodepoint(0) {
    if (aScriptSegment) fSequenceEpoch = aScriptSegment->SequenceEpoch();
    fOrgOTTypeUsed = aGlyph ? aGlyph->OTTypeUsed() : gotUnassigned;
    if (aOrg) {
        // The handle is copied without SetSmartChar, so the smart character's destination stays
        // where it was instead of moving to this glyph.
        fSmartChar = aOrg->fSmartChar;
        fOriginalGeneralCategory = aOrg->fOriginalGeneralCategory;
        fJoiningType = aOrg->fJoiningType;
        fBidiClass = aOrg->fBidiClass;
    }
    InitLayer(aLayer);
    InitPlacement();
}

TGlyphPositioning::~TGlyphPositioning() {
    // Several positionings can share one smart character, but its destination is a single one. The
    // comparison keeps the end of a derived glyph from clearing a destination that points to
    // another positioning.
    if (TSmartChar* smartChar = SmartChar(); smartChar && smartChar->Destination() == this)
        smartChar->SetDestination(nullptr);
}

TSmartChar* TGlyphPositioning::SmartChar() const {
    // The smart character is held weakly: once its handle has expired the answer is null, so
    // callers have to test the result at each use.
    const auto handle = fSmartChar.lock();
    return handle ? *handle : nullptr;
}

void TGlyphPositioning::InitLayer(const TBaseLayer* aLayer) {
    if (TGlyphRun* run = fScriptSegment ? fScriptSegment->Root() : nullptr; run && fGlyph) {
        // With a run, the instance is shared through the run's cache and only borrowed here. The
        // raw pointer stays good because the run moves replaced instances to a retired list
        // instead of freeing them while positionings may use them.
        const TGlyphRun::TGlyphLayerEntry& entry = run->GlyphLayer(*fGlyph, aLayer);
        fInstance = entry.Instance.get();
        fOwnInstance.reset();
        fLeftSideBearing = entry.LeftSideBearing;
        fAdvanceWidth = entry.AdvanceWidth;
        fLayerPlacement = entry.XPlacement;
        return;
    }
    // Without a run nothing else keeps the instance alive, so the positioning owns it and
    // fInstance merely points to it. The metrics are zeroed first, which is what remains when
    // there is no glyph or layer.
    fOwnInstance = fGlyph ? fGlyph->Layers().InstanceNeededEx(aLayer) : nullptr;
    fInstance = fOwnInstance.get();
    fLeftSideBearing = fAdvanceWidth = 0;
    const TBaseGlyphLayer* layer = Layer();
    if (!layer) return;
    fLeftSideBearing = layer->IntValueHmtxLSB();
    fAdvanceWidth = layer->Metrics().GetIntValueAW();
}

// An instance's origin may have moved from the default's (a varied first phantom point): the
// placement puts the outline back at the pen.
int16_t TGlyphPositioning::PlacementOf(const TBaseGlyphLayer* aLayer) {
    if (!aLayer) return 0;
    const double offset = aLayer->Metrics().HorizontalOffset();
    // The shift is negated to cancel the moved origin: an offset of 12.4 rounds to 12 and gives a
    // placement of -12.
    return offset == 0 ? int16_t(0) : int16_t(-RoundHalfUp(offset));
}

void TGlyphPositioning::InitPlacement() {
    // The condition matches the one in InitLayer: the cached placement is filled only on the path
    // through the run, otherwise it has to be worked out from the layer.
    XPlacementVal =
        fScriptSegment && fScriptSegment->Root() && fGlyph ? fLayerPlacement : PlacementOf(Layer());
}

const TBaseGlyphLayer* TGlyphPositioning::Layer() const {
    return fInstance ? fInstance->Layer() : nullptr;
}

void TGlyphPositioning::ReplaceGlyph(TGlyphContainer* aGlyph, const TBaseLayer* aLayer) {
    // The segment is told of the edit before the glyph changes. Glyph, type and layer metrics are
    // replaced; the original code point, the character properties and the current placement stay.
    if (fScriptSegment) fScriptSegment->GlyphsEdited();
    fGlyph = aGlyph;
    fOrgOTTypeUsed = aGlyph ? aGlyph->OTTypeUsed() : gotUnassigned;
    InitLayer(aLayer);
}

void TGlyphPositioning::SetUnicodeMappingOf(int32_t aCodepoint) {
    fUnicodeMapping = MappingOf(aCodepoint);
}

void TGlyphPositioning::SetSmartChar(TSmartChar* aSmartChar) {
    // The link runs both ways: this side holds a weak handle, and the character's destination
    // points back here until the destructor clears it or another positioning takes it over.
    fSmartChar = aSmartChar ? aSmartChar->Handle() : std::weak_ptr<TSmartChar* const>();
    if (aSmartChar) aSmartChar->SetDestination(this);
}

int32_t TGlyphPositioning::AdvanceWidth() const {
    // Tests the type recorded when the glyph was set, whereas LeftSideBearing asks the glyph for
    // its present type. XAdvance is not included; PenAdvance and TotalBaseWidth add it.
    return IsNewLine() || fOrgOTTypeUsed == gotMark ? 0 : fAdvanceWidth;
}

int32_t TGlyphPositioning::LeftSideBearing() const {
    return ActsAsMark() ? 0 : fLeftSideBearing;
}

std::string TGlyphPositioning::GlyphName() const {
    if (IsNewLine()) return "newline";
    return fGlyph ? fGlyph->Name() : std::string();
}

bool TGlyphPositioning::IsPlaceholder() const {
    const TSmartChar* smartChar = SmartChar();
    return smartChar && smartChar->CharType() == ctPlaceholder;
}

bool TGlyphPositioning::IsSelected() const {
    const TSmartChar* smartChar = SmartChar();
    return smartChar && smartChar->InSelection();
}

TGlyphOpenTypeType TGlyphPositioning::OrgOTTypeUsed() const {
    // Despite the similar name this does not return fOrgOTTypeUsed: it reads the glyph's type at
    // the time of the call, which can differ from the recorded one if the glyph was edited since.
    return fGlyph ? fGlyph->OTTypeUsed() : gotUnassigned;
}

bool TGlyphPositioning::ActsAsMark() const {
    return OrgOTTypeUsed() == gotMark;
}

bool TGlyphPositioning::ActsAsMark2() const {
    // Judges by the Unicode category of the glyph's own first code point, not of the character it
    // came from. An unmapped glyph, or one whose code point has no assigned category, falls back
    // to the OpenType type.
    const int32_t code = fGlyph && fGlyph->IsMapped() ? fGlyph->FirstCodePoint() : -1;
    const TUnicodeMapping* mapping = MappingOf(code);
    if (!mapping || mapping->GeneralCategory == gcUnassigned) return ActsAsMark();
    const auto gc = mapping->GeneralCategory;
    return gc == gcNonspacingMark || gc == gcEnclosingMark || gc == gcFormat;
}

bool TGlyphPositioning::IsSpaceChar() const {
    return fOriginalGeneralCategory == gcSpaceSeparator;
}

std::string TGlyphPositioning::GlyphType() const {
    // The enum's numeric value is the index, so the names must keep its order. A value outside 0
    // to 5 reads as unassigned.
    static const char* const cNames[] = {"Unassigned", "Base", "Ligature", "Mark", "Component", "Automatic"};
    const int type = int(OrgOTTypeUsed());
    return type >= 0 && type < 6 ? cNames[type] : "Unassigned";
}

int32_t TGlyphPositioning::TotalBaseWidth() const {
    return ActsAsMark() ? 0 : AdvanceWidth() + XAdvance;
}

int32_t TGlyphPositioning::PenAdvance() const {
    const int32_t advance = AdvanceWidth() + XAdvance;
    // A mark has no width of its own, so only its adjustment counts, and a negative one is held at
    // 0 to keep the pen from moving back. With XAdvance -120 a mark gives 0, while a base of width
    // 600 gives 480.
    return fOrgOTTypeUsed == gotMark && advance < 0 ? 0 : advance;
}

std::string TGlyphPositioning::PositioningToText() const {
    return SafeFormat("%s (%s) :xy (%d, %d) wh (%d, %d)",
                      {GlyphName(), GlyphType(), XPlacementVal, YPlacement, XAdvance, YAdvance});
}

std::u32string TGlyphPositioning::ToText() const {
    // Codes 0 and -1 mean that no character stands behind the glyph. Such a glyph is written as a
    // slash and its name, the notation that AddText reads.
    if (fOriginalCodepoint > 0) return std::u32string(1, char32_t(fOriginalCodepoint));
    std::u32string out = U"/";
    for (char c : GlyphName())
        out += char32_t(uint8_t(c));
    return out;
}

namespace {

// Chains run in logical order and never loop; the bound only guards a damaged run.
constexpr int cChainBound = 1 << 20;

// Returns aGlyph itself when nothing is linked before it, so the result is never null for a valid
// glyph.
TGlyphPositioning* CursiveChainStart(TGlyphPositioning* aGlyph) {
    int guard = cChainBound;
    while (aGlyph->ConnectGlyphCursPrev && guard-- > 0)
        aGlyph = aGlyph->ConnectGlyphCursPrev;
    return aGlyph;
}

TGlyphPositioning* CursiveRootOf(TGlyphPositioning* aGlyph) {
    // Starts at the head, since the root may lie on either side of aGlyph. A chain with no root
    // flag, such as a single unlinked glyph, makes aGlyph its own root.
    int guard = cChainBound;
    for (TGlyphPositioning* glyph = CursiveChainStart(aGlyph); glyph && guard-- > 0;
         glyph = glyph->ConnectGlyphCursNext)
        if (glyph->CursiveRoot) return glyph;
    return aGlyph;
}

// Cuts the link before aGlyph. The side that loses the chain's root hangs from the glyph that was
// attached across the cut, as the tree of attachments would have it.
void CutCursiveBefore(TGlyphPositioning* aGlyph) {
    TGlyphPositioning* before = aGlyph->ConnectGlyphCursPrev;
    if (!before) return;
    // The root has to be found while the chain is still whole; after the cut, a walk from aGlyph
    // would no longer reach the part before it.
    TGlyphPositioning* root = CursiveRootOf(aGlyph);
    // In a chain A-B-C cut before C, a root at A lies before the cut, so C becomes a root of its
    // own. With the root at C, the part A-B has lost it and B, the glyph at the cut, takes over.
    bool rootBefore = false;
    int guard = cChainBound;
    for (TGlyphPositioning* glyph = before; glyph && guard-- > 0; glyph = glyph->ConnectGlyphCursPrev)
        rootBefore = rootBefore || glyph == root;
    if (before->ConnectGlyphCursNext == aGlyph) before->ConnectGlyphCursNext = nullptr;
    aGlyph->ConnectGlyphCursPrev = nullptr;
    (rootBefore ? aGlyph : before)->CursiveRoot = true;
    // The alignment flag sits on the first glyph of a chain. The cut leaves two chains, so the old
    // head and aGlyph, now a head itself, both need it.
    CursiveChainStart(before)->NeedsCursAlignment = true;
    aGlyph->NeedsCursAlignment = true;
}

} // namespace

// A cursive attachment makes one glyph the child of the other: with the right-to-left flag the
// glyph before hangs from this one, else this one from the glyph before. Links either glyph had
// elsewhere give way; the joined chain keeps the root of the parent's side.
void TGlyphPositioning::SetLayoutPosMark(TGlyphPositioning* aBase, TPoint aDiffXY, bool aIsCursive,
                                         bool aVerticalAdjustFirst) {
    PlacementGlyphAdjkPos = nullptr;
    if (aIsCursive) {
        // This glyph is freed from its old predecessor and aBase from its old successor before the
        // roots are looked up. Otherwise both searches could walk through a chain that is about to
        // fall apart.
        CutCursiveBefore(this);
        if (aBase && aBase->ConnectGlyphCursNext) CutCursiveBefore(aBase->ConnectGlyphCursNext);
        TGlyphPositioning* rootBefore = aBase ? CursiveRootOf(aBase) : nullptr;
        TGlyphPositioning* rootAfter = CursiveRootOf(this);
        // Joining C to the chain A-B rooted at A keeps A as root. With aVerticalAdjustFirst the
        // root on C's side wins, and A and B hang from it. Without a base there is only this
        // side's root.
        TGlyphPositioning* root = aVerticalAdjustFirst || !rootBefore ? rootAfter : rootBefore;
        // Both flags are cleared before one is set, so the joined chain ends with one root.
        // CursiveRootOf stops at the first flag it meets and would return the wrong glyph if an
        // old one remained.
        if (rootBefore) rootBefore->CursiveRoot = false;
        rootAfter->CursiveRoot = false;
        root->CursiveRoot = true;
        ConnectGlyphCursPrev = aBase;
        if (aBase) aBase->ConnectGlyphCursNext = this;
        // A glyph hangs either from a cursive neighbour or from a mark's base, so a new cursive
        // link ends the mark attachment. The other branch likewise cuts the cursive link before
        // this glyph.
        PlacementGlyphMarkPos = nullptr;
        CursiveRise = 0;
        CursiveChainStart(this)->NeedsCursAlignment = true;
    } else {
        CutCursiveBefore(this);
        PlacementGlyphMarkPos = aBase;
    }
    // The horizontal offset of an attachment is kept apart from the placement of value records,
    // which is cleared. Vertically there is one field for both, so the attachment overwrites
    // earlier adjustments instead of adding to them.
    XPlacementMrk = int16_t(aDiffXY.X);
    XPlacementVal = 0;
    YPlacement = int16_t(aDiffXY.Y);
}

void TGlyphPositioning::SetLayoutPosValue(const TPositioningValue& aValue) {
    // Value records accumulate over lookups, unlike attachments: XAdvance -20 followed by -15
    // leaves -35. Each sum is stored back in 16 bits.
    XAdvance = int16_t(XAdvance + aValue.XAdvance);
    YAdvance = int16_t(YAdvance + aValue.YAdvance);
    XPlacementVal = int16_t(XPlacementVal + aValue.XPlacement);
    YPlacement = int16_t(YPlacement + aValue.YPlacement);
}

void TGlyphPositioning::ResetPosition() {
    // Offsets, advances and the cached bounding box are dropped, but attachment links and the
    // cursive root flag stay, so the glyph is still tied to its neighbours.
    Left = Base = 0;
    XAdvance = YAdvance = XPlacementVal = XPlacementMrk = YPlacement = 0;
    CursiveRise = 0;
    BoundingBoxRetrieved = false;
}

// ---- TGlyphPositioningList ------------------------------------------------------------------------

bool TGlyphPositioningList::Contains(const TGlyphPositioning* aGlyph) const {
    return std::find(begin(), end(), aGlyph) != end();
}

void TGlyphPositioningList::Merge(const TGlyphPositioningList& aOther) {
    // Glyphs found in both lists are removed and the others added: [A, B] merged with [B, C] gives
    // [A, C]. aOther must be a different list, because this one changes during the walk.
    for (TGlyphPositioning* glyph : aOther) {
        auto it = std::find(begin(), end(), glyph);
        if (it == end())
            push_back(glyph);
        else
            erase(it);
    }
}

// ---- TScriptSegment -------------------------------------------------------------------------------

TScriptSegment::TScriptSegment(TGlyphRun* aRoot, TOpenTypeScriptTag aScript, TBidiClass aBidiClass,
                               const TBaseLayer* aLayer)
    : fRoot(aRoot), fScript(aScript), fLayer(aLayer) {
    SetDirection(aBidiClass);
    // The metrics instance is fetched only if layer, run and font are all present. Otherwise it
    // stays empty and Metrics falls back to the font's defaults.
    if (aLayer && aRoot && aRoot->FontContainer()) fMetricsInstance = aRoot->SegmentMetrics(*aLayer);
    // A segment of text holds a few words: its first glyphs go in without growing the list.
    fGlyphs.reserve(16);
}

// Serves Remake: the lists and metrics arrive ready, so construction needs no allocation and can
// be noexcept. The moved lists bring their old capacity along.
TScriptSegment::TScriptSegment(TGlyphRun* aRoot, TOpenTypeScriptTag aScript, TBidiClass aBidiClass,
                               const TBaseLayer* aLayer, TKeptLists&& aLists) noexcept
    : fRoot(aRoot), fScript(aScript), fLayer(aLayer), fMetricsInstance(std::move(aLists.Metrics)),
      fGlyphs(std::move(aLists.Glyphs)) {
    SetDirection(aBidiClass);
    fStartIndexes.Index = std::move(aLists.Index);
}

TScriptSegment::~TScriptSegment() = default;

void TScriptSegment::Remake(TOpenTypeScriptTag aScript, TBidiClass aBidiClass, const TBaseLayer* aLayer) {
    // What may throw is done first: the segment is then made without fail.
    TKeptLists lists;
    if (aLayer && fRoot && fRoot->FontContainer()) lists.Metrics = fRoot->SegmentMetrics(*aLayer);
    // The glyphs are destroyed here, but the vector keeps its capacity, which is moved out and
    // into the new object. A reused segment thus need not grow its list again.
    fGlyphs.clear();
    lists.Glyphs = std::move(fGlyphs);
    lists.Index = std::move(fStartIndexes.Index);
    // The root is copied out because the members are gone once the destructor has run. Building
    // anew in the same place resets the remaining members to their initial values without listing
    // them here.
    TGlyphRun* root = fRoot;
    this->~TScriptSegment();
    new (this) TScriptSegment(root, aScript, aBidiClass, aLayer, std::move(lists));
}

void TScriptSegment::RaiseBadIndex(int aIndex) {
    RaiseListIndexError(aIndex);
}

int TScriptSegment::IndexOfNear(const TGlyphPositioning* aGlyph, int aNear) const {
    const int count = Count();
    aNear = std::clamp(aNear, 0, std::max(count - 1, 0));
    // Searches outward from the guess, the later neighbour first: from 4 the order is 4, 5, 3, 6,
    // 2. The loop ends when both sides have left the list, and an empty list gives -1.
    for (int d = 0; aNear - d >= 0 || aNear + d < count; ++d) {
        if (aNear + d < count && fGlyphs[size_t(aNear + d)].get() == aGlyph) return aNear + d;
        if (d > 0 && aNear - d >= 0 && fGlyphs[size_t(aNear - d)].get() == aGlyph) return aNear - d;
    }
    return -1;
}

int TScriptSegment::IndexOf(const TGlyphPositioning* aGlyph) const {
    for (int i = 0; i < Count(); ++i)
        if (fGlyphs[size_t(i)].get() == aGlyph) return i;
    return -1;
}

TGlyphPositioning* TScriptSegment::AddGlyphPositioning(std::unique_ptr<TGlyphPositioning> aGlyph) {
    GlyphsEdited();
    // Releasing into the pointer type with the custom deleter is right for a glyph made with plain
    // new: the deleter finds no store in it and uses delete.
    fGlyphs.push_back(TGlyphPositioningPtr(aGlyph.release()));
    return fGlyphs.back().get();
}

TGlyphPositioning* TScriptSegment::AddGlyphPositioning(TGlyphPositioningPtr aGlyph) {
    GlyphsEdited();
    fGlyphs.push_back(std::move(aGlyph));
    return fGlyphs.back().get();
}

TFontContainer* TScriptSegment::FontContainer() const {
    return fRoot ? fRoot->FontContainer() : nullptr;
}

bool TScriptSegment::LTR() const {
    // An unknown direction counts as left-to-right, so neutral segments behave like Latin ones
    // until a script or FixBidi settles them.
    return fBidiClass != bcRightToLeft && fBidiClass != bcArabicLetter;
}

void TScriptSegment::SetDirection(TBidiClass aBidiClass) {
    // Only the three strong classes are kept. Classes such as those of spaces or marks become
    // unknown, which leaves the direction open for later characters.
    fBidiClass = aBidiClass == bcLeftToRight || aBidiClass == bcRightToLeft || aBidiClass == bcArabicLetter
                     ? aBidiClass
                     : bcUnknown;
}

void TScriptSegment::UpdateScriptAndDirection(TOpenTypeScriptTag aScript, TBidiClass aBidiClass) {
    fScript = aScript;
    SetDirection(aBidiClass);
}

bool TScriptSegment::EndsWithNewLine() const {
    return !fGlyphs.empty() && fGlyphs.back()->IsNewLine();
}

void TScriptSegment::FixBidi() {
    // A segment can be Arabic without a strong direction, for instance when Prepare gives the
    // default script to neutral characters. An explicit direction is left alone.
    if (fScript == cArab && fBidiClass != bcLeftToRight && fBidiClass != bcRightToLeft &&
        fBidiClass != bcArabicLetter)
        fBidiClass = bcArabicLetter;
}

TGlyphPositioning* TScriptSegment::GetCurrent() const {
    for (auto& glyph : fGlyphs)
        if (glyph->IsCurrent) return glyph.get();
    return nullptr;
}

std::u32string TScriptSegment::ToText() const {
    std::u32string out;
    for (auto& glyph : fGlyphs)
        out += glyph->ToText();
    return out;
}

const TVariationMetrics& TScriptSegment::Metrics() const {
    if (fMetricsInstance) return fMetricsInstance->Metrics();
    // A segment without its own instance needs a run with a font at this point, as the font
    // container is used without a test.
    return FontContainer()->DefaultMetrics();
}

void TScriptSegment::DeleteGlyph(int aIndex) {
    // Called for its check of the index, not for its result, so that a bad index is rejected
    // before the edit is announced and the erase runs.
    Get(aIndex);
    GlyphsEdited();
    fGlyphs.erase(fGlyphs.begin() + aIndex);
}

TGlyphPositioningPtr TScriptSegment::MakeSubGlyph(TGlyphContainer* aGlyph, const TGlyphPositioning* aOrg) {
    // With an original, the new glyph inherits its character properties; without one it has no
    // smart character and code -1. The glyph is not yet part of the list: the caller has to insert
    // it.
    if (aOrg) return NewGlyph(this, aGlyph, fLayer, aOrg);
    return NewGlyph(this, aGlyph, fLayer, static_cast<TSmartChar*>(nullptr), -1);
}

TGlyphPositioning* TScriptSegment::InsertSubGlyph(int aIndex, TGlyphContainer* aGlyph,
                                                  const TGlyphPositioning* aOrg) {
    // An index equal to the count is allowed and appends. The list holds pointers, so positionings
    // keep their addresses when later ones shift.
    if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
    TGlyphPositioningPtr glyph = MakeSubGlyph(aGlyph, aOrg);
    TGlyphPositioning* result = glyph.get();
    GlyphsEdited();
    fGlyphs.insert(fGlyphs.begin() + aIndex, std::move(glyph));
    return result;
}

// ---- TPositioningStore ----------------------------------------------------------------------------

TPositioningStore::~TPositioningStore() {
#ifdef GLYPHRUN_ASAN
    // Blocks may still contain poisoned slots. They are made accessible again before the memory
    // goes back to the allocator, which would otherwise pass on poisoned bytes.
    for (auto& block : fBlocks)
        __asan_unpoison_memory_region(block.get(), cBlockSlots * sizeof(TSlot));
#endif
}

void* TPositioningStore::Take() {
    ++fLive;
#ifndef GLYPHRUN_ASAN
    // The first bytes of a free slot hold the address of the next one, so taking a slot is a pop
    // from a list. With the sanitizer nothing is reused before Reset, which keeps stale pointers
    // detectable.
    if (fFree) {
        void* slot = fFree;
        fFree = *static_cast<void**>(slot);
        return slot;
    }
#endif
    // After a Reset there may be kept blocks beyond the current one, so a full block first moves
    // on to the next. Only past the last block is a new one allocated, as on the first call, when
    // both counts are 0.
    if (fBlock < fBlocks.size() && fUsed == cBlockSlots) {
        ++fBlock;
        fUsed = 0;
    }
    if (fBlock == fBlocks.size()) {
        try {
            fBlocks.push_back(std::make_unique_for_overwrite<TSlot[]>(cBlockSlots));
        } catch (...) {
            // The slot was counted before the allocation. Without taking it back, Reset would see
            // a live slot forever and never do anything.
            --fLive;
            throw;
        }
        fUsed = 0;
    }
    return &fBlocks[fBlock][fUsed++];
}

void TPositioningStore::Give(void* aSlot) {
    --fLive;
#ifdef GLYPHRUN_ASAN
    __asan_poison_memory_region(aSlot, sizeof(TSlot));
#else
    *static_cast<void**>(aSlot) = fFree;
    // The slot becomes the head of the free list, so the one given back last is taken first. The
    // object in it must already be destroyed, since its first bytes are overwritten.
    fFree = aSlot;
#endif
}

void TPositioningStore::Reset() {
    // A slot still in use would be handed out a second time after a rewind, so the store stays as
    // it is while any positioning lives.
    if (fLive) return;
#ifdef GLYPHRUN_ASAN
    for (auto& block : fBlocks)
        __asan_unpoison_memory_region(block.get(), cBlockSlots * sizeof(TSlot));
#endif
    if (fBlocks.size() > cKeptBlocks) fBlocks.resize(cKeptBlocks);
    fBlock = 0;
    fUsed = 0;
    // The list must be emptied along with the counters: its links may lead into released blocks,
    // and slots of the kept blocks would be handed out both from the list and by counting.
    fFree = nullptr;
}

// ---- TGlyphRun ------------------------------------------------------------------------------------

TGlyphRun::TGlyphRun(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer), fDebugRoot(std::make_unique<TOTLFDebugRoot>(this, nullptr)) {
    InstallLookupApplication();
    ResetState();
}

TGlyphRun::~TGlyphRun() {
    // Deleting the glyphs gives their slots back to the store and touches their segments, so this
    // happens while the run's other members still exist. The debug root goes after the segments
    // that point into it.
    fSegments.clear();
    fSpareSegments.clear();
    fDebugRoot.reset();
    ShapingRandSeed(uint32_t(platform::TickCount64()));
}

void TGlyphRun::ResetState() {
    // A fixed seed lets the same text draw the same sequence after each reset. The generator is
    // not a member of the run, so the destructor seeds it from the clock to end that sequence.
    ShapingRandSeed(123);
    DefaultScript = TOpenTypeScriptTag("latn");
    fLastInternalIndex = 0;
}

int TGlyphRun::GlyphCount() const {
    int count = 0;
    for (auto& segment : fSegments)
        count += segment->Count();
    return count;
}

void TGlyphRun::ClearAndInit(bool aEnableBreakPoint, bool aTrace) {
    // Until Prepare starts a pass, every lookup checks its filter.
    fShapingPass = 0;
    fFeaturePlans.reset();
    fEnableBreakPoint = aEnableBreakPoint;
    fTracing = aTrace || aEnableBreakPoint;
    fMissingChars.clear();
    // The glyphs go first because they borrow the layer instances and occupy the store. The
    // store's Reset does nothing while a slot is live, and the debug root is cleared once no
    // segment refers to its data.
    ClearSegments();
    ClearGlyphLayers();
    fStore.Reset();
    fDebugRoot->Clear();
    ResetState();
}

void TGlyphRun::ClearSegments() {
    // A run keeps about as many spare segments as its texts make.
    constexpr size_t cKeptSegments = 4096;
    for (auto& segment : fSegments) {
        // Spare segments must hold no glyphs, or the store would still count them as live.
        // Segments beyond the limit are left in the list and destroyed with it below.
        segment->fGlyphs.clear();
        if (fSpareSegments.size() < cKeptSegments) fSpareSegments.push_back(std::move(segment));
    }
    fSegments.clear();
}

const TBaseLayer* TGlyphRun::DefaultLayer(const TBaseLayer* aLayer) const {
    // A null layer means the font's default. Resolving it before layers are compared keeps null
    // and the default layer itself from splitting a segment.
    if (aLayer || !fFontContainer) return aLayer;
    return fFontContainer->LayerInstance().Layer();
}

void TGlyphRun::AddMissing(int32_t aCodepoint) {
    // Each missing code is listed once, in the order of its first appearance, however often it
    // occurs.
    if (std::find(fMissingChars.begin(), fMissingChars.end(), aCodepoint) == fMissingChars.end())
        fMissingChars.push_back(aCodepoint);
}

void TGlyphRun::AddString(const std::u16string& aText, const TBaseLayer* aLayer) {
    const std::u32string text = ToUCS4(aText);
    // A text repeats its characters: each is looked up in the font once while the string is
    // added, as nothing edits the font meanwhile.
    // Direct-mapped by the code point's hash, about twice the slots of the characters it may meet.
    size_t slots = 16;
    // Doubling keeps the size a power of two, as the index mask in CodeCacheEntry requires. Ten
    // characters get 32 slots, 300 get 1024, and longer texts stay at 1024.
    while (slots < 1024 && slots < 2 * text.size())
        slots *= 2;
    fCodeCache.assign(slots, TCodeCacheEntry{});
    // The cache is valid only while the font stands still, so it is emptied on leaving, also by an
    // exception. An empty cache tells CodeCacheEntry that it is switched off.
    struct TCacheOff {
        std::vector<TCodeCacheEntry>& Cache;
        ~TCacheOff() { Cache.clear(); }
    } off{fCodeCache};
    for (size_t i = 0; i < text.size(); ++i) {
        // The carriage return of a CR LF pair is dropped and the line feed alone makes the new
        // line. A lone carriage return is handled as an ordinary character.
        if (text[i] == 13 && i + 1 < text.size() && text[i + 1] == 10) continue;
        AddChar(text[i], nullptr, aLayer);
    }
}

TGlyphRun::TCodeCacheEntry* TGlyphRun::CodeCacheEntry(int64_t aCode) {
    // Null means that no cache is active, not that the glyph is missing; AddChar then asks the
    // font directly. A failed lookup is cached too and shows in Found.
    if (fCodeCache.empty()) return nullptr;
    const uint64_t hash = uint64_t(aCode) * 0x9E3779B97F4A7C15ull;
    // The upper bits of the product are well mixed, and the mask fits them to the table. Two codes
    // on one slot displace each other, so the returned entry has to be used before the next call.
    TCodeCacheEntry& entry = fCodeCache[size_t(hash >> 40) & (fCodeCache.size() - 1)];
    if (entry.Code != aCode) {
        entry = TCodeCacheEntry{};
        entry.Code = aCode;
        entry.Found = fFontContainer->GlyphByCodepoint(aCode, entry.Glyph);
    }
    return &entry;
}

// A symbol font maps the system code page's bytes at 0xF000; a character without a byte there
// becomes -1. A symbol map that keeps its codes outside that area maps them as they are.
int64_t TGlyphRun::SymbolCode(int64_t aCode) const {
    if (!fFontContainer->IsSymbol() || aCode >= 0xF000) return aCode;
    const int32_t ansi = UnicodeToAnsiByte(char32_t(aCode));
    TGlyphContainer* glyph = nullptr;
    // "A" has the byte 0x41, so 0xF041 is tried first. If the font has no glyph there, the code
    // itself is tried before giving up.
    if (ansi >= 0 && fFontContainer->GlyphByCodepoint(0xF000 + ansi, glyph) && glyph) return 0xF000 + ansi;
    if (aCode > 0 && fFontContainer->GlyphByCodepoint(aCode, glyph) && glyph) return aCode;
    // Neither form has a glyph here. The caller still gets the symbol code, or -1 without a byte,
    // and AddChar records that value as missing.
    return ansi < 0 ? -1 : 0xF000 + ansi;
}

TGlyphPositioning* TGlyphRun::AddChar(uint32_t aUCS4Char, TSmartChar* aSmartChar, const TBaseLayer* aLayer) {
    int64_t code = SymbolCode(aUCS4Char);
    // A tab is shown as a space and also recorded with code point 32, so ToText gives back a
    // space.
    if (code == 9) code = 32;
    // A newline is carried by glyph 0 with code point 10. It skips the font lookup and so never
    // enters the list of missing characters.
    if (code == 10) return AddFallbackGlyph(10, aSmartChar, aLayer);
    if (code > 0) {
        if (TCodeCacheEntry* entry = CodeCacheEntry(code)) {
            if (entry->Found && entry->Glyph) {
                // The properties are gathered at the first use of a code that has a glyph, then
                // reused for its repeats. Codes without a glyph never need them here.
                if (!entry->HasData) {
                    entry->Data = TCharacterData::Of(int32_t(code));
                    entry->HasData = true;
                }
                return AddGlyphOf(entry->Glyph, aSmartChar, int32_t(code), true, aLayer, entry->Data);
            }
        } else {
            TGlyphContainer* glyph = nullptr;
            if (fFontContainer->GlyphByCodepoint(code, glyph) && glyph)
                return AddGlyph(glyph, aSmartChar, int32_t(code), true, aLayer);
        }
    }
    AddMissing(int32_t(code));
    return AddFallbackGlyph(int32_t(code), aSmartChar, aLayer);
}

TGlyphPositioning* TGlyphRun::AddFallbackGlyph(int32_t aCodepoint, TSmartChar* aSmartChar,
                                               const TBaseLayer* aLayer) {
    if (fFontContainer->Count() == 0) return nullptr;
    return AddGlyph(&fFontContainer->Glyph(0), aSmartChar, aCodepoint, false, aLayer);
}

TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, const TBaseLayer* aLayer) {
    const int32_t code = aGlyph && aGlyph->IsMapped() ? aGlyph->FirstCodePoint() : -1;
    return AddGlyph(aGlyph, nullptr, code, true, aLayer);
}

TScriptSegment* TGlyphRun::NewSegment(TOpenTypeScriptTag aScript, TBidiClass aBidiClass,
                                      const TBaseLayer* aLayer) {
    if (fSpareSegments.empty()) {
        fSegments.push_back(std::make_unique<TScriptSegment>(this, aScript, aBidiClass, aLayer));
    } else {
        // Remade while still in the spare list: if that throws, the segment is not lost and no
        // half-made one has entered the run.
        fSpareSegments.back()->Remake(aScript, aBidiClass, aLayer);
        fSegments.push_back(std::move(fSpareSegments.back()));
        fSpareSegments.pop_back();
    }
    TScriptSegment* segment = fSegments.back().get();
    if (fTracing) segment->SetDebugData(fDebugRoot->Add<TOTLFDebugData>());
    return segment;
}

TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar,
                                       int32_t aOriginalCodepoint, bool aAllowGSUB,
                                       const TBaseLayer* aLayer) {
    return AddGlyphOf(aGlyph, aSmartChar, aOriginalCodepoint, aAllowGSUB, aLayer,
                      TCharacterData::Of(aOriginalCodepoint));
}

TGlyphPositioning* TGlyphRun::AddGlyphOf(TGlyphContainer* aGlyph, TSmartChar* aSmartChar,
                                         int32_t aOriginalCodepoint, bool aAllowGSUB,
                                         const TBaseLayer* aLayer, const TCharacterData& aData) {
    aLayer = DefaultLayer(aLayer);
    const TBidiClass bidi = aData.Bidi;
    const TOpenTypeScriptTag script = aData.Script;
    const bool neutral = IsNeutralScriptTag(script);
    TScriptSegment* segment = nullptr;
    if (!fSegments.empty()) {
        TScriptSegment* last = fSegments.back().get();
        // The last segment is refused if its layer differs, if it only carries feature directives,
        // if Arabic script would meet a left-to-right class in either order, or if a newline has
        // closed it.
        const bool usable = last->Layer() == aLayer && !last->FeatureTagsOnly &&
                            !(last->Script() == cArab && bidi == bcLeftToRight) &&
                            !(last->BidiClass() == bcLeftToRight && script == cArab) &&
                            !last->EndsWithNewLine();
        if (usable) {
            // A segment begun by neutral characters takes script and direction from the first
            // character that has a script. Later neutral characters then join it without changing
            // either.
            if (IsNeutralScriptTag(last->Script()) && !neutral) last->UpdateScriptAndDirection(script, bidi);
            if (neutral || last->Script() == script) segment = last;
        }
    }
    if (!segment) segment = NewSegment(script, bidi, aLayer);
    TGlyphPositioningPtr glyph =
        segment->NewGlyph(segment, aGlyph, aLayer, aSmartChar, aOriginalCodepoint, aData);
    glyph->IncludeGSUB = aAllowGSUB;
    // Overrides the class that the constructor took from the database. The two differ for ASCII
    // digits, which TCharacterData::Of makes left-to-right.
    glyph->SetBidiClass(bidi);
    return segment->AddGlyphPositioning(std::move(glyph));
}

std::shared_ptr<const TMetricsInstance> TGlyphRun::SegmentMetrics(const TBaseLayer& aLayer) {
    // Layers are told apart by address, in a plain list since a run tends to use few of them.
    // Entries last until Prepare or a clear; segments hold shares of their own.
    for (const auto& [layer, metrics] : fSegmentMetrics)
        if (layer == &aLayer) return metrics;
    std::shared_ptr<const TMetricsInstance> metrics = fFontContainer->FontMasters().MetricsNeeded(aLayer);
    fSegmentMetrics.emplace_back(&aLayer, metrics);
    return metrics;
}

void TGlyphRun::ClearGlyphLayers() {
    // Retired instances are freed here as well, so no positioning that borrows one may be used
    // afterwards. ClearAndInit therefore clears the segments first.
    fSegmentMetrics.clear();
    fGlyphLayers.clear();
    fGlyphLayerSlots.clear();
    fRetiredInstances.clear();
}

// The next positionings find their layers afresh; those made so far keep theirs.
void TGlyphRun::RetireGlyphLayers() {
    // Positionings hold raw pointers to these instances, so ownership moves to the retired list
    // instead of ending with the table.
    for (auto& [glyph, entry] : fGlyphLayers)
        if (entry.Instance) fRetiredInstances.push_back(std::move(entry.Instance));
    for (TGlyphLayerSlot& slot : fGlyphLayerSlots)
        if (slot.Entry.Instance) fRetiredInstances.push_back(std::move(slot.Entry.Instance));
    fGlyphLayers.clear();
    fGlyphLayerSlots.clear();
    // A run prepared again and again without being cleared keeps only what its glyphs use.
    if (fRetiredInstances.size() > 4096 + 4 * size_t(GlyphCount())) {
        // With 100 glyphs this runs only above 4096 + 400 = 4496 retired instances, which keeps
        // the scan over the glyphs rare. What no glyph points to is then freed.
        std::unordered_set<const TLayerInstance*> used;
        for (auto& segment : fSegments)
            for (auto& glyph : *segment)
                used.insert(glyph->fInstance);
        std::erase_if(fRetiredInstances, [&](const auto& aInstance) { return !used.count(aInstance.get()); });
    }
}

const TGlyphRun::TGlyphLayerEntry& TGlyphRun::GlyphLayer(TGlyphContainer& aGlyph, const TBaseLayer* aLayer) {
    if (fGlyphLayerSlots.empty()) fGlyphLayerSlots.resize(512);
    // The shift by 55 leaves the top 9 bits of the 64-bit product, an index from 0 to 511 that
    // fits the 512 slots. Changing one number requires changing the other.
    TGlyphLayerSlot& slot =
        fGlyphLayerSlots[size_t((reinterpret_cast<uintptr_t>(&aGlyph) * 0x9E3779B97F4A7C15ull) >> 55)];
    // The first glyph to reach a slot keeps it until the tables are cleared. A different glyph
    // with the same index uses the map instead, so the two do not displace each other.
    if (!slot.Glyph) slot.Glyph = &aGlyph;
    // Slots and the map's entries stay where they are until they are cleared together.
    TGlyphLayerEntry& entry = slot.Glyph == &aGlyph ? slot.Entry : fGlyphLayers[&aGlyph];
    if (entry.Instance && entry.BaseLayer == aLayer) return entry;
    // Positionings of the glyph at the other layer keep that instance.
    if (entry.Instance) fRetiredInstances.push_back(std::move(entry.Instance));
    // One entry serves one layer at a time, so asking for a glyph at alternating layers builds an
    // instance at each change. InitLayer copies the values at once and does not depend on the
    // entry afterwards.
    entry = TGlyphLayerEntry{aLayer, aGlyph.Layers().InstanceNeededEx(aLayer)};
    if (const TBaseGlyphLayer* layer = entry.Instance->Layer()) {
        entry.LeftSideBearing = layer->IntValueHmtxLSB();
        entry.AdvanceWidth = layer->Metrics().GetIntValueAW();
        entry.XPlacement = TGlyphPositioning::PlacementOf(layer);
    }
    return entry;
}

uint64_t TGlyphRun::Now() const {
    return fClock ? fClock() : platform::TickCount64();
}

void TGlyphRun::Prepare(int aTimeout) {
    // The counter is shared by all runs, so two passes get different numbers even across runs and
    // threads. It is raised before use, which leaves 0 to mean that no pass has started.
    static std::atomic<uint64_t> passes{0};
    fShapingPass = ++passes;
    fFeaturePlans.reset();
    fSegmentMetrics.clear();
    RetireGlyphLayers();
    fTimeout = aTimeout;
    fStartTime = Now();
    // The default has to be a real script before the loop, or neutral segments would be given
    // another neutral tag.
    if (IsNeutralScriptTag(DefaultScript)) DefaultScript = TOpenTypeScriptTag("latn");
    for (auto& segment : fSegments) {
        if (IsNeutralScriptTag(segment->Script()))
            segment->UpdateScriptAndDirection(DefaultScript, segment->BidiClass());
        // Must follow the script assignment above: a neutral segment that has just become Arabic
        // needs its missing direction filled in.
        segment->FixBidi();
        // The limit grows with the text but has a floor for short segments. The product is formed
        // in 64 bits and capped at the int range, so a huge segment cannot wrap to a negative
        // limit.
        segment->MaxGlyphs =
            std::max(TScriptSegment::cMinMaxGlyphs,
                     int(std::min<int64_t>(int64_t(segment->Count()) * TScriptSegment::cMaxGlyphsFactor,
                                           std::numeric_limits<int>::max())));
    }
}

TGlyphPositioning* TGlyphRun::GetCurrent() const {
    for (auto& segment : fSegments)
        if (auto* glyph = segment->GetCurrent()) return glyph;
    return nullptr;
}

std::u32string TGlyphRun::ToText() const {
    std::u32string out;
    for (auto& segment : fSegments)
        out += segment->ToText();
    return out;
}

void TGlyphRun::AddText(const std::u16string& aText, TGlyphContainer* aActiveGlyph,
                        const TBaseLayer* aLayer) {
    const std::u32string text = ToUCS4(aText);
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if (c != U'/') {
            // Zero characters are dropped without a glyph.
            if (c != 0) AddChar(c, nullptr, aLayer);
            ++i;
            continue;
        }
        // A name runs over the printable characters but "/", "?" and "\"; control characters
        // inside it are skipped; anything else ends it.
        std::string name;
        size_t j = i + 1;
        char32_t terminator = 0;
        // In "/a.alt b" the name is "a.alt" and the space ends it. The index j then stands on the
        // terminator, and each case below decides whether to consume it.
        for (; j < text.size(); ++j) {
            const char32_t n = text[j];
            if (n >= 1 && n <= 31) continue;
            if (n >= 33 && n <= 126 && n != U'/' && n != U'?' && n != U'\\') {
                name += char(n);
                continue;
            }
            terminator = n;
            break;
        }
        if (name.empty()) {
            // "/?" stands for the glyph being worked on, or glyph 0 without one, and "//" for a
            // single slash. Any other slash without a name is literal, and reading resumes right
            // behind it.
            if (terminator == U'?') {
                if (aActiveGlyph)
                    AddGlyph(aActiveGlyph, nullptr,
                             aActiveGlyph->IsMapped() ? aActiveGlyph->FirstCodePoint() : -1, true, aLayer);
                else
                    AddFallbackGlyph(-1, nullptr, aLayer);
                i = j + 1;
            } else if (terminator == U'/') {
                AddChar(U'/', nullptr, aLayer);
                i = j + 1;
            } else {
                AddChar(U'/', nullptr, aLayer);
                i = i + 1;
            }
            continue;
        }
        if (name.rfind("otsettings", 0) == 0) {
            std::u32string rest;
            // 10 is the length of "otsettings". From "/otsettings+smcp-liga" the parser receives
            // "+smcp-liga"; a space cannot be part of it, because it ends the name.
            for (size_t k = 10; k < name.size(); ++k)
                rest += char32_t(uint8_t(name[k]));
            ParseFeatureDirectives(rest, aLayer);
            i = j + (terminator == U' ' && j < text.size() ? 1 : 0);
            continue;
        }
        if (name == "newline") {
            AddChar(10, nullptr, aLayer);
            i = j + (terminator == U' ' && j < text.size() ? 1 : 0);
            continue;
        }
        TGlyphContainer* glyph = nullptr;
        if (fFontContainer->GlyphFromDefinition(name, glyph) && glyph) {
            // A mapped glyph is added as its character, so that script, direction and joining type
            // apply. An unmapped one goes in directly with code -1.
            if (glyph->IsMapped())
                AddChar(uint32_t(glyph->FirstCodePoint()), nullptr, aLayer);
            else
                AddGlyph(glyph, nullptr, -1, true, aLayer);
            // After a glyph name only a backslash is consumed: "/A\B" gives A and then B. A space
            // stays and becomes text, whereas after "newline" or "otsettings" one space is
            // swallowed.
            i = j + (terminator == U'\\' && j < text.size() ? 1 : 0);
        } else {
            // An unknown name is no error: the slash becomes a character and the name is read
            // again as ordinary text.
            AddChar(U'/', nullptr, aLayer);
            i = i + 1;
        }
    }
}

void TGlyphRun::ParseFeatureDirectives(const std::u32string& aText, const TBaseLayer* aLayer) {
    TOpenTypeScriptTag script("latn");
    TBidiClass bidi = bcLeftToRight;
    // The directives sit in a segment of their own that continues the script and direction of the
    // text before it. Its FeatureTagsOnly mark makes AddGlyphOf open a fresh segment for what
    // follows.
    if (!fSegments.empty()) {
        script = fSegments.back()->Script();
        bidi = fSegments.back()->BidiClass();
    }
    (void)aLayer;
    TScriptSegment* segment = NewSegment(script, bidi, DefaultLayer(nullptr));
    segment->FeatureTagsOnly = true;
    std::string text;
    for (char32_t c : aText)
        text += c < 128 ? char(c) : '?';
    const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    size_t pos = 0;
    bool firstSign = true;
    // "=liga+smcp-kern" splits into three parts: "=" drops the current features and includes liga,
    // "+" includes smcp, "-" excludes kern. A first character that is no sign is taken as one, so
    // in "kern+liga" the first part has no effect.
    while (pos < text.size()) {
        const char sign = text[pos++];
        size_t end = pos;
        while (end < text.size() && text[end] != '+' && text[end] != '-')
            ++end;
        const std::string token = text.substr(pos, end - pos);
        pos = end;
        TOpenTypeFeatureTagRec tag;
        bool valid = false;
        if (token == "normalize") {
            tag = cNormalizeFeatureTag;
            valid = true;
        } else {
            valid = StringToFeatureTag(token, tag);
        }
        // "=" counts only at the very start, as tokens are split at "+" and "-" alone. The current
        // features are cleared even if the tag behind it is not valid.
        if (sign == '=' && firstSign) {
            segment->ClearCurrentFeatureTags = true;
            if (valid) segment->FeatureTagsInclude.AddFeature(tag);
        } else if (sign == '+') {
            if (valid) segment->FeatureTagsInclude.AddFeature(tag);
        } else if (sign == '-') {
            if (valid) segment->FeatureTagsExclude.AddFeature(tag);
        }
        firstSign = false;
    }
}

TGlyphPositioning* TGlyphRun::AddSmartText(TSmartText& aSmartText, const TBaseLayer* aLayer) {
    TGlyphPositioning* current = nullptr;
    const int editPos = aSmartText.Current();
    TSmartChar* editChar = aSmartText.CurrentChar();
    for (int i = 0; i < aSmartText.Count(); ++i) {
        TSmartChar* element = aSmartText.Get(i);
        // The element being edited is kept out of substitution, so it stays visible as its own
        // glyph instead of vanishing into a ligature.
        const bool atEdit = i == editPos;
        TGlyphPositioning* added = nullptr;
        switch (element->CharType()) {
        case ctChar: {
            const int64_t code = SymbolCode(element->CodePoint());
            TGlyphContainer* glyph = nullptr;
            if (code > 0 && fFontContainer->GlyphByCodepoint(code, glyph) && glyph)
                added = AddGlyph(glyph, element, int32_t(code), !atEdit, aLayer);
            else
                AddMissing(int32_t(code));
            break;
        }
        case ctGlyph: {
            TGlyphContainer* glyph = nullptr;
            if (fFontContainer->GlyphFromDefinition(element->GlyphName(), glyph) && glyph)
                added = AddGlyph(glyph, element, glyph->IsMapped() ? glyph->PreferredCodePoint() : -1,
                                 !atEdit, aLayer);
            break;
        }
        case ctNewline:
            added = AddChar(10, element, aLayer);
            break;
        case ctPlaceholder:
            // Other placeholders show the glyph of the character under edit, and substitution is
            // allowed for them. If the edited element is itself a placeholder, nothing is added
            // here and the fallback below applies.
            if (!atEdit && editChar && editChar->CharType() != ctPlaceholder) {
                TGlyphContainer* glyph = nullptr;
                if (editChar->CharType() == ctChar &&
                    fFontContainer->GlyphByCodepoint(editChar->CodePoint(), glyph) && glyph)
                    added = AddGlyph(glyph, element, editChar->CodePoint(), true, aLayer);
                else if (editChar->CharType() == ctGlyph &&
                         fFontContainer->GlyphFromDefinition(editChar->GlyphName(), glyph) && glyph)
                    added = AddGlyph(glyph, element, glyph->IsMapped() ? glyph->PreferredCodePoint() : -1,
                                     true, aLayer);
            }
            break;
        case ctEmpty:
            break;
        }
        // Each element still gets a positioning linked to it, glyph 0 with code -1, so the display
        // has something to show for it. Only a font without glyphs leaves it without one.
        if (!added) added = AddFallbackGlyph(-1, element, aLayer);
        if (added && atEdit) {
            // Set again here because the newline and placeholder paths do not pass the edit state
            // on. The mark lets GetCurrent find this glyph later.
            added->IncludeGSUB = false;
            added->IsCurrent = true;
            current = added;
        }
    }
    // Null when no element stood at the edit position or the font had no glyph to give.
    return current;
}

} // namespace fontengine
