/*
 * Gathers the small blocks that a layout table points to, then places them behind the table and
 * fills in the offsets. A store call records an entry with the position of its offset field and
 * returns a placeholder for the caller to write there. Plain entries hold finished bytes, while
 * recursive ones hold a list of children and are written with their own offset fields. ProcessAll
 * writes the recursive entries first, lets plain blocks overlap the end of the block placed before
 * them, and patches offsets last, when the places are known.
 */
#include "fontengine/layout/writers/optimizer.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/anchorlayers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationstore.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <typeinfo>

namespace fontengine {

using foundation::TMemoryStream;
using foundation::TStream;

// When false, FindOverlap reports no overlap, so plain blocks are written whole one after another.
// StoreOffset then adds the hint below to its overflow error, since sharing bytes may bring the
// offsets back into range.
bool OptimizeLayoutStorage = true;

namespace {

const char* const cEnableStorageHint = " Do consider enabling Optimize storage of OpenType layout features "
                                       "from the Options dialog, and then try "
                                       "again.";

} // namespace

// A range that starts below zero or runs past the end of its stream is unequal, not an error. An
// empty range inside both streams is equal. Two memory streams are compared in place; other kinds
// are read in pieces.
bool SameStreamRange(TStream& aA, int64_t aPosA, TStream& aB, int64_t aPosB, int64_t aCount) {
    if (aPosA < 0 || aPosB < 0 || aA.Size() < aPosA + aCount || aB.Size() < aPosB + aCount) return false;
    if (aCount <= 0) return true;
    auto* memA = dynamic_cast<TMemoryStream*>(&aA);
    auto* memB = dynamic_cast<TMemoryStream*>(&aB);
    if (memA && memB) return std::memcmp(memA->Memory() + aPosA, memB->Memory() + aPosB, size_t(aCount)) == 0;
    char bufA[4096], bufB[4096];
    // Reading moves both streams, and the caller may be in the middle of writing one of them. Both
    // positions are put back after the loop, also when a difference or a short read ends it early.
    const int64_t keepA = aA.Position(), keepB = aB.Position();
    bool same = true;
    for (int64_t done = 0; same && done < aCount;) {
        const int64_t n = std::min<int64_t>(4096, aCount - done);
        aA.SetPosition(aPosA + done);
        aB.SetPosition(aPosB + done);
        same = aA.Read(bufA, n) == n && aB.Read(bufB, n) == n && std::memcmp(bufA, bufB, size_t(n)) == 0;
        done += n;
    }
    aA.SetPosition(keepA);
    aB.SetPosition(keepB);
    return same;
}

// ---- Entries -------------------------------------------------------------------------------------

bool TTableOptimizerBase::Matches(const TTableOptimizerBase& aEntry) const {
    // Sizes are compared first, so memcmp stays within both blocks. Two empty blocks match without
    // a call to memcmp, which must not be given a null pointer even for zero bytes.
    const int64_t size = MemorySize(fStream);
    return size == MemorySize(aEntry.fStream) &&
           (size == 0 || std::memcmp(fStream.Memory(), aEntry.fStream.Memory(), size_t(size)) == 0);
}

// Patches the offset field at fPosition once the target has its place. A duplicate takes the place
// of the entry it uses. With a target at 300 and a base of 100, the field receives 200.
void TTableOptimizerBase::StoreOffset(TStream& aStream, int64_t aOffset, bool aDummyMode) const {
    const int64_t target = fUse ? fUse->fOffset : fOffset;
    // Zero in fSubOffset means that the entry has no base of its own, and the base passed by
    // ProcessAll applies.
    const int64_t base = fSubOffset != 0 ? fSubOffset : aOffset;
    const int64_t value = target - base;
    aStream.SetPosition(fPosition);
    if (fOffsetFormat == cOffset32) {
        WriteUInt32BE(aStream, uint32_t(value));
        return;
    }
    // A 16-bit field reaches at most 65535 bytes past its base. In dummy mode the check is skipped
    // and the low 16 bits are written, so 70000 becomes 4464; the field still takes its two bytes.
    if (!aDummyMode && (value < 0 || value > 0xFFFF)) {
        std::string text =
            foundation::SafeFormat("%s Offset out of ofuint16 bounds (%d)!", {ClassName(), value});
        if (!OptimizeLayoutStorage) text += cEnableStorageHint;
        Raise(text);
    }
    WriteUInt16BE(aStream, uint32_t(value) & 0xFFFF);
}

// fOffset has to be set before the children are written, because WriteChildOffsets hands it to
// them as their base. Clearing fRegularCandidate keeps the later placement of plain blocks from
// writing this entry a second time.
void TTableOptimizerRecursive::SaveToStream(TStream& aStream) {
    fOffset = aStream.Position();
    fRegularCandidate = false;
    WriteChildren(aStream, fBaseRefs);
}

void TTableOptimizerRecursive::WriteChildren(TStream& aStream, const TBaseRefs& aChildren) {
    WriteUInt16BE(aStream, uint32_t(aChildren.size()));
    WriteChildOffsets(aStream, aChildren);
}

void TTableOptimizerRecursive::WriteChildOffsets(TStream& aStream, const TBaseRefs& aChildren) {
    for (TTableOptimizerBase* child : aChildren) {
        // A missing child still takes its slot, since readers find children by index. Offset 0
        // means that nothing is there.
        if (!child) {
            WriteUInt16BE(aStream, 0);
            continue;
        }
        // The child learns here where its offset field lies and what it is measured from. The
        // placeholder stays until StoreOffset runs, so it does not matter whether the child is
        // placed before or after its parent.
        child->fPosition = aStream.Position();
        child->fSubOffset = fOffset;
        WriteUInt16BE(aStream, cOffsetPlaceholder16);
    }
}

// The count written is that of the components, not of the children, which number components times
// classes. Two components and three classes give one count and six offsets, 14 bytes in all.
void TTableOptimizerLigatureAttach::SaveToStream(TStream& aStream) {
    fOffset = aStream.Position();
    fRegularCandidate = false;
    WriteUInt16BE(aStream, uint32_t(fComponentCount));
    WriteChildOffsets(aStream, fBaseRefs);
}

// Ten bytes: the format, both coordinates, then the offsets of the X and Y variation indexes.
// StoreGlyphAnchor always supplies both children in that order, with null for a coordinate that
// does not vary.
void TTableOptimizerAnchorFmt3::SaveToStream(TStream& aStream) {
    fOffset = aStream.Position();
    fRegularCandidate = false;
    WriteUInt16BE(aStream, 3);
    WriteInt16BE(aStream, fXCoord);
    WriteInt16BE(aStream, fYCoord);
    WriteChildOffsets(aStream, fBaseRefs);
}

namespace {

// Lists are compared slot by slot, so the order counts, and a null list equals only another null
// list.
bool SameLists(const std::vector<const TOTGPOSAnchorList*>& a,
               const std::vector<const TOTGPOSAnchorList*>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (bool(a[i]) != bool(b[i]) || (a[i] && !a[i]->Matches(*b[i]))) return false;
    return true;
}

// Children are compared by content and not by address, since two parents that are equal each made
// their own children. A null child matches only a null child in the same slot.
bool SameChildren(const TBaseRefs& a, const TBaseRefs& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (bool(a[i]) != bool(b[i]) || (a[i] && !a[i]->Matches(*b[i]))) return false;
    return true;
}

} // namespace

bool TTableOptimizerAnchorFmt3::SameEx(const TTableOptimizerRecursive& aEntry) const {
    auto* other = dynamic_cast<const TTableOptimizerAnchorFmt3*>(&aEntry);
    return other && other->fXCoord == fXCoord && other->fYCoord == fYCoord &&
           SameChildren(fBaseRefs, other->fBaseRefs);
}

// Six bytes: the format, the coordinate and the offset of its variation index. A caret that does
// not vary is stored by StoreLigatureCaret as a plain block instead.
void TTableOptimizerCaretFmt3::SaveToStream(TStream& aStream) {
    fOffset = aStream.Position();
    fRegularCandidate = false;
    WriteUInt16BE(aStream, 3);
    WriteInt16BE(aStream, fCoord);
    WriteChildOffsets(aStream, fBaseRefs);
}

bool TTableOptimizerCaretFmt3::SameEx(const TTableOptimizerRecursive& aEntry) const {
    auto* other = dynamic_cast<const TTableOptimizerCaretFmt3*>(&aEntry);
    return other && other->fCoord == fCoord && SameChildren(fBaseRefs, other->fBaseRefs);
}

bool TTableOptimizerLigatureAttach::SameEx(const TTableOptimizerRecursive& aEntry) const {
    auto* other = dynamic_cast<const TTableOptimizerLigatureAttach*>(&aEntry);
    if (!other || other->fComponentCount != fComponentCount ||
        other->fInternalList.size() != fInternalList.size())
        return false;
    for (size_t i = 0; i < fInternalList.size(); ++i) {
        const TOTGPOSAnchorList *a = fInternalList[i], *b = other->fInternalList[i];
        if (bool(a) != bool(b) || (a && !a->Matches(*b))) return false;
    }
    return true;
}

bool TTableOptimizerLigatureGlyph::SameEx(const TTableOptimizerRecursive& aEntry) const {
    auto* other = dynamic_cast<const TTableOptimizerLigatureGlyph*>(&aEntry);
    if (!other) return false;
    const TOTGPOSAnchorList *a = fVarAnchorSet, *b = other->fVarAnchorSet;
    // Equal carets whose masters differ vary differently.
    return bool(a) == bool(b) && (!a || a->Matches(*b)) && SameLists(fMasterSets, other->fMasterSets);
}

// The exact types must agree, so that sets of different kinds are not merged because their rules
// happen to have the same bytes. The children are dereferenced without a test and must not be
// null.
bool TTableOptimizerRuleSet::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this) || aEntry.fBaseRefs.size() != fBaseRefs.size()) return false;
    for (size_t i = 0; i < fBaseRefs.size(); ++i)
        if (!fBaseRefs[i]->Matches(*aEntry.fBaseRefs[i])) return false;
    return true;
}

// ---- The optimiser -------------------------------------------------------------------------------

TTableOptimizer::~TTableOptimizer() = default;

// Until a destination is known any stream is accepted. After that the positions recorded by the
// store calls have to belong to that same stream, because StoreOffset writes there.
void TTableOptimizer::CheckStream(const TStream& aStream) const {
    if (fStreamDest && &aStream != fStreamDest) Raise("TTableOptimizer.CheckStream Mismatch!");
}

// The entry takes the current fSubOffset as its base. The list owns entries through pointers, so
// the returned reference stays valid when the list grows, until the entry is discarded.
TTableOptimizerBase& TTableOptimizer::AddRegular(int64_t aPosition, int aOffsetFormat) {
    auto entry = std::make_unique<TTableOptimizerBase>();
    entry->fPosition = aPosition;
    entry->fOffsetFormat = aOffsetFormat;
    entry->fSubOffset = fSubOffset;
    fEntries.push_back(std::move(entry));
    return *fEntries.back();
}

// The coverage goes into the entry's private stream, and aStream is only checked, not written. The
// caller must write the returned placeholder at aPosition, where StoreOffset later puts the real
// offset.
uint32_t TTableOptimizer::OptStoreCoverage(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                           const TOpenTypeCoverageTable& aCoverage) {
    CheckStream(aStream);
    aCoverage.SaveToStream(AddRegular(aPosition, aOffsetFormat).fStream);
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreClassDefinition(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                  TOTClassDef& aClassDef) {
    CheckStream(aStream);
    aClassDef.SaveToStream(AddRegular(aPosition, aOffsetFormat).fStream);
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreVariationIndex(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                 const TVarValueRecord& aValueRecord) {
    CheckStream(aStream);
    TMemoryStream& block = AddRegular(aPosition, aOffsetFormat).fStream;
    WriteUInt16BE(block, aValueRecord.deltaSetOuterIndex);
    WriteUInt16BE(block, aValueRecord.deltaSetInnerIndex);
    // In OpenType this delta format marks the table as a VariationIndex, so the two numbers before
    // it are read as indexes into the variation store.
    WriteUInt16BE(block, 0x8000);
    return Placeholder(aOffsetFormat);
}

void TTableOptimizer::Append16(std::string& aBlock, int64_t aValue, const char* aWhat) {
    if (aValue < 0 || aValue > 0xFFFF)
        RaiseFontException(foundation::SafeFormat("%s (%d) does not fit in 16 bits", {aWhat, aValue}));
    aBlock += Be16(uint32_t(aValue));
}

// Append16 is called only for its range check, and its bytes are thrown away. A glyph index
// outside 0 to 65535 raises, and any other comes back unchanged.
int64_t TTableOptimizer::CheckedGlyph(int64_t aValue) {
    std::string unused;
    Append16(unused, aValue, "Rule glyph");
    return aValue;
}

int TTableOptimizer::GlyphIndexOf(const TGlyphContainer* aGlyph) {
    return aGlyph->GlyphIndex();
}

void TTableOptimizer::WriteInstant(TStream& aStream, uint32_t aPlaceholder) {
    WriteUInt16BE(aStream, aPlaceholder);
}

uint32_t TTableOptimizer::StoreBlock(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                     const std::string& aBytes) {
    CheckStream(aStream);
    AddRegular(aPosition, aOffsetFormat).fStream.Write(aBytes.data(), int64_t(aBytes.size()));
    return Placeholder(aOffsetFormat);
}

TTableOptimizerBase& TTableOptimizer::AddChildBlock(const std::string& aBytes) {
    // Its position and base are set when its set is written.
    TTableOptimizerBase& block = AddRegular(0, cOffset16);
    // AddRegular has just copied the current fSubOffset, which is not the base of a child.
    block.fSubOffset = 0;
    block.fStream.Write(aBytes.data(), int64_t(aBytes.size()));
    return block;
}

TTableOptimizerBase* TTableOptimizer::AddVariationIndex(const TVarValueRecord& aRecord) {
    // A child: its position and base are set when its parent is written.
    TTableOptimizerBase& block = AddRegular(0, cOffset16);
    block.fSubOffset = 0;
    WriteUInt16BE(block.fStream, aRecord.deltaSetOuterIndex);
    WriteUInt16BE(block.fStream, aRecord.deltaSetInnerIndex);
    WriteUInt16BE(block.fStream, 0x8000);
    return &block;
}

// Takes back the children of an entry that turned out to be a duplicate. Children are created with
// position 0, and if their parent is not written they keep it, so StoreOffset would overwrite the
// start of the stream. Only the entries listed are removed, not children of their own.
void TTableOptimizer::DiscardEntries(TBaseRefs& aEntries) {
    // The children were made last, so they are looked for from the end.
    for (TTableOptimizerBase* entry : aEntries) {
        if (!entry) continue;
        auto recursive = std::find(fRecursiveRefs.rbegin(), fRecursiveRefs.rend(), entry);
        // A reverse iterator's base lies one element further on, so it is advanced first to erase
        // the element found. This list goes before the owning one, so that it does not keep a
        // pointer to a freed entry.
        if (recursive != fRecursiveRefs.rend()) fRecursiveRefs.erase(std::next(recursive).base());
        auto owned = std::find_if(fEntries.rbegin(), fEntries.rend(),
                                  [entry](const auto& aOwned) { return aOwned.get() == entry; });
        if (owned != fEntries.rend()) fEntries.erase(std::next(owned).base());
    }
    aEntries.clear();
}

// Adds one list for each master except the default one, in master order, and keeps nulls.
// Comparing two glyphs slot by slot then compares the same masters. A font that is not variable
// adds nothing.
void TTableOptimizer::AppendMasterSets(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                       bool aMark, std::vector<const TOTGPOSAnchorList*>& aSets) const {
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    if (!font || !font->IsVariable()) return;
    for (int m = 0; m < font->FontMasters().Count(); ++m) {
        TFontMaster& master = font->FontMasters().Get(m);
        if (&master != font->FontMasters().DefaultMaster())
            aSets.push_back(fFeatureSet->Anchors().Anchors(aGlyph, aAnchorClass, aMark, &master));
    }
}

// Leaves both records null when the font is not variable, has no default anchors, or no other
// master has a list for this glyph and class. Callers take null as a constant coordinate. Requires
// fFeatureSet, which is not checked here.
void TTableOptimizer::StoreAnchorVariation(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                           bool aMark, int aComponentIndex, bool aXOnly,
                                           std::unique_ptr<TVarValueRecord>& aX,
                                           std::unique_ptr<TVarValueRecord>& aY) {
    aX.reset();
    aY.reset();
    TFontContainer* font = fFeatureSet->FontContainer();
    if (!font || !font->IsVariable()) return;
    TFontMaster* defaultMaster = font->FontMasters().DefaultMaster();
    const TGlyphAnchors& anchors = fFeatureSet->Anchors();
    const TOTGPOSAnchorList* defaults = anchors.Anchors(aGlyph, aAnchorClass, aMark);
    // The anchors may be kept without a master or under the default master, so the second place is
    // tried when the first is empty.
    if (!defaults && defaultMaster) defaults = anchors.Anchors(aGlyph, aAnchorClass, aMark, defaultMaster);
    if (!defaultMaster || !defaults) return;
    // The masters' own anchors; an anchor a master lacks is the default one there.
    TVarAnchorLayers layers(fFeatureSet);
    TOTGPOSAnchorList& base = layers.ForceMaster(defaultMaster, false).Anchors();
    base.Assign(*defaults);
    bool varies = false;
    for (int m = 0; m < font->FontMasters().Count(); ++m) {
        TFontMaster& master = font->FontMasters().Get(m);
        if (&master == defaultMaster) continue;
        const TOTGPOSAnchorList* list = anchors.Anchors(aGlyph, aAnchorClass, aMark, &master);
        // A master without a list gets no layer at all, and does not count as a variation.
        if (!list) continue;
        varies = true;
        TOTGPOSAnchorList& own = layers.ForceMaster(&master, false).Anchors();
        own.Assign(*list);
        // Completes the master's own list from the default one, so that each component with a
        // default anchor also has one in this master.
        for (int i = 0; i < base.Count(); ++i) {
            if (!base.ValidAnchor(i) || own.ValidAnchor(i)) continue;
            const int had = own.Count();
            own.ForceAnchor(i)->Assign(*base[i]);
            // Forcing an anchor beyond the end also creates the slots before it. If the list had
            // one anchor and slot 3 is filled, slots 1 and 2 are marked null, because the default
            // list has no valid anchor there either.
            for (int k = had; k < i; ++k)
                own[k]->SetIsNULL(true);
        }
    }
    if (!varies) return;
    TAnchorLayerInterpolator interpolator(font->VariationAxes(), layers);
    // The interpolator is prepared after the layers are complete and before the store reads it for
    // X and Y.
    interpolator.Prepare();
    TItemVariationStore& store = font->ItemVariationStore();
    aX = store.StoreAnchorVar(interpolator, aComponentIndex, true);
    if (!aXOnly) aY = store.StoreAnchorVar(interpolator, aComponentIndex, false);
}

// Returns null when the glyph has no valid anchor for this class and component; callers then write
// offset 0. A constant anchor becomes a plain block and can share bytes with others, while a
// varying one becomes a recursive entry with up to two variation indexes.
TTableOptimizerBase* TTableOptimizer::StoreGlyphAnchor(int64_t aPosition, int aOffsetFormat,
                                                       const TGlyphContainer* aGlyph,
                                                       const TAnchorClass* aAnchorClass, bool aMark,
                                                       int aComponentIndex) {
    if (!fFeatureSet) Raise("TTableOptimizer has no feature set for anchors");
    const TOTGPOSAnchor* anchor =
        fFeatureSet->Anchors().FindAnchor(aGlyph, aAnchorClass, aMark, aComponentIndex);
    if (!TOTGPOSAnchor::IsValid(anchor)) return nullptr;
    std::unique_ptr<TVarValueRecord> x, y;
    StoreAnchorVariation(aGlyph, aAnchorClass, aMark, aComponentIndex, false, x, y);
    if (!x && !y) {
        TTableOptimizerBase& entry = AddRegular(aPosition, aOffsetFormat);
        anchor->SaveToStream(entry.fStream);
        return &entry;
    }
    auto& entry = AddRecursive<TTableOptimizerAnchorFmt3>(aPosition, aOffsetFormat);
    entry.fXCoord = anchor->XCoord();
    entry.fYCoord = anchor->YCoord();
    entry.fBaseRefs.push_back(x ? AddVariationIndex(*x) : nullptr);
    entry.fBaseRefs.push_back(y ? AddVariationIndex(*y) : nullptr);
    // The search has to wait until the children are attached, since they are part of the
    // comparison. The duplicate itself stays in the list, because its own offset field still has
    // to be patched, but its children are no longer needed.
    if (TTableOptimizerRecursive* same = FindSame(entry)) {
        entry.SetUse(same);
        DiscardEntries(entry.fBaseRefs);
    }
    return &entry;
}

// Variation is looked up only for a valid caret with a glyph and with an anchor class named
// "caret" in the feature set. Carets move along one axis, so the Y record is not asked for.
TTableOptimizerBase* TTableOptimizer::StoreLigatureCaret(const TOTGPOSAnchorList& aCarets,
                                                         const TGlyphContainer* aGlyph, int aIndex) {
    // A caret without an anchor still takes its place, at coordinate 0.
    TOTGPOSAnchor* anchor = nullptr;
    const bool valid = aCarets.ValidAnchor(aIndex, anchor);
    const int16_t coord = valid ? anchor->XCoord() : 0;
    std::unique_ptr<TVarValueRecord> x, unused;
    const TAnchorClass* caretClass = fFeatureSet ? fFeatureSet->AnchorClasses().FindByName("caret") : nullptr;
    if (valid && aGlyph && caretClass)
        StoreAnchorVariation(aGlyph, caretClass, false, aIndex, true, x, unused);
    if (!x) {
        TTableOptimizerBase& caret = AddRegular(0, cOffset16);
        caret.fSubOffset = 0;
        // The plain caret is four bytes, format 1 and the coordinate. Equal carets therefore have
        // equal bytes, and FindOverlap can lay one on the other when they meet during placement.
        WriteUInt16BE(caret.fStream, 1);
        WriteInt16BE(caret.fStream, coord);
        return &caret;
    }
    auto& entry = AddRecursive<TTableOptimizerCaretFmt3>(0, cOffset16);
    entry.fSubOffset = 0;
    entry.fCoord = coord;
    entry.fBaseRefs.push_back(AddVariationIndex(*x));
    if (TTableOptimizerRecursive* same = FindSame(entry)) {
        entry.SetUse(same);
        DiscardEntries(entry.fBaseRefs);
    }
    return &entry;
}

// Returning 0 instead of the placeholder gives the caller a null offset to write. No entry exists
// in that case, so nothing patches the field later.
uint32_t TTableOptimizer::OptStoreAnchorEx(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                           const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                           bool aMark, int aComponentIndex) {
    CheckStream(aStream);
    return StoreGlyphAnchor(aPosition, aOffsetFormat, aGlyph, aAnchorClass, aMark, aComponentIndex)
               ? Placeholder(aOffsetFormat)
               : 0;
}

TTableOptimizerRecursive* TTableOptimizer::FindSame(const TTableOptimizerRecursive& aEntry) const {
    return fRecursiveRefs.FindSame(aEntry);
}

// One entry is recorded for each call, even for a duplicate, because each call has its own offset
// field to patch. The anchor lists are held by pointer for later comparison, so they must outlive
// the entries.
uint32_t TTableOptimizer::OptStoreLigatureAttach(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                 const TGlyphContainer* aGlyph,
                                                 const TAnchorClassReferenceList& aAnchorClasses) {
    CheckStream(aStream);
    if (!fFeatureSet) Raise("TTableOptimizer has no feature set for anchors");
    auto owned = std::make_unique<TTableOptimizerLigatureAttach>();
    TTableOptimizerLigatureAttach& entry = *owned;
    entry.fPosition = aPosition;
    entry.fOffsetFormat = aOffsetFormat;
    entry.fSubOffset = fSubOffset;
    // A glyph with no component count is still written with one component.
    entry.fComponentCount = std::max(1, aGlyph->LigaCompCountUsed());
    for (TAnchorClass* cls : aAnchorClasses.Items()) {
        entry.fInternalList.push_back(fFeatureSet->Anchors().Anchors(aGlyph, cls, false));
        AppendMasterSets(aGlyph, cls, false, entry.fMasterSets);
    }
    fEntries.push_back(std::move(owned));
    fRecursiveRefs.push_back(&entry);
    // Looking for an equal entry before the children are made saves building anchors and variation
    // records that would be discarded again.
    if (TTableOptimizerRecursive* same = FindSame(entry)) {
        entry.SetUse(same);
        return Placeholder(aOffsetFormat);
    }
    // Components form the outer loop and classes the inner one, the order in which the offsets are
    // read back. With three classes, the anchor of component 1 and class 2 is child 1 * 3 + 2 = 5.
    // A missing anchor stays as a null child.
    for (int component = 0; component < entry.fComponentCount; ++component)
        for (TAnchorClass* cls : aAnchorClasses.Items())
            entry.fBaseRefs.push_back(StoreGlyphAnchor(0, cOffset16, aGlyph, cls, false, component));
    return Placeholder(aOffsetFormat);
}

// The caret list is kept by pointer, as are the lists of the other masters, so that glyphs with
// equal carets can share one table. The carets are made only when no equal entry is found.
uint32_t TTableOptimizer::OptStoreLigatureGlyph(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                const TOTGPOSAnchorList* aVarAnchorSet,
                                                const TGlyphContainer* aGlyph) {
    CheckStream(aStream);
    auto owned = std::make_unique<TTableOptimizerLigatureGlyph>();
    TTableOptimizerLigatureGlyph& entry = *owned;
    entry.fPosition = aPosition;
    entry.fOffsetFormat = aOffsetFormat;
    entry.fSubOffset = fSubOffset;
    entry.fVarAnchorSet = aVarAnchorSet;
    if (aGlyph && fFeatureSet)
        if (const TAnchorClass* caret = fFeatureSet->AnchorClasses().FindByName("caret"))
            AppendMasterSets(aGlyph, caret, false, entry.fMasterSets);
    fEntries.push_back(std::move(owned));
    fRecursiveRefs.push_back(&entry);
    if (TTableOptimizerRecursive* same = FindSame(entry)) {
        entry.SetUse(same);
        return Placeholder(aOffsetFormat);
    }
    // A null caret list gives an entry without children, written as a count of 0.
    const int count = aVarAnchorSet ? aVarAnchorSet->Count() : 0;
    for (int i = 0; i < count; ++i)
        entry.fBaseRefs.push_back(StoreLigatureCaret(*aVarAnchorSet, aGlyph, i));
    return Placeholder(aOffsetFormat);
}

// The position is read before the placeholder is written, so the entry points at exactly that
// field. The stream must already stand where the offset belongs.
void TTableOptimizer::OptStoreInstantCoverage(TStream& aStream, const TOpenTypeCoverageTable& aCoverage) {
    WriteUInt16BE(aStream, OptStoreCoverage(aStream, aStream.Position(), cOffset16, aCoverage));
}

void TTableOptimizer::OptStoreInstantClassDefinition(TStream& aStream, TOTClassDef& aClassDef) {
    WriteUInt16BE(aStream, OptStoreClassDefinition(aStream, aStream.Position(), cOffset16, aClassDef));
}

// Looks for the block in the last aLastLength bytes of the destination. A positive result is the
// number of bytes at the end that equal the block's start, 0 means none, and -1 means that the
// whole block is already there and has been given its offset.
int64_t TTableOptimizer::FindOverlap(TTableOptimizerBase& aEntry, int64_t aLastLength) {
    if (!OptimizeLayoutStorage) return 0;
    TStream& dest = *fStreamDest;
    const int64_t destSize = dest.Size();
    const int64_t blockSize = aEntry.fStream.Size();
    // Longest first, so the first hit saves the most. For a tail of 00 01 00 05 and a block of 00
    // 05 00 09, lengths 4 and 3 fail and 2 matches, so the block adds only two bytes.
    for (int64_t i = aLastLength; i >= 1; --i) {
        // Each comparison costs one unit. When the budget is spent, blocks are placed without
        // overlap: the table grows larger but stays correct.
        if (--fOverlapBudget < 0) return 0;
        const int64_t n = std::min(i, blockSize);
        if (!SameStreamRange(dest, destSize - i, aEntry.fStream, 0, n)) continue;
        // Up to this length the match ended at the end of the stream and the rest of the block is
        // still to be written. Otherwise the tail holds all of it, starting at destSize - i.
        if (i < blockSize) return i;
        aEntry.fOffset = destSize - i;
        aEntry.fRegularCandidate = false;
        return -1;
    }
    return 0;
}

// The whole block is written, including any overlapped bytes, which FindOverlap has found equal.
// The stream therefore grows by the block's size less the overlap.
void TTableOptimizer::PlaceEntry(TTableOptimizerBase& aEntry, int64_t aPosition) {
    fStreamDest->SetPosition(aPosition);
    fStreamDest->Write(aEntry.fStream.Memory(), aEntry.fStream.Size());
    aEntry.fOffset = aPosition;
    aEntry.fRegularCandidate = false;
}

// Greedy placement for destinations that are not in memory. Each round tries all remaining
// candidates against the last block placed, which makes it slow for many entries. In the first
// round there is no tail, so the largest block goes first.
void TTableOptimizer::PlaceByScan() {
    int64_t lastLength = 0;
    for (;;) {
        TTableOptimizerBase* best = nullptr;
        int64_t bestOverlap = 0;
        for (auto& owned : fEntries) {
            TTableOptimizerBase& entry = *owned;
            if (!entry.fRegularCandidate) continue;
            const int64_t overlap = FindOverlap(entry, lastLength);
            if (overlap < 0) continue;
            // More overlap wins, then the larger block. On a full tie the earlier entry stays, and
            // PlaceIndexed keeps the same order.
            if (!best || overlap > bestOverlap ||
                (overlap == bestOverlap && best->fStream.Size() < entry.fStream.Size())) {
                best = &entry;
                bestOverlap = overlap;
            }
        }
        if (!best) break;
        PlaceEntry(*best, fStreamDest->Size() - bestOverlap);
        lastLength = best->fStream.Size();
    }
}

namespace {

// The candidates of the placement, indexed so that a round looks only at those whose first bytes
// occur in the last block placed: any other candidate overlaps it by nothing, and of those the
// largest, earliest one is the first of the ordered set.
class TPlacementIndex {
public:
    // Sorts larger blocks first and, at equal size, the one created earlier. Blocks of 12, 8 and
    // 12 bytes at indexes 0, 1 and 2 come out as 0, 2, 1.
    struct TKey {
        int64_t Size;
        size_t Index;
        bool operator<(const TKey& aOther) const {
            return Size != aOther.Size ? Size > aOther.Size : Index < aOther.Index;
        }
    };
    using TSet = std::set<TKey>;

    explicit TPlacementIndex(const std::vector<TTableOptimizerBase*>& aEntries) : fEntries(aEntries) {
        for (size_t i = 0; i < fEntries.size(); ++i) {
            const TKey key{Size(i), i};
            fAll.insert(key);
            // A block shorter than four bytes has no four-byte prefix to be found by. These are
            // kept apart and tried in each round.
            if (key.Size < 4) {
                fSmall.insert(i);
                continue;
            }
            for (int n = 1; n <= 4; ++n)
                fPrefixes[n - 1][Prefix(Bytes(i), n)].insert(key);
        }
    }
    bool Empty() const { return fAll.empty(); }
    const TSet& All() const { return fAll; }
    const std::set<size_t>& Small() const { return fSmall; }
    const TSet* WithPrefix(const uint8_t* aBytes, int aCount) const {
        auto it = fPrefixes[aCount - 1].find(Prefix(aBytes, aCount));
        return it == fPrefixes[aCount - 1].end() ? nullptr : &it->second;
    }
    // The index must still be held, since the prefix lookups are not checked. The keys are
    // computed again from the block's size and bytes, so neither may change while it is indexed.
    // An emptied group is erased, which ends any pointer that WithPrefix gave to it.
    void Remove(size_t aIndex) {
        const TKey key{Size(aIndex), aIndex};
        fAll.erase(key);
        if (key.Size < 4) {
            fSmall.erase(aIndex);
            return;
        }
        for (int n = 1; n <= 4; ++n) {
            auto it = fPrefixes[n - 1].find(Prefix(Bytes(aIndex), n));
            it->second.erase(key);
            if (it->second.empty()) fPrefixes[n - 1].erase(it);
        }
    }

private:
    int64_t Size(size_t aIndex) const { return fEntries[aIndex]->Stream().Size(); }
    const uint8_t* Bytes(size_t aIndex) const {
        return reinterpret_cast<const uint8_t*>(fEntries[aIndex]->Stream().Memory());
    }
    // Packs the bytes with the first one highest, so 00 05 gives 5. The single byte 05 gives 5 as
    // well, which is why each length has its own map.
    static uint32_t Prefix(const uint8_t* aBytes, int aCount) {
        uint32_t value = 0;
        for (int k = 0; k < aCount; ++k)
            value = (value << 8) | aBytes[k];
        return value;
    }

    // Held by reference: the caller's vector must outlive the index and keep its order.
    const std::vector<TTableOptimizerBase*>& fEntries;
    TSet fAll;
    std::set<size_t> fSmall;
    std::map<uint32_t, TSet> fPrefixes[4];
};

} // namespace

// Finds overlaps through the index instead of trying all candidates in each round. The destination
// must be a memory stream, which ProcessAll has checked, because the tail is read directly from
// its memory.
void TTableOptimizer::PlaceIndexed() {
    std::vector<TTableOptimizerBase*> candidates;
    for (auto& owned : fEntries)
        if (owned->fRegularCandidate) candidates.push_back(owned.get());
    TPlacementIndex index(candidates);
    auto& dest = static_cast<TMemoryStream&>(*fStreamDest);
    // Holds the last round in which each candidate was tried. A block can turn up at several
    // places in the tail, but one call of FindOverlap already covers all lengths. Rounds count
    // from 1, so 0 means not yet tried.
    std::vector<size_t> seen(candidates.size(), 0);
    size_t round = 0;
    int64_t lastLength = 0;
    while (!index.Empty()) {
        ++round;
        // The best by overlap, then size, then creation; FindOverlap also marks what the tail holds.
        size_t best = SIZE_MAX;
        int64_t bestOverlap = 0;
        auto consider = [&](size_t i, int64_t aOverlap) {
            if (best == SIZE_MAX || aOverlap > bestOverlap ||
                (aOverlap == bestOverlap &&
                 TPlacementIndex::TKey{candidates[i]->Stream().Size(), i} <
                     TPlacementIndex::TKey{candidates[best]->Stream().Size(), best})) {
                best = i;
                bestOverlap = aOverlap;
            }
        };
        // Contained blocks are collected and removed after the searches, since removing them at
        // once would change the sets being looped over.
        std::vector<size_t> contained;
        auto evaluate = [&](size_t i) {
            if (seen[i] == round) return;
            seen[i] = round;
            const int64_t overlap = FindOverlap(*candidates[i], lastLength);
            if (overlap < 0)
                contained.push_back(i);
            else if (overlap > 0)
                consider(i, overlap);
        };
        if (OptimizeLayoutStorage && lastLength > 0) {
            const int64_t size = dest.Size();
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(dest.Memory());
            for (size_t i : index.Small())
                evaluate(i);
            // Overlaps of 4 bytes or more, and blocks inside the tail, start with 4 bytes of it.
            for (int64_t i = lastLength; i >= 4; --i)
                if (const TPlacementIndex::TSet* group = index.WithPrefix(bytes + size - i, 4))
                    for (const auto& key : *group)
                        evaluate(key.Index);
            // Shorter overlaps: the best block starting with the tail's last 1 to 3 bytes.
            for (int n = int(std::min<int64_t>(3, lastLength)); n >= 1; --n)
                if (const TPlacementIndex::TSet* group = index.WithPrefix(bytes + size - n, n))
                    for (const auto& key : *group) {
                        // A block found inside the tail during this round is still in the index
                        // but already has its offset. Taking it here would write it again and
                        // remove it from the index twice.
                        if (!candidates[key.Index]->RegularCandidate()) continue;
                        consider(key.Index, n);
                        break;
                    }
        }
        for (size_t i : contained)
            index.Remove(i);
        // Nothing overlaps the tail, so the largest remaining block, and the earliest among
        // equals, starts a new stretch. If the contained blocks were the last ones, the work is
        // done.
        if (best == SIZE_MAX) {
            if (index.Empty()) break;
            best = index.All().begin()->Index;
            bestOverlap = 0;
        }
        index.Remove(best);
        PlaceEntry(*candidates[best], dest.Size() - bestOverlap);
        lastLength = candidates[best]->Stream().Size();
    }
}

// The table itself must already be written, since blocks are added behind its end and the offset
// fields lie inside it. Without entries the stream and its position are left alone.
void TTableOptimizer::ProcessAll(TStream& aStreamDest) {
    fStreamDest = &aStreamDest;
    if (fEntries.empty()) return;
    int64_t bytes = 0;
    for (auto& entry : fEntries)
        bytes += entry->fStream.Size();
    // Bounds the comparisons in proportion to the data: 1000 bytes of blocks allow 65536 + 64000 =
    // 129536 of them.
    fOverlapBudget = 65536 + 64 * bytes;
    // Complex entries are written first, so they stand closest to the table, and the second pass
    // takes the recursive entries still waiting. All of them precede the plain blocks.
    for (bool complexPass : {true, false})
        for (TTableOptimizerRecursive* entry : fRecursiveRefs)
            if (entry->fRegularCandidate && (!complexPass || entry->Complex())) {
                aStreamDest.SetPosition(aStreamDest.Size());
                entry->SaveToStream(aStreamDest);
            }
    if (dynamic_cast<TMemoryStream*>(&aStreamDest))
        PlaceIndexed();
    else
        PlaceByScan();
    // Offsets wait until everything is placed, because a parent may stand before its children.
    // Patching jumps about in the stream, so the position is set to the end afterwards.
    for (auto& entry : fEntries)
        entry->StoreOffset(aStreamDest, fOffset, fDummyMode);
    aStreamDest.SetPosition(aStreamDest.Size());
}

// Runs the whole placement into a scratch stream and returns the size reached. Dummy mode keeps a
// 16-bit offset that is out of range from raising, and it is switched off again on an exception
// too, so that a real run keeps its check.
int64_t TTableOptimizer::StreamSize() {
    TMemoryStream scratch;
    fDummyMode = true;
    try {
        ProcessAll(scratch);
    } catch (...) {
        fDummyMode = false;
        throw;
    }
    fDummyMode = false;
    return scratch.Size();
}

} // namespace fontengine
