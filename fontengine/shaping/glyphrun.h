// The glyph run: text turned into glyphs of one font, cut into segments of one script and
// direction. A segment is the glyph string every GSUB and GPOS lookup works on: the layout model
// walks a lookup over it (SetRunMode, ResetRunIndex, Running, DoProcess, NextRunIndex), a
// subtable tests the glyph at RunIndex and reports its change through one of the Store
// operations, which edit the glyph list, record the change in the shaping trace and move the walk
// past what was consumed.
//
// Quantities stay in font units until CalcPositions turns them into device pixels with y growing
// downwards.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/charmap/unicodearabicshaping.h"
#include "fontengine/layouttags/opentypetags.h"
#include "fontengine/shaping/shapingtrace.h"
#include "foundation/mapping.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace fontengine {

class TBaseGlyphLayer;
class TBaseLayer;
class TBaseLayerInstance;
class TFontContainer;
class TGlyphClass;
class TGlyphClassReferenceList;
class TGlyphContainer;
class TGlyphRun;
struct TFeaturePlans;
class TLayerInstance;
class TMetricsInstance;
class TOTGPOSAnchor;
class TOpenTypeFeature;
class TOpenTypeFeatureSet;
class TScriptSegment;
class TSmartChar;
class TSmartText;
class TVariationMetrics;
enum TGlyphOpenTypeType : uint8_t;

using foundation::TBidiClass;
using foundation::TGeneralCategory;
using foundation::TUnicodeMapping;

// Raised by the walk of a lookup once the run's time budget is spent.
using TShapingExceptionBase = foundation::Exception;
FOUNDATION_EXCEPTION(EShapingEngineException, TShapingExceptionBase);

// The pseudo feature tag whose four bytes are 0x01: canonical normalisation before the lookups.
constexpr TOpenTypeFeatureTagRec cNormalizeFeatureTag = TOpenTypeFeatureTagRec::FromSignature(0x01010101);

// The four adjustments of a GPOS value record in font units, as the positioning lookups hand
// them to StoreSingle and StorePair.
struct TPositioningValue {
    int16_t XPlacement = 0, YPlacement = 0, XAdvance = 0, YAdvance = 0;
    bool Empty() const { return !XPlacement && !YPlacement && !XAdvance && !YAdvance; }
    // "no change", else "xy (%d, %d)" for a placement and " wh (%d, %d)" for an advance, trimmed.
    std::string ToInfoString() const;
};

class TGlyphPositioning;
// Frees a positioning into the run's store it was taken from, or to the heap.
struct TGlyphPositioningDelete {
    void operator()(TGlyphPositioning* aGlyph) const;
};
using TGlyphPositioningPtr = std::unique_ptr<TGlyphPositioning, TGlyphPositioningDelete>;
class TPositioningStore;

// What a positioning and the segmentation read of a code point's Unicode data, found once per
// distinct character while a string is added.
struct TCharacterData {
    const TUnicodeMapping* Mapping = nullptr;
    // The segmentation's direction: the digits "0" to "9" are always left to right.
    TBidiClass Bidi = foundation::bcUnknown;
    TOpenTypeScriptTag Script = TOpenTypeScriptTag::FromSignature(0);
    TOpenTypeJoiningTypes Joining = OTJTUndefined;
    static TCharacterData Of(int32_t aCodepoint);
};

// One glyph of a segment.
class TGlyphPositioning : public foundation::TObjectEx {
public:
    const char* ClassName() const override { return "TGlyphPositioning"; }
    // A glyph of text: aOriginalCodepoint is -1 for a glyph without a character, 10 for a newline.
    TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, const TBaseLayer* aLayer,
                      TSmartChar* aSmartChar, int32_t aOriginalCodepoint);
    // The same with the code point's data already found.
    TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, const TBaseLayer* aLayer,
                      TSmartChar* aSmartChar, int32_t aOriginalCodepoint, const TCharacterData& aData);
    // A glyph that a substitution puts in place of aOrg: the text element, category, joining type
    // and bidi class come from aOrg.
    TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, const TBaseLayer* aLayer,
                      const TGlyphPositioning* aOrg);
    ~TGlyphPositioning() override;

    TScriptSegment* ScriptSegment() const { return fScriptSegment; }
    TGlyphContainer* Glyph() const { return fGlyph; }
    // The text element the glyph stands for; null when there is none or it has gone.
    TSmartChar* SmartChar() const;
    void SetSmartChar(TSmartChar* aSmartChar);
    // Another glyph in the same place (mirroring, normalisation): layer and metrics follow it.
    void ReplaceGlyph(TGlyphContainer* aGlyph, const TBaseLayer* aLayer);
    // The Unicode mapping of another code point; the original code point stays.
    void SetUnicodeMappingOf(int32_t aCodepoint);
    int32_t OriginalCodepoint() const { return fOriginalCodepoint; }
    // The glyph's layer for the segment's layer: its master's own, or one interpolated there;
    // null only without a glyph.
    const TBaseGlyphLayer* Layer() const;
    const TUnicodeMapping* UnicodeMapping() const { return fUnicodeMapping; }
    TBidiClass BidiClass() const { return fBidiClass; }
    void SetBidiClass(TBidiClass aValue) { fBidiClass = aValue; }
    TOpenTypeJoiningTypes JoiningType() const { return fJoiningType; }
    TGeneralCategory OriginalGeneralCategory() const { return fOriginalGeneralCategory; }

    // Derived properties.
    int32_t AdvanceWidth() const;
    // The advance of the glyph's layer, also for marks and newlines.
    int32_t LayerAdvanceWidth() const { return fAdvanceWidth; }
    int32_t LeftSideBearing() const;
    std::string GlyphName() const;
    bool IsPlaceholder() const;
    bool IsSelected() const;
    TGlyphOpenTypeType OrgOTTypeUsed() const;
    bool ActsAsMark() const;
    bool ActsAsMark2() const;
    bool IsNewLine() const { return fOriginalCodepoint == 10; }
    bool IsSpaceChar() const;
    std::string GlyphType() const;
    int32_t TotalBaseWidth() const;
    // How far the glyph moves the pen: its advance with the positioning lookups' adjustment. A
    // mark's own width already counts as 0, so an adjustment that cancels that width (as a
    // monospaced font's marks carry) does not pull what follows back: a mark never moves the pen
    // backwards.
    int32_t PenAdvance() const;
    TOTLFDebugActionBase* LastAction() const { return fActions.empty() ? nullptr : fActions.back(); }
    TOTLFDebugActionList& Actions() { return fActions; }
    const TOTLFDebugActionList& Actions() const { return fActions; }
    TCoordinatePoint GetGlyphDrawPos() const { return {Left, Base}; }
    // "%s (%s) :xy (%d, %d) wh (%d, %d)".
    std::string PositioningToText() const;
    // The glyph's character, or "/" and its name when it has none.
    std::u32string ToText() const;

    // Attaches the glyph to aBase with an offset in font units: as a mark, or as the next glyph
    // of a cursive chain.
    void SetLayoutPosMark(TGlyphPositioning* aBase, TPoint aDiffXY, bool aIsCursive,
                          bool aVerticalAdjustFirst);
    void SetLayoutPosValue(const TPositioningValue& aValue);
    // Clears what the positioning lookups and CalcPositions set.
    void ResetPosition();

    // Hit tests on the positions of CalcPositions (device pixels).
    // The outline box in pixels: Left/Right, Top the upper and Bottom the lower edge.
    TDoubleRect PixelBoundingBox();
    bool InBoundingBox(const TCoordinatePoint& aPoint);
    bool InCell(const TCoordinatePoint& aPoint) const;
    bool GlyphAtPos(const TCoordinatePoint& aPoint, bool aPrecise);
    bool GlyphInRect(const TDoubleRect& aRect);
    TRect SelectedRect() const;
    void Scroll(double aX, double aY);

    // Lookup state.
    // Marked by the contextual rule being matched (TScriptSegment::InSequence); a glyph made since
    // the segment's last ResetSequence counts as marked.
    bool IsInSequence() const;
    bool IncludeGSUB = true;
    bool IsCurrent = false;
    int LigatureIndex = 0;
    int ComponentIndex = 0;
    // The glyph of its cursive chain that keeps its place, the others hanging from it; a glyph
    // in no chain keeps its own.
    bool CursiveRoot = false;
    bool NeedsCursAlignment = false;
    // The part of YPlacement that the chain's alignment gave its first glyph.
    int16_t CursiveRise = 0;

    // GPOS values in font units.
    int16_t XAdvance = 0, YAdvance = 0;
    int16_t XPlacementVal = 0, XPlacementMrk = 0, YPlacement = 0;
    TGlyphPositioning* PlacementGlyphMarkPos = nullptr;
    TGlyphPositioning* PlacementGlyphAdjkPos = nullptr;
    TGlyphPositioning* ConnectGlyphCursPrev = nullptr;
    TGlyphPositioning* ConnectGlyphCursNext = nullptr;

    // Results of CalcPositions, in device pixels.
    double Left = 0, Right = 0, Base = 0, Top = 0, Bottom = 0;
    int LineHeight = 0;
    double Scale = 0;
    TGlyphDrawMode GlyphDrawMode{};
    bool BoundingBoxRetrieved = false;
    TDoubleRect OutlineBoundingBox;

private:
    void InitLayer(const TBaseLayer* aLayer);
    void InitPlacement();
    // The x placement that puts the layer's outline back at the pen.
    static int16_t PlacementOf(const TBaseGlyphLayer* aLayer);
    friend class TGlyphRun;

    TScriptSegment* fScriptSegment;
    TGlyphContainer* fGlyph;
    std::weak_ptr<TSmartChar* const> fSmartChar;
    int32_t fOriginalCodepoint;
    // The glyph's layer instance: the run's, which it keeps while the positioning lives, or the
    // positioning's own without a run.
    const TLayerInstance* fInstance = nullptr;
    std::shared_ptr<const TLayerInstance> fOwnInstance;
    const TUnicodeMapping* fUnicodeMapping = nullptr;
    TBidiClass fBidiClass = foundation::bcUnknown;
    TOpenTypeJoiningTypes fJoiningType = OTJTUndefined;
    TGlyphOpenTypeType fOrgOTTypeUsed{};
    TGeneralCategory fOriginalGeneralCategory = foundation::gcUnassigned;
    int32_t fLeftSideBearing = 0;
    int32_t fAdvanceWidth = 0;
    int16_t fLayerPlacement = 0;
    uint32_t fSequenceEpoch = 0;
    TOTLFDebugActionList fActions;
    // The run's store the positioning lives in; null on the heap.
    TPositioningStore* fStore = nullptr;
    friend class TScriptSegment;
    friend struct TGlyphPositioningDelete;
};

// The slots of a run's positionings: a run makes and frees one per glyph on every shaping, so
// freed slots serve the next glyphs and the next run instead of the heap. Under the address
// sanitizer a freed slot is poisoned and only reused once the run holds no positioning, so that a
// positioning read after it was freed is still reported.
class TPositioningStore {
public:
    TPositioningStore() = default;
    ~TPositioningStore();
    TPositioningStore(const TPositioningStore&) = delete;
    TPositioningStore& operator=(const TPositioningStore&) = delete;

    void* Take();
    void Give(void* aSlot);
    // Positionings taken and not yet given back.
    size_t Live() const { return fLive; }
    // With no positioning live, every slot is free again; blocks past a run's usual need are freed.
    void Reset();

private:
    struct alignas(TGlyphPositioning) TSlot {
        unsigned char Bytes[sizeof(TGlyphPositioning)];
    };
    static constexpr size_t cBlockSlots = 256;
    static constexpr size_t cKeptBlocks = 64;
    std::vector<std::unique_ptr<TSlot[]>> fBlocks;
    // Slots of fBlocks[fBlock] from fUsed on have never been taken since the last Reset.
    size_t fBlock = 0;
    size_t fUsed = 0;
    void* fFree = nullptr;
    size_t fLive = 0;
};

// A non-owning list of glyphs.
class TGlyphPositioningList : public std::vector<TGlyphPositioning*> {
public:
    using std::vector<TGlyphPositioning*>::vector;
    bool Contains(const TGlyphPositioning* aGlyph) const;
    // Toggles membership: glyphs of aOther that are absent are appended, present ones removed.
    void Merge(const TGlyphPositioningList& aOther);
};

// The directions a segment stores: bcLeftToRight, bcRightToLeft, bcArabicLetter or bcUnknown.
// How a line's glyphs are aligned.
enum class TLeftRight { taLeftJustify, taRightJustify };

class TScriptSegment {
public:
    TScriptSegment(TGlyphRun* aRoot, TOpenTypeScriptTag aScript, TBidiClass aBidiClass,
                   const TBaseLayer* aLayer);
    ~TScriptSegment();
    TScriptSegment(const TScriptSegment&) = delete;
    TScriptSegment& operator=(const TScriptSegment&) = delete;

    // The glyphs, in logical order.
    int Count() const { return int(fGlyphs.size()); }
    TGlyphPositioning* Get(int aIndex) const {
        if (!ValidIndex(aIndex)) RaiseBadIndex(aIndex);
        return fGlyphs[size_t(aIndex)].get();
    }
    TGlyphPositioning* operator[](int aIndex) const { return Get(aIndex); }
    bool ValidIndex(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    int IndexOf(const TGlyphPositioning* aGlyph) const;
    // As IndexOf, searching outward from aNear: a glyph of a match sits next to where it began.
    int IndexOfNear(const TGlyphPositioning* aGlyph, int aNear) const;
    auto begin() const { return fGlyphs.begin(); }
    auto end() const { return fGlyphs.end(); }
    TGlyphPositioning* AddGlyphPositioning(std::unique_ptr<TGlyphPositioning> aGlyph);
    TGlyphPositioning* AddGlyphPositioning(TGlyphPositioningPtr aGlyph);
    // A positioning in the run's store (on the heap for a segment without a run).
    template <class... A> TGlyphPositioningPtr NewGlyph(A&&... aArguments);

    TGlyphRun* Root() const { return fRoot; }
    TFontContainer* FontContainer() const;
    TOpenTypeScriptTag Script() const { return fScript; }
    TBidiClass BidiClass() const { return fBidiClass; }
    bool LTR() const;
    void SetDirection(TBidiClass aBidiClass);
    void UpdateScriptAndDirection(TOpenTypeScriptTag aScript, TBidiClass aBidiClass);
    bool EndsWithNewLine() const;
    void FixBidi();
    TGlyphPositioning* GetCurrent() const;
    std::u32string ToText() const;
    const TBaseLayer* Layer() const { return fLayer; }
    // The font-wide metrics of the segment's layer.
    const TVariationMetrics& Metrics() const;
    // Null unless the run's shaping asked for a trace.
    TOTLFDebugData* DebugData() const { return fDebugData; }
    void SetDebugData(TOTLFDebugData* aNode) { fDebugData = aNode; }
    // The feature whose lookups are being applied: the lookups ask its tag (rand, the joining
    // forms) with or without a trace.
    void BeginFeature(TOpenTypeFeature* aSource, TOpenTypeFeature* aTarget);
    TOpenTypeFeatureTagRec CurrentFeatureTag() const;

    // Feature directives of a directive segment ("otsettings" in marked-up text).
    bool ClearCurrentFeatureTags = false;
    bool FeatureTagsOnly = false;
    TOpenTypeFeatureTagRecList FeatureTagsInclude;
    TOpenTypeFeatureTagRecList FeatureTagsExclude;
    bool LayoutChanged = true;
    int LayoutStep = 0;
    TDoubleRect NextPos;

    // ---- Walking a lookup ----
    int RunIndex() const { return fRunIndex; }
    void SetRunIndex(int aValue) { fRunIndex = aValue; }
    bool RunModeIsReverse() const { return fRunModeIsReverse; }
    void SetRunMode(bool aIsReverse) { fRunModeIsReverse = aIsReverse; }
    void ResetRunIndex() { fRunIndex = fRunModeIsReverse ? Count() - 1 : 0; }
    bool Running() const { return fRunModeIsReverse ? fRunIndex >= 0 : fRunIndex < Count(); }
    void NextRunIndex() { fRunIndex += fRunModeIsReverse ? -1 : 1; }
    // May the feature apply at glyph aIndex? Only isol, init, medi and fina are tested.
    bool DoProcess(TOpenTypeFeatureTagRec aFeatureTag, int aIndex) const;
    bool OutOfTime() const;
    // The trace's break point is reached; every subtable asks this first and does nothing then.
    bool AtBreakPoint() const;
    // Applies the segment's directives to aFeatureTags in place.
    void OverrideFeatureSettings(TOpenTypeFeatureTagRecList& aFeatureTags) const;
    void CalcComponentIndex() {}

    // The most glyphs the lookups may make of the segment (TGlyphRun::Prepare); a substitution
    // that would grow it further is refused.
    int MaxGlyphs = cMinMaxGlyphs;
    static constexpr int cMinMaxGlyphs = 16384;
    static constexpr int cMaxGlyphsFactor = 64;

    // Nested contextual lookups.
    int Depth = 0;
    // Rule matches nested inside others over the segment's shaping; bounds the work of
    // self-applying rules.
    int64_t ContextMatches = 0;
    int OperateRangeLength = 0;
    bool OperateRangeActive() const { return OperateRangeLength > 0; }
    bool ValidInputCount(int aCount) const;
    bool ValidInputCountExact(int aCount) const;

    // ---- Skipping glyphs by lookup flags ----
    bool IgnoreGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                     const TGlyphClass* aFilterClass) const;
    // The nearest glyph after / before aIndex that is not ignored; -1 when none.
    int GetNextCompGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                         const TGlyphClass* aFilterClass) const;
    int GetPrevCompGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                         const TGlyphClass* aFilterClass) const;
    // The glyph a mark or cursive lookup of internal type code aLookupType attaches to.
    int GetPrecedingBaseGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                              const TGlyphClass* aFilterClass, int aLookupType) const;
    int GetBaseGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                     const TGlyphClass* aFilterClass) const;
    int GetLigatureGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                         const TGlyphClass* aFilterClass) const;
    int GetMarkGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                     const TGlyphClass* aFilterClass) const;

    // ---- Sequence marks of contextual rules ----
    // Unmarks every glyph at once: a glyph is marked while its mark is of the current epoch.
    void ResetSequence() { ++fSequenceEpoch; }
    uint32_t SequenceEpoch() const { return fSequenceEpoch; }
    void InSequence(int aIndex);
    int SequenceIndex(int aSequence) const;

    // ---- Reporting a change (trace, glyph actions, run index) ----
    // aItem is the model object that applied; it is only kept in the trace.
    void StoreSubstitutionSingle(int aIndex, const foundation::TObjectEx* aItem, TGlyphContainer* aGlyphInput,
                                 TGlyphContainer* aGlyphOutput);
    // aInput and aOutput are the item's input and output classes: the input glyph is glyph
    // aIndexInput of the first input class; every output class gives the glyph at aIndexInput (or
    // its first). No output class deletes the glyph.
    void StoreSubstitutionMultiple(int aIndex, const foundation::TObjectEx* aItem,
                                   const TGlyphClassReferenceList& aInput,
                                   const TGlyphClassReferenceList& aOutput, int aIndexInput);
    // The same with the glyphs given directly.
    void StoreSubstitutionMultiple(int aIndex, const foundation::TObjectEx* aItem,
                                   TGlyphContainer* aGlyphInput,
                                   const std::vector<TGlyphContainer*>& aGlyphsOutput);
    // aComponents holds the matched glyphs, the first being glyph aIndex.
    void StoreSubstitutionLigature(int aIndex, const foundation::TObjectEx* aItem,
                                   const TGlyphPositioningList& aComponents, bool aIsMarkLigature,
                                   TGlyphContainer* aGlyphOutput);
    void StoreSingle(int aIndex, const foundation::TObjectEx* aItem, TGlyphContainer* aGlyph,
                     const TPositioningValue& aValue);
    void StorePair(int aIndex, int aNextIndex, const foundation::TObjectEx* aItem,
                   TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                   const TPositioningValue& aValueFirst, const TPositioningValue& aValueSecond,
                   bool aValueFormat2IsAvailable);
    // aBase and aMark are the attaching model objects (anchor owners), kept in the trace.
    void StoreMark(int aIndex, int aNextIndex, const void* aBase, const void* aMark,
                   TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond, int aComponentIndex,
                   const TOTGPOSAnchor* aAnchorFirst, const TOTGPOSAnchor* aAnchorSecond, bool aIsCursive,
                   bool aVerticalAdjustFirst);

    // Helpers of the store operations: no trace, no run index change.
    TGlyphPositioning* InsertSubGlyph(int aIndex, TGlyphContainer* aGlyph, const TGlyphPositioning* aOrg);
    // A new glyph at aIndex in place of the one there, which is freed; answers the new one.
    // aTakeOver runs with both before the old one goes.
    template <class F>
    TGlyphPositioning* ReplaceWithSubGlyph(int aIndex, TGlyphContainer* aGlyph, F aTakeOver) {
        TGlyphPositioning* old = Get(aIndex);
        TGlyphPositioningPtr glyph = MakeSubGlyph(aGlyph, old);
        aTakeOver(glyph.get(), old);
        GlyphsEdited();
        fGlyphs[size_t(aIndex)] = std::move(glyph);
        return fGlyphs[size_t(aIndex)].get();
    }
    void IncLigatureIndex() { ++fLigatureIndex; }
    int CurrentLigatureIndex() const { return fLigatureIndex; }
    void SetLigatureIndex(int aIndex);
    void SetMarkComponentIndexAfter(TGlyphPositioning* aGlyphPositioning, int aComponentIndex);
    // Removes and frees the glyph at aIndex.
    void DeleteGlyph(int aIndex);
    // Every change of the glyph list or of a glyph's glyph counts: what was read of the glyphs
    // before no longer holds.
    void GlyphsEdited() { ++fGlyphsEdits; }
    uint64_t GlyphsEdits() const { return fGlyphsEdits; }

    // The glyphs' indexes in a feature set's lookup indexes (TOpenTypeFeatureSet::
    // IndexedGlyphIndex, -1 without a glyph or index), read once for the lookups of a shaping
    // pass while the glyphs and the indexes' generation stay.
    struct TStartIndexes {
        std::vector<int> Index;
        // Bit n: a glyph whose index is n modulo 64.
        uint64_t Mask = 0;
        bool Unplaced = false;
        const TOpenTypeFeatureSet* Set = nullptr;
        uint64_t Generation = 0, Edits = 0, Pass = 0;
    };
    // Null outside a shaping pass, or while the glyphs keep moving the indexes on.
    const TStartIndexes* StartIndexes(TOpenTypeFeatureSet& aSet);
    // The indexes read last still hold.
    bool StartIndexesHold(const TOpenTypeFeatureSet& aSet) const;

    // ---- Script shaping around the lookups ----
    // Mirroring, invalid mark combinations and canonical normalisation before the lookups.
    void ScriptShapeOpenType();
    void ValidateGlyphType();
    void AlignCursive();
    int GetNonMarkGlyphPrev(int aIndex) const;
    int GetNonMarkGlyphNext(int aIndex) const;

    // ---- Trace records ----
    void StoreGlyphNames(const std::string& aTitle, bool aShowOriginal);
    void StoreInstance();
    void StoreExtendedGlyphInfo();

    // ---- Line layout ----
    // Places the glyphs from the pen aCurrentPos (Left: pen x, Top: baseline y, Right: the
    // line's right limit); leaves the pen for the next segment in NextPos.
    void CalcPositions(const TRect& aRect, double aScale, const TPoint& aOrigin,
                       const TDoubleRect& aCurrentPos, bool aFirst, bool aSingleLine, bool aAutoWrap,
                       TLeftRight aAlign, const TVariationMetrics& aActiveMetrics,
                       TGlyphDrawMode aGlyphDrawMode, bool& aIsNewLine);
    // Right when the first strong glyph (or, without one, the segment) runs right to left.
    TLeftRight GetAlignment() const;
    void Scroll(double aX, double aY);
    void Adjust(double aDX);
    void ResetPositions();
    TGlyphPositioning* GlyphAtPos(const TCoordinatePoint& aPoint, bool aPrecise);
    void AddGlyphsInRect(const TDoubleRect& aRect, TGlyphPositioningList& aList);

private:
    void AdvanceRunIndex(int aIndex);
    void StoreTraceWarning(const std::string& aText);
    bool JoinsPrev(int aIndex) const;
    bool JoinsNext(int aIndex) const;
    std::string ValueText(const TPositioningValue& aValue) const;

    TGlyphRun* fRoot;
    TOpenTypeScriptTag fScript;
    TBidiClass fBidiClass = foundation::bcUnknown;
    const TBaseLayer* fLayer;
    // Shared by the run's segments of the same layer.
    std::shared_ptr<const TMetricsInstance> fMetricsInstance;
    TOTLFDebugData* fDebugData = nullptr;
    TOpenTypeFeatureTagRec fFeatureTag = TOpenTypeFeatureTagRec::FromSignature(0);
    bool fRunModeIsReverse = false;
    uint32_t fSequenceEpoch = 0;
    int fRunIndex = 0;
    int fLigatureIndex = 1;
    uint64_t fGlyphsEdits = 0;
    TStartIndexes fStartIndexes;
    std::vector<TGlyphPositioningPtr> fGlyphs;
    [[noreturn]] static void RaiseBadIndex(int aIndex);
    // A segment made anew in the place of this one, which holds no glyph: its lists keep their
    // room, as a run shapes one text after another.
    friend class TGlyphRun;
    struct TKeptLists {
        std::vector<TGlyphPositioningPtr> Glyphs;
        std::vector<int> Index;
        std::shared_ptr<const TMetricsInstance> Metrics;
    };
    TScriptSegment(TGlyphRun* aRoot, TOpenTypeScriptTag aScript, TBidiClass aBidiClass, const TBaseLayer* aLayer,
                   TKeptLists&& aLists) noexcept;
    void Remake(TOpenTypeScriptTag aScript, TBidiClass aBidiClass, const TBaseLayer* aLayer);
    TGlyphPositioningPtr MakeSubGlyph(TGlyphContainer* aGlyph, const TGlyphPositioning* aOrg);
};

class TGlyphRun {
public:
    explicit TGlyphRun(TFontContainer* aFontContainer);
    ~TGlyphRun();
    TGlyphRun(const TGlyphRun&) = delete;
    TGlyphRun& operator=(const TGlyphRun&) = delete;

    TFontContainer* FontContainer() const { return fFontContainer; }
    int Count() const { return int(fSegments.size()); }
    TScriptSegment* Get(int aIndex) const { return fSegments.at(size_t(aIndex)).get(); }
    TScriptSegment* operator[](int aIndex) const { return Get(aIndex); }
    auto begin() const { return fSegments.begin(); }
    auto end() const { return fSegments.end(); }
    // All glyphs of all segments.
    int GlyphCount() const;

    // The trace is built only when aTrace asks for it (or a break point needs its numbering): its
    // readers are the trace views, and every other shaping goes without its cost.
    void ClearAndInit(bool aEnableBreakPoint, bool aTrace = false);
    bool Tracing() const { return fTracing; }
    // aLayer null: the font's default master.
    void AddString(const std::u16string& aText, const TBaseLayer* aLayer = nullptr);
    void AddText(const std::u16string& aText, TGlyphContainer* aActiveGlyph,
                 const TBaseLayer* aLayer = nullptr);
    TGlyphPositioning* AddChar(uint32_t aUCS4Char, TSmartChar* aSmartChar,
                               const TBaseLayer* aLayer = nullptr);
    TGlyphPositioning* AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar, int32_t aOriginalCodepoint,
                                bool aAllowGSUB, const TBaseLayer* aLayer = nullptr);
    TGlyphPositioning* AddGlyph(TGlyphContainer* aGlyph, const TBaseLayer* aLayer = nullptr);
    // Answers the positioning of the edit position.
    TGlyphPositioning* AddSmartText(TSmartText& aSmartText, const TBaseLayer* aLayer = nullptr);
    // Starts the time budget of aTimeout milliseconds (none when 0 or less) for the lookups, and
    // bounds each segment's growth by its length.
    void Prepare(int aTimeout);
    // The shaping pass Prepare started: the layout model holds still while one pass is shaped, so
    // what a lookup checked of its subtables once holds for the rest of the pass.
    uint64_t ShapingPass() const { return fShapingPass; }
    // The lookups the features chose per script, language and feature settings in this pass, for
    // the segments after the first of each (null until one is chosen; dropped by Prepare).
    std::shared_ptr<TFeaturePlans>& FeaturePlans() { return fFeaturePlans; }
    // A glyph's layer at aLayer and the metrics a positioning takes from it, found once for all
    // the glyph's positionings until the next ClearAndInit or Prepare: the model holds still while
    // a run is built and shaped.
    struct TGlyphLayerEntry {
        const TBaseLayer* BaseLayer = nullptr;
        std::shared_ptr<const TLayerInstance> Instance;
        int32_t LeftSideBearing = 0;
        int32_t AdvanceWidth = 0;
        // The x placement a new positioning starts with.
        int16_t XPlacement = 0;
    };
    const TGlyphLayerEntry& GlyphLayer(TGlyphContainer& aGlyph, const TBaseLayer* aLayer);
    bool OutOfTime() const { return fTimeout > 0 && Now() - fStartTime > uint64_t(fTimeout); }
    // The milliseconds the budget is measured in; the system's tick count unless one is set.
    void SetClock(std::function<uint64_t()> aClock) { fClock = std::move(aClock); }
    TGlyphPositioning* GetCurrent() const;
    std::u32string ToText() const;

    TOpenTypeScriptTag DefaultScript = TOpenTypeScriptTag("latn");
    bool AllInstances = false;
    bool Underline = false;
    bool StrikeThrough = false;
    const TIntegerList& MissingChars() const { return fMissingChars; }

    // Trace.
    TOTLFDebugRoot* DebugRoot() const { return fDebugRoot.get(); }
    void SetBreakPoint(int aBreakPointIndex) { fBreakPointIndex = aBreakPointIndex; }
    int BreakPointIndex() const { return fBreakPointIndex; }
    bool BreakPointEnabled() const { return fEnableBreakPoint; }
    int LastInternalIndex() const { return fLastInternalIndex; }
    int NextInternalIndex() { return ++fLastInternalIndex; }
    void AddMissingCharsToDebug();
    void StoreExtendedGlyphInfo();

    // Line layout in device pixels with y downwards: aScale pixels per font unit; aOrigin is the
    // top of the first line when aFixBaseLine, else its baseline.
    void CalcPositions(const TRect& aRect, double aScale, const TPoint& aOrigin, bool aSingleLine,
                       bool aAutoWrap, const TVariationMetrics& aActiveMetrics, bool aFixBaseLine,
                       TGlyphDrawMode aGlyphDrawMode);
    TPoint Origin() const { return fOrigin; }
    int Bottom() const { return fBottom; }
    int LineCount() const { return fLineCount; }
    void Scroll(double aX, double aY);
    void Adjust(double aDX);
    void ResetPositions();
    TGlyphPositioning* GlyphAtPos(const TCoordinatePoint& aPoint, bool aPrecise);
    void AddGlyphsInRect(const TDoubleRect& aRect, TGlyphPositioningList& aList);

private:
    friend class TScriptSegment;
    void ResetState();
    TScriptSegment* NewSegment(TOpenTypeScriptTag aScript, TBidiClass aBidiClass, const TBaseLayer* aLayer);
    TGlyphPositioning* AddFallbackGlyph(int32_t aCodepoint, TSmartChar* aSmartChar, const TBaseLayer* aLayer);
    void AddMissing(int32_t aCodepoint);
    int64_t SymbolCode(int64_t aCode) const;
    void ParseFeatureDirectives(const std::u32string& aText, const TBaseLayer* aLayer);
    const TBaseLayer* DefaultLayer(const TBaseLayer* aLayer) const;

    bool fEnableBreakPoint = false;
    bool fTracing = false;
    int fBreakPointIndex = -1;
    TFontContainer* fFontContainer;
    int fLastInternalIndex = 0;
    TIntegerList fMissingChars;
    std::unique_ptr<TOTLFDebugRoot> fDebugRoot;
    int fBottom = 0;
    int fLineCount = 0;
    TPoint fOrigin;
    uint64_t Now() const;
    std::function<uint64_t()> fClock;
    uint64_t fStartTime = 0;
    int fTimeout = 0;
    uint64_t fShapingPass = 0;
    std::shared_ptr<TFeaturePlans> fFeaturePlans;
    std::unordered_map<const TGlyphContainer*, TGlyphLayerEntry> fGlyphLayers;
    // The font's glyphs of characters, while AddString adds a string.
    struct TCodeCacheEntry {
        int64_t Code = -1;
        bool Found = false;
        bool HasData = false;
        TGlyphContainer* Glyph = nullptr;
        TCharacterData Data;
    };
    std::vector<TCodeCacheEntry> fCodeCache;
    TCodeCacheEntry* CodeCacheEntry(int64_t aCode);
    TGlyphPositioning* AddGlyphOf(TGlyphContainer* aGlyph, TSmartChar* aSmartChar, int32_t aOriginalCodepoint,
                                  bool aAllowGSUB, const TBaseLayer* aLayer, const TCharacterData& aData);
    // The glyphs' entries by their address, direct-mapped; fGlyphLayers holds a glyph whose slot
    // another glyph took first.
    struct TGlyphLayerSlot {
        const TGlyphContainer* Glyph = nullptr;
        TGlyphLayerEntry Entry;
    };
    std::vector<TGlyphLayerSlot> fGlyphLayerSlots;
    // The font-wide metrics of the layers the segments were made for, until the next Prepare.
    std::vector<std::pair<const TBaseLayer*, std::shared_ptr<const TMetricsInstance>>> fSegmentMetrics;
    std::shared_ptr<const TMetricsInstance> SegmentMetrics(const TBaseLayer& aLayer);
    // Instances handed to positionings that may still live, kept until the run is cleared.
    std::vector<std::shared_ptr<const TLayerInstance>> fRetiredInstances;
    void RetireGlyphLayers();
    void ClearGlyphLayers();
    // Declared before the segments: their positionings go back to it before it goes.
    TPositioningStore fStore;
    std::vector<std::unique_ptr<TScriptSegment>> fSegments;
    // Segments of the texts before, emptied, for the next ones to be made in.
    std::vector<std::unique_ptr<TScriptSegment>> fSpareSegments;
    void ClearSegments();
};

inline bool TScriptSegment::OutOfTime() const {
    return fRoot && fRoot->OutOfTime();
}

template <class... A> TGlyphPositioningPtr TScriptSegment::NewGlyph(A&&... aArguments) {
    if (!fRoot) return TGlyphPositioningPtr(new TGlyphPositioning(std::forward<A>(aArguments)...));
    TPositioningStore& store = fRoot->fStore;
    void* slot = store.Take();
    TGlyphPositioning* glyph;
    try {
        glyph = new (slot) TGlyphPositioning(std::forward<A>(aArguments)...);
    } catch (...) {
        store.Give(slot);
        throw;
    }
    glyph->fStore = &store;
    return TGlyphPositioningPtr(glyph);
}

} // namespace fontengine
