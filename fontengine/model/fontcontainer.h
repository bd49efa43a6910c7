// The in-memory font: its glyphs (a glyph's index is its position in the font), the lists that hold
// glyphs outside the font's order, the font container with its update bracket and change events,
// and the font's Unicode variation sequences.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/lazymemorystream.h"
#include "fontengine/base/tagsettings.h"
#include "fontengine/charmap/characterunit.h"
#include "fontengine/geometry/selectionlists.h"
#include "fontengine/model/characters.h"
#include "fontengine/model/colorglyphs.h"
#include "fontengine/model/gaspranges.h"
#include "fontengine/model/unknowntables.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "fontengine/variations/vardatatypes.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"
#include "foundation/stream.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fontengine {

class TFontContainer;
class TOpenTypeFeatureSet;

// A set of the values of an enumeration whose value n is bit n.
template <class E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> aValues) {
        for (E value : aValues)
            fBits |= Bit(value);
    }
    static constexpr TEnumSet FromBits(uint32_t aBits) {
        TEnumSet set;
        set.fBits = aBits;
        return set;
    }
    constexpr uint32_t Bits() const { return fBits; }
    constexpr bool Contains(E aValue) const { return fBits & Bit(aValue); }
    constexpr bool ContainsAny(TEnumSet aSet) const { return fBits & aSet.fBits; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr TEnumSet operator+(TEnumSet aSet) const { return FromBits(fBits | aSet.fBits); }
    constexpr TEnumSet operator-(TEnumSet aSet) const { return FromBits(fBits & ~aSet.fBits); }
    constexpr TEnumSet operator*(TEnumSet aSet) const { return FromBits(fBits & aSet.fBits); }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E aValue) { return 1u << unsigned(aValue); }
    uint32_t fBits = 0;
};

// ---- Glyph container ---------------------------------------------------------------------------

enum TGlyphOpenTypeType : uint8_t { gotUnassigned, gotBase, gotLigature, gotMark, gotComponent, gotAuto };

enum TGlyphContainerState : uint8_t {
    gsLoading,
    gsDeletePending,
    gsStoreDataForUndo,
    gsNew,
    gsOutlineChanged,
    gsProcessedOutlineChanged,
    gsPropertyChanged,
    gsTagChanged,
    gsAnchorSelectionChanged,
    gsAnchorChanged,
    gsProcessedAnchors,
    gsAutoAttachProcessed,
    gsProcessedLinkedMetrics,
    gsChanging,
    gsChanged,
    gsProcessedChanged,
    gsGeneric
};
using TGlyphContainerStates = TEnumSet<TGlyphContainerState>;

// Stored as one byte: gfOTLFGPOS is 1, gfOTLFGSUB 2, ... gfUVS 16.
enum TGlyphContainerFlag : uint8_t {
    gfOTLFGPOS,
    gfOTLFGSUB,
    gfIsCompositeGlyphMember,
    gfIsColorGlyphMember,
    gfUVS
};
using TGlyphContainerFlags = TEnumSet<TGlyphContainerFlag>;

enum TGlyphExportOption : uint8_t {
    eoAll,
    eoNone,
    eoDesktop,
    eoWeb,
    eoReserved4,
    eoReserved5,
    eoReserved6,
    eoReserved7,
    eoReserved8
};
using TGlyphExportOptions = TEnumSet<TGlyphExportOption>;

// The class a code point's Unicode data gives a glyph: marks, letters, or nothing known.
TGlyphOpenTypeType ClassifyCodepoint(int32_t aCodepoint);

// Glyphs of one import share blocks (see TBlockAllocated).
class TGlyphContainer : public TBlockAllocated, public IGlyphLayerHost {
    // What every pass over a font's glyphs reads lies together after the vtable: states, flags,
    // index and class, then the font, the layer list (its default layer first), the code points
    // the expressions and the colour layers.
    TGlyphContainerStates fStates;
    TGlyphContainerFlags fFlags;
    int32_t fGlyphIndex = 0;
    TGlyphOpenTypeType fOTType = gotAuto;
    TGlyphOpenTypeType fOTTypeCalc = gotUnassigned;
    TFontContainer* fFontContainer;
    TGlyphLayers fLayers;
    TGlyphCodePoints fCodepoints;
    // LSB, RSB, AW, TSB, BSB, AH.
    TLayerExpressionTexts fExpressions;
    std::unique_ptr<TColorGlyphs> fColorGlyphs;

public:
    explicit TGlyphContainer(TFontContainer& aFontContainer);
    ~TGlyphContainer();
    TGlyphContainer(const TGlyphContainer&) = delete;
    TGlyphContainer& operator=(const TGlyphContainer&) = delete;

    // What the glyph's layers ask of it and of its font (glyphlayerhost.cpp).
    TGlyphContainer* HostGlyph() const override { return const_cast<TGlyphContainer*>(this); }
    int32_t HostGlyphIndex() const override { return fGlyphIndex; }
    std::string HostGlyphName() const override { return fName; }
    TGlyphLayers& HostLayers() const override { return const_cast<TGlyphLayers&>(fLayers); }
    bool HostLoading() const override;
    bool HostChanging() const override;
    bool HostDeletePending() const override;
    bool HostHasChangedDependency() override { return HasChangedDependancy(); }
    bool HostHasMemberChanges() override { return HasMemberChanges(); }
    void HostCollectMasters(TFontMasterReferenceList& aMasters) const override { CollectMasters(aMasters); }
    TGlyphDrawMode HostDrawMode(TGlyphDrawMode aMode) const override { return ModeNormalized(aMode); }
    bool HostNeedsAdvance() const override;
    void HostTagChanged() override { TagPropertyChanged(); }
    bool HostMasterLayersBuilt(int aFirst) override;
    // Neither the glyph nor its default layer holds a metrics expression.
    bool LinksNothing() const;
    // Where neither the glyph nor any of its layers links a metric (aLinksNothing: LinksNothing()),
    // does here what UpdateLinkedMetrics would and answers true.
    bool SettleUnlinkedMetrics(bool aLinksNothing);
    void HostMoveCompositeUsers(double aDiffX) override;
    void HostMoveAnchors(const TFontMaster* aMaster, double aDiffX, double aDiffY) override;
    TGlyphSelection& HostColorLayerSelection() override { return ColorGlyphs().ColorGlyphSelection(); }
    TAnchorSelection& HostAnchorSelection() override { return AnchorSelection(); }
    int HostColorLayerCount() const override { return ColorGlyphs().Count(); }
    TColorLayerRef HostColorLayer(int aIndex) const override;
    bool HostHasPalette(int aPalette) const override;
    bool HostPaletteColor(int aPalette, int32_t aEntry, TAlphaColor& aColor) const override;
    std::string HostSVGDocument() const override { return ColorSVGDocument.AsBytes(); }
    IGlyphLayerHost* FontGlyph(int32_t aIndex) const override;
    IGlyphLayerHost* FontGlyphByName(std::string_view aName) const override;
    double FontItalicAngle() const override;
    double FontUnitsPerEm() const override;
    TFontMasters& FontMasterList() const override;
    const TVariationAxes& FontAxes() const override;
    TTagSettings& FontTags() const override;

    TFontContainer& FontContainer() const { return *fFontContainer; }
    TGlyphLayers& Layers() { return fLayers; }
    // The anchors selected in the editor, by class index (-1 cursive), role and component; made at
    // the first writable use.
    TAnchorSelection& AnchorSelection();
    const TAnchorSelection& AnchorSelection() const {
        static const TAnchorSelection none;
        return fAnchorSelection ? *fAnchorSelection : none;
    }
    const TGlyphLayers& Layers() const { return fLayers; }
    // Made at the first writable use: most glyphs never have colour layers.
    TColorGlyphs& ColorGlyphs();
    const TColorGlyphs& ColorGlyphs() const { return fColorGlyphs ? *fColorGlyphs : NoColorGlyphs(); }
    // A colour layer's glyph has an outline change; the colour layers' selection changed.
    bool ColorMembersChanged() const { return fColorGlyphs && fColorGlyphs->HasMemberChanges(); }
    bool ColorSelectionChanged() const { return fColorGlyphs && fColorGlyphs->SelectionChanged(); }
    TGlyphContainerStates States() const { return fStates; }
    TGlyphContainerFlags Flags() const { return fFlags; }
    TTagObject& TagObject() { return fTagObject; }
    TGlyphCodePoints& CodePoints() { return fCodepoints; }
    const TGlyphCodePoints& CodePoints() const { return fCodepoints; }
    const std::u16string& SortName() const { return fSortName; }
    void SetSortName(const std::u16string& aValue) { fSortName = aValue; }
    int32_t ReferenceCount() const { return fReferenceCounter; }

    // Identity.
    int32_t GlyphIndex() const { return fGlyphIndex; }
    void SetGlyphIndex(int32_t aIndex) { fGlyphIndex = aIndex; }
    const std::string& Name() const { return fName; }
    // Cut before the first NUL, line feed or carriage return.
    void SetName(std::string_view aName);
    // Stores the name as it is, without a state change.
    void SetNameDirect(const std::string& aName) { fName = aName; }
    std::string DisplayName() const;

    // Code points.
    int MapCount() const { return fCodepoints.Count(); }
    bool IsMapped() const { return MapCount() > 0; }
    int32_t FirstCodePoint() const;
    // Sorts the code-point list in place.
    int32_t PreferredCodePoint();
    bool MappedToUnicodeCodepoint() const;
    void ClearCodePoints();
    void AddCharactersToRange(TCharacterRange& aList) const;
    bool IsIncomplete() const;
    bool MissingOutlines() const;

    // OpenType glyph class and ligature components.
    TGlyphOpenTypeType OTType() const { return fOTType; }
    void SetOTType(TGlyphOpenTypeType aValue);
    TGlyphOpenTypeType OTTypeUsed() const { return fOTType == gotAuto ? fOTTypeCalc : fOTType; }
    void InitOTTypeCalc();
    // aFeatureSet: the glyph's font's, as a walk over the font has it at hand.
    void InitOTTypeCalc(const TOpenTypeFeatureSet* aFeatureSet);
    int32_t LigaCompCount() const { return fLigaCompCount; }
    void SetLigaCompCount(int32_t aValue);
    int32_t LigaCompCountUsed() const;
    TGlyphOpenTypeType OTTypeCalc() const { return fOTTypeCalc; }
    void SetOTTypeCalc(TGlyphOpenTypeType aValue) { fOTTypeCalc = aValue; }
    int32_t LigaCompCountCalc() const { return fLigaCompCountCalc; }
    void SetLigaCompCountCalc(int32_t aValue) { fLigaCompCountCalc = aValue; }
    TGlyphOpenTypeType OTTypeComplex() const;
    void SetOTType2BasedOnCompositeMembers();
    bool IsMark() const;
    bool IsMarkEx() const { return OTTypeUsed() == gotMark || IsMark(); }
    bool IsMarkOrModifer();
    bool GlyphIsMark(const TGlyphContainer& aGlyph);
    // aScript: the tag's four characters read as a little-endian number.
    bool UsedWithScript(uint32_t aScript);

    // Flags and usage.
    void DoFlagChange(TGlyphContainerFlags aEnter, TGlyphContainerFlags aLeave) {
        fFlags = (fFlags + aEnter) - aLeave;
    }
    // The glyphs the font's member flags mark for this one: the indexes its main composite places
    // and the glyphs its colour layers paint.
    void CollectMemberGlyphs(std::vector<int32_t>& aComposite, std::vector<TGlyphContainer*>& aColor) const;
    bool IsUsed() const;
    bool IsAccessible() const;
    bool HasTag(int aTagIndex) const;

    // States.
    void DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave);
    void MarkForDeletion() { DoStateChange({gsDeletePending, gsStoreDataForUndo}, {}); }
    void MarkChanging() { DoStateChange({gsChanging}, {}); }
    void MarkChanged() { DoStateChange({gsChanged}, {gsChanging}); }
    void MarkAnchors() { DoStateChange({gsProcessedAnchors}, {}); }
    void AnchorsChanged() { DoStateChange({gsAnchorChanged}, {}); }
    void AnchorSelectionChanged() { DoStateChange({gsAnchorSelectionChanged}, {}); }
    void SelectionChanged() { DoStateChange({gsAnchorSelectionChanged}, {}); }
    void TagPropertyChanged() { DoStateChange({gsTagChanged}, {}); }
    void TypePropertyChanged() { DoStateChange({gsPropertyChanged}, {}); }
    void ResetStates();
    bool HasMemberChanges();
    bool HasChangedDependancy();

    // Layers, outlines and metrics.
    TOutlineBase* MainOutline() const;
    TOutlineMetrics* DefaultMetrics() const;
    TGlyphDrawMode ModeNormalized(TGlyphDrawMode aMode) const;
    bool HasColor() const;
    bool UsesColor(int32_t aIndex) const { return fColorGlyphs && fColorGlyphs->UsesColor(aIndex); }
    void ClearColor();
    bool UsesGlyph(int32_t aGlyphIndex) const;
    bool HasOutlineMetricsIssues() const;
    bool CanAutoAttach() const;
    bool AutoAttach() const { return fAutoAttach; }
    void SetAutoAttach(bool aValue);
    TGlyphExportOptions ExportOptions() const { return fExportOptions; }
    void SetExportOptions(TGlyphExportOptions aValue);
    void RemoveAllOutlines();
    // The ink box of the glyph's outline at aLayer's location (interpolated between masters);
    // null: the default master.
    TDoubleRect BoundingBoxInk(const TBaseLayer* aLayer);
    // Adds the master of each master layer once.
    void CollectMasters(TFontMasterReferenceList& aFontMasters) const;
    // gsGeneric on this glyph and on every glyph its composite places at aLayer's location.
    void MarkGeneric(const TBaseLayer* aLayer);
    bool HasColorMetricsIssues() const;
    // Forwarded to every master layer.
    void InitCompositeConnections();
    void FixCompositeRecursion();
    void DeleteOpenContours();
    void ClearMask();
    void CopyToMask(bool aAdd);
    void SwapWithMask();
    // Every master layer's composite becomes its members' contours.
    void Decompose();
    // Each master layer's simple outline converts its curves on its own, then drops the points
    // the conversion made redundant (tolerance 0.5). Converting the masters together, so that
    // they stay compatible, belongs to the layer compatibility matching.
    void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance);
    std::u16string ToFormula() const;
    // Rebuilds the SVG document from the colour layers: CRLF-ended ASCII lines.
    void ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine, int32_t aStrokeWidth,
                          int32_t aColorPaletteIndex);
    // Takes aSize bytes from the stream's position; raises FontException when they are not there.
    void ColorSVGDocumentFromStream(foundation::TStream& aStream, int64_t aSize);
    // The glyph's main outline as an SVG path element with the attributes; composites are
    // flattened, empty outlines give an empty text.
    std::string ToPath(bool aSingleLine, const std::string& aAttributes) const;
    // Removes the colour layers that paint glyphs marked for deletion.
    void RemoveDeletedGlyphsFromColor() {
        if (fColorGlyphs) fColorGlyphs->RemoveDeletedGlyphs();
    }

    // Selection and whole-glyph passes.
    // The default master layer's selection; null without that layer.
    TGlyphLayerSelection* MainSelection() const;
    void ClearAnchorSelection() {
        if (fAnchorSelection) fAnchorSelection->Clear();
    }
    // The union of the layers' states.
    TLayerStates CalcCombinedStates() const;
    // All masters to quadratic curves (tolerance 1); masters of one structure get the same
    // number of pieces per segment, so they stay compatible.
    void ForceQuadraticBezierCurves();
    // A composite whose member transforms differ between masters cannot be stored as one glyf
    // record per master; it is decomposed in every layer.
    void ConvertVariableComposites();
    // The default master's outline moves so that its ink box starts at the stored left side
    // bearing; the advance stays.
    void FixLSB();
    void PerformSingleStroke();
    void PerformDoubleStroke();
    void UndoReversedStrokes();
    void RemoveOverlap();
    // Some master layer places a member with a scale, or members whose contours cross.
    bool ContainsScaledComponent() const;
    bool ContainsOverlappingComponents() const;

    // Metric expressions.
    // Some of the six expressions may be set (false: all are empty).
    bool MayHaveExpressions() const { return fExpressions.MayHaveTexts(); }
    const std::string& ExpressionLSB() const { return fExpressions[0]; }
    const std::string& ExpressionRSB() const { return fExpressions[1]; }
    const std::string& ExpressionAW() const { return fExpressions[2]; }
    const std::string& ExpressionTSB() const { return fExpressions[3]; }
    const std::string& ExpressionBSB() const { return fExpressions[4]; }
    const std::string& ExpressionAH() const { return fExpressions[5]; }
    void SetExpressionLSB(std::string_view aValue) { SetExpression(0, aValue); }
    void SetExpressionRSB(std::string_view aValue) { SetExpression(1, aValue); }
    void SetExpressionAW(std::string_view aValue) { SetExpression(2, aValue); }
    void SetExpressionTSB(std::string_view aValue) { SetExpression(3, aValue); }
    void SetExpressionBSB(std::string_view aValue) { SetExpression(4, aValue); }
    void SetExpressionAH(std::string_view aValue) { SetExpression(5, aValue); }
    void ClearExpressions();
    // aFont: the glyph's own, as a walk over the font has it at hand.
    void SetUseMetricsExpressions(const TFontContainer& aFont);
    void UpdateUseMyMetrics();
    // Once per update: positions the composite members on their anchors, then the linked metrics.
    void DoPositionGlyphMembers();
    void UpdateLinkedMetrics();

    // Scratch counting of the layout model's glyph-class algorithms.
    void Reference() { ++fReferenceCounter; }
    void Dereference() { --fReferenceCounter; }
    void ClearReferences() { fReferenceCounter = 0; }

    void AssignInk14(const TGlyphContainer& aSource);

    int32_t GlyphReorderIndex = 0;
    bool HasValidationIssues = false;
    double LastChange = 0;
    std::u16string GlyphNote;
    // The glyph's SVG document; empty means none.
    TLazyMemoryStream ColorSVGDocument;

    // ---- Stream forms (glyphcontainerstreams.cpp). Readers of outside bytes: a cut or hostile
    // record raises FontException and leaves the glyph as it was.
    // The project record: header (size, layer and colour offsets), change date, name, note,
    // tag, class, components, export options, auto-attach, expressions (from aVersion 6), the
    // layers, then the colour layers (by index from aVersion 8, else by name) and SVG document.
    void SaveGlyphToStreamInk14(foundation::TStream& aStream) const;
    void LoadGlyphFromStreamInk14(foundation::TStream& aStream, int aVersion);
    // The two glyph records of the older project form (read only). Properties: name, tag (0
    // none, else index + 1), then by aVersion class and components, the default master's
    // bearings and advances (the left bearing kept for FixLSB), export options, auto-attach and
    // three expressions. Outline: the default master layer's outline record.
    void LoadPropertiesFromStreamInk13(foundation::TStream& aStream, uint32_t aVersion);
    void LoadGlyphOutlineFromProjectStreamInk13(foundation::TStream& aStream, uint32_t aVersion);
    // The six glyph expressions, LSB, RSB, AW, TSB, BSB, AH.
    void SaveExpressionsToStream(foundation::TStream& aStream) const;
    void LoadExpressionsFromStream(foundation::TStream& aStream);
    // Colour layers by glyph index (invalid ones dropped on reading) or by glyph name.
    void SaveColorDataToStream(foundation::TStream& aStream) const;
    void LoadColorDataFromStream(foundation::TStream& aStream);
    void SaveColorDataToStreamCB(foundation::TStream& aStream) const;
    void LoadColorDataFromStreamCB(foundation::TStream& aStream);
    // The SVG document as a big-endian size and its bytes.
    void ColorSVGDocumentToStreamEx(foundation::TStream& aStream) const;
    void ColorSVGDocumentFromStreamEx(foundation::TStream& aStream);
    // The main outline's contours (a big-endian count, then each contour); 0 for other kinds.
    void SaveGlyphContoursToStream(foundation::TStream& aStream) const;
    // The production name the glyph gets when the font is exported with valid PostScript names.
    std::string ReleaseName();
    // The glyph-data block of the editor's clipboard: a header of nine sizes and offsets, then the
    // name, note with tag and export options, class, auto-attach, expressions, code points,
    // colour layers by name and SVG document. Reading applies the sections the flags choose.
    void SaveGlyphDataToStream(foundation::TStream& aStream) const;
    void LoadGlyphDataFromStream(foundation::TStream& aStream, TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags,
                                 TCharacterPropertyFlag aCharacterPropertyFlag);
    // One layer of the glyph between fonts: the layer at aBaseLayer (interpolated when the glyph
    // has no layer there) in its copy-and-paste form, then the glyph's anchors there; the reader
    // takes the anchors into aBaseLayer's master when the flags hold gpAnchors.
    void SaveInstanceToUniversalStream(foundation::TStream& aStream, const TBaseLayer* aBaseLayer);
    void LoadInstanceFromUniversalStream(foundation::TStream& aStream, TFontMaster* aBaseLayer,
                                         bool aSameFont, double aScale,
                                         TGlyphPropertyFlags aGlyphPropertyFlags,
                                         TMetricsPropertyFlags aMetricsPropertyFlags);

private:
    void SetExpression(int aIndex, std::string_view aValue);
    // Stores the text without a state change; an empty one makes no storage.
    void StoreExpression(int aIndex, const std::string& aText) {
        if (!aText.empty() || !std::as_const(fExpressions)[size_t(aIndex)].empty())
            fExpressions[size_t(aIndex)] = aText;
    }

    // The colour layers read without making them.
    const TColorGlyphs& ColorLayers() const { return ColorGlyphs(); }
    static const TColorGlyphs& NoColorGlyphs() {
        static const TColorGlyphs none;
        return none;
    }

    std::unique_ptr<TAnchorSelection> fAnchorSelection;
    std::string fName;
    std::u16string fSortName;
    TTagObject fTagObject;
    int32_t fReferenceCounter = 0;
    int32_t fLigaCompCount = 2;
    int32_t fLigaCompCountCalc = 0;
    TGlyphExportOptions fExportOptions{eoAll};
    bool fAutoAttach = false;
    // The master layers still wait for the links the first pass evaluated on the default layer
    // only (TFontContainer::LinkWaitingMasterLayers).
    bool fMasterLinksWaiting = false;
    friend class TFontContainer;
};

// ---- Glyph lists -------------------------------------------------------------------------------

// Not owning; duplicates are possible unless added through AddUnique.
class TGlyphContainerList : public std::vector<TGlyphContainer*> {
public:
    int Count() const { return int(size()); }
    TGlyphContainer* Items(int aIndex) const;
    void Add(TGlyphContainer* aGlyph) { push_back(aGlyph); }
    void Assign(const TGlyphContainerList& aList) { assign(aList.begin(), aList.end()); }
    void AddUnique(TGlyphContainer* aGlyph);
    void AddUniqueRange(const TGlyphContainerList& aGlyphs);
    void ClearReferences();
    void ReferenceGlyphs();
    bool IsReferenced() const;
    void SortByGlyphId();
    void SortByCodePoint();
    void SortByAdvanceWidth();
    void SortByLSB();
    void SortByRSB();
    void SortByGlyphName(TFontContainer& aFontContainer);
};

// A list of glyphs, owning them unless created otherwise, that can act as a set ordered by object
// identity.
class TGlyphListEx {
public:
    explicit TGlyphListEx(bool aOwnsObjects = true) : fOwnsObjects(aOwnsObjects) {}
    virtual ~TGlyphListEx();
    TGlyphListEx(const TGlyphListEx&) = delete;
    TGlyphListEx& operator=(const TGlyphListEx&) = delete;

    int Count() const { return int(fItems.size()); }
    // Raises EArgumentOutOfRangeException outside the list. Inline: the font's readers and
    // passes ask for glyphs by index tens of thousands of times per load.
    TGlyphContainer* Items(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
        return fItems[size_t(aIndex)];
    }
    bool OwnsObjects() const { return fOwnsObjects; }
    int Add(TGlyphContainer* aGlyph);
    void Insert(int aIndex, TGlyphContainer* aGlyph);
    int IndexOf(const TGlyphContainer* aGlyph) const;
    // Takes the glyph out without freeing it.
    TGlyphContainer* Extract(int aIndex);
    void Delete(int aIndex);
    void Move(int aCurIndex, int aNewIndex);
    void Exchange(int aIndex1, int aIndex2);
    void Clear();
    void Reserve(int aCount) { fItems.reserve(size_t(std::max(aCount, 0))); }
    template <class Compare> void Sort(Compare aCompare) {
        std::sort(fItems.begin(), fItems.end(), aCompare);
        fSorted = false;
    }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

    void SortNeeded();
    bool Find(const TGlyphContainer* aGlyphContainer, int& aIndex);
    bool ExistsEx(const TGlyphContainer* aGlyphContainer);
    bool AddUnique(TGlyphContainer* aGlyphContainer);

private:
    [[noreturn]] static void RaiseIndexOutOfRange(int aIndex);

    bool fOwnsObjects;
    bool fSorted = false;
    std::vector<TGlyphContainer*> fItems;
};

// ---- Unicode variation sequences ---------------------------------------------------------------

class TUniVarSequence {
public:
    TUniVarSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph)
        : Base(aBase), Selector(aSelector), Glyph(aGlyph) {}
    bool IsSame(int32_t aBase, int32_t aSelector) const { return Base == aBase && Selector == aSelector; }
    int32_t Base;
    int32_t Selector;
    TGlyphContainer* Glyph; // not owned
};

class TUniVarSequences {
public:
    explicit TUniVarSequences(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}
    TUniVarSequence& AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph);
    bool Exists(int32_t aBase, int32_t aSelector) const;
    void DeleteMarkedGlyphs();
    void SortByBase();
    int Count() const { return int(fItems.size()); }
    TUniVarSequence& Items(int aIndex) const;
    void Clear() { fItems.clear(); }
    void Delete(int aIndex);
    // Big-endian: count, then base, selector and glyph index of each sequence.
    void SaveToStream(foundation::TStream& aStream) const;
    bool EqualsBinary(const TUniVarSequences& aSource) const;
    // Raises EArgumentOutOfRangeException for a glyph index this font lacks.
    void Assign(const TUniVarSequences& aSource);
    // The text form: two comment lines, then "base selector glyphname" per sequence.
    std::string SaveToText() const;
    void LoadFromText(std::string_view aText);
    void SaveToFile(const std::string& aFileName) const;
    void LoadFromFile(const std::string& aFileName);

private:
    void LoadFromLines(const std::vector<std::string>& aLines);

    TFontContainer* fFontContainer;
    std::vector<std::unique_ptr<TUniVarSequence>> fItems;
};

// ---- Change events -----------------------------------------------------------------------------

enum TFontChangeState : uint8_t {
    fsSettings,
    fsIndexes,
    fsEncoding,
    fsOpenTypeFeatures,
    fsOptions,
    fsValidation,
    fsMasters,
    fsAxes
};
using TFontChangeStates = TEnumSet<TFontChangeState>;

class TFontContainerEventManager;

// The glyph lists handed to a listener do not own their glyphs and live only during the call.
class IFontContainerEventListener {
public:
    virtual ~IFontContainerEventListener() = default;
    virtual void NotifyBeginDispatch(TFontContainerEventManager& aSender) = 0;
    virtual void NotifyEndDispatch(TFontContainerEventManager& aSender) = 0;
    virtual void NotifyGlyphsInserted(TFontContainerEventManager& aSender, const TGlyphListEx& aGlyphs) = 0;
    virtual void NotifyGlyphsChanged(TFontContainerEventManager& aSender, const TGlyphListEx& aGlyphs) = 0;
    virtual void NotifyGlyphsDeleted(TFontContainerEventManager& aSender, const TGlyphListEx& aGlyphs) = 0;
    virtual void NotifyGlyphPropertiesChanged(TFontContainerEventManager& aSender,
                                              const TGlyphListEx& aGlyphs) = 0;
    virtual void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager& aSender,
                                                    const TGlyphListEx& aGlyphs) = 0;
    virtual void NotifyFontChanged(TFontContainerEventManager& aSender,
                                   TFontChangeStates aFontChangeStates) = 0;
    virtual void NotifyGlyphSyncSelection(TFontContainerEventManager& aSender) = 0;
};
// The registered listeners; holding one counts as a reference on it.
using TFontContainerEventListenerList = std::vector<std::shared_ptr<IFontContainerEventListener>>;

class TFontContainerEventManager {
public:
    explicit TFontContainerEventManager(TFontContainer& aContainer) : fFontContainer(&aContainer) {}
    TFontContainer& FontContainer() const { return *fFontContainer; }
    // A listener added twice is called twice.
    void AddListener(std::shared_ptr<IFontContainerEventListener> aListener);
    void RemoveListener(const std::shared_ptr<IFontContainerEventListener>& aListener);
    int ListenerCount() const { return int(fListeners.size()); }
    int DispatchDepth() const { return fUpdateCount; }
    void BeginDispatch();
    // An end without a begin leaves the depth at 0.
    void EndDispatch();
    void DispatchGlyphsInserted(const TGlyphListEx& aGlyphs);
    void DispatchGlyphsChanged(const TGlyphListEx& aGlyphs);
    void DispatchGlyphsDeleted(const TGlyphListEx& aGlyphs);
    void DispatchGlyphPropertiesChanged(const TGlyphListEx& aGlyphs);
    void DispatchGlyphOutlineSelectionChanged(const TGlyphListEx& aGlyphs);
    void DispatchFontChanged(TFontChangeStates aFontChangeStates);
    void DispatchGlyphSyncSelection();

private:
    // Last listener first; each holds a reference for its call.
    template <class F> void Notify(F aCall);
    template <class F> void Dispatch(F aCall);

    int fUpdateCount = 0;
    TFontContainer* fFontContainer;
    TFontContainerEventListenerList fListeners;
};

// ---- Font container ----------------------------------------------------------------------------

FOUNDATION_EXCEPTION(EFontContainerException, FontException);

enum TGlyphSortBy { gsbRecommended, gsbCodepoint, gsbName, gsbGlyphType, gsbAlphanumeric, gsbGlyphReorderIndex };

struct TUnicodeRanges {
    uint32_t Range1 = 0, Range2 = 0, Range3 = 0, Range4 = 0;
    bool Bit(int aBit) const;
    void SetBit(int aBit, bool aValue);
};

struct TCharRangeInfo {
    int32_t CountDefined = 0;
    int32_t CountUndefined = 0;
};

enum TGNCase { gncUndefined, gncUpper, gncLower, gncMixed };

struct TGlyphNameExtendedInfo {
    std::string GlyphName;
    TGNCase GNCase = gncUndefined;
    std::string GNOtherCase;
    int32_t Members = 0;
};

struct TSlantData {
    int32_t SlantOffset = 0;
    double SlantAngle = 0;
};

enum TComponentAction {
    comNoChange,
    comDecomposeOverlapping,
    comDecomposeScaled,
    comDecomposeOverScal,
    comDecomposeAll
};
enum TContourAction { conNoChange, conRemoveOverlap };

using TOnExtendedProgress =
    std::function<void(TFontContainer& aSender, const std::string& aActivity, int aPercentage)>;

// The glyphs whose default master holds a composite, by position in ascending order, with the
// glyph indexes their members name: what the composites' cycle check reads in place of the
// outlines.
struct TMainComposites {
    std::vector<int32_t> Glyphs;
    // Glyph k's members are Members[Starts[k]] up to Members[Starts[k + 1]].
    std::vector<int32_t> Starts{0};
    std::vector<int32_t> Members;
    void Add(int32_t aGlyph, const TCompositeGlyph& aMembers) {
        Glyphs.push_back(aGlyph);
        for (int m = 0; m < aMembers.Count(); ++m)
            Members.push_back(aMembers.Get(m).GlyphIndexOrg);
        Starts.push_back(int32_t(Members.size()));
    }
    bool Empty() const { return Glyphs.empty(); }
};

class TFontContainer : public TGlyphListEx {
    // The pass of linked metrics and the glyphs whose master layers wait for it.
    friend class TGlyphContainer;
public:
    TFontContainer();
    ~TFontContainer() override;

    // Owned parts.
    TPalettesList& Palettes() { return fPalettes; }
    TCharacterList& Characters() { return fCharacters; }
    TGlobalMetrics& GlobalMetrics() { return fGlobalMetrics; }
    // The default master's metrics; the font's own until it has a default master.
    TVariationMetrics& DefaultMetrics();
    TMetricsExtended& DefaultMetricsEx();
    const TVariationMetrics& DefaultMetrics() const {
        return const_cast<TFontContainer*>(this)->DefaultMetrics();
    }
    const TMetricsExtended& DefaultMetricsEx() const {
        return const_cast<TFontContainer*>(this)->DefaultMetricsEx();
    }
    TUniVarSequences& UniVarSequences() { return fUniVarSequences; }
    TGaspRanges& GaspRanges() { return fGaspRanges; }
    TUnknownTables& UnknownTables() { return fUnknownTables; }
    THintingTables& HintingTables() { return fHintingTables; }
    TTagSettings& Tags() { return fTags; }
    const TTagSettings& Tags() const { return fTags; }
    TVariationAxes& VariationAxes() { return fVariationAxes; }
    TFontMasters& FontMasters() { return fFontMasters; }
    TBaseLayerInstance& LayerInstance() { return fLayerInstance; }
    TItemVariationStore& ItemVariationStore() { return fItemVariationStore; }
    TVarInstances& VarInstances() { return fVarInstances; }
    TStyleAttributes& StyleAttributes() { return fStyleAttributes; }
    TFontContainerEventManager& Events() { return fEvents; }
    // Null until the layout model registers itself (see TFeatureSetLink).
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet.get(); }

    uint32_t FontId() const { return fFontId; }
    bool IsUpdating() const { return fIsUpdating; }
    uint32_t UpdateCount() const { return fUpdateCount; }
    bool DirtyGlyphIndexes() const { return fDirtyGlyphIndexes; }
    bool IsSymbol() const { return fIsSymbol; }
    void SetIsSymbol(bool aValue);
    bool IncludesVertical() const { return fIncludesVertical; }
    void SetIncludesVertical(bool aValue) { fIncludesVertical = aValue; }
    bool SyncCoordinates = false;
    TOnExtendedProgress OnProgress;
    TGlyphContainer& Glyph(int aIndex) const { return *Items(aIndex); }

    // Lifecycle.
    void ClearAll();
    void Empty();
    void AssignInk14(TFontContainer& aSource);
    void AssignGlyphs(const TFontContainer& aSource);
    void AssignOtherFields(const TFontContainer& aSource);

    // Update bracket.
    void BeginUpdate();
    // Only the outermost bracket processes deletions, renumbers, dispatches and hands the deleted
    // lists over; that clean-up also runs when the dispatch raises. Raises EFontContainerException
    // when no bracket is open.
    void EndUpdate(bool aDispatch = true);
    void DataForUndoStored();
    void UpdateIndexes();
    // The deleted lists of the open bracket; null outside a bracket.
    TGlyphListEx* DeletedGlyphList() const { return fDeletedGlyphList.get(); }
    TCharacterList* DeletedCharacters() const { return fDeletedCharacters.get(); }

    // Add operations.
    TGlyphContainer& AddGlyph(TGlyphType aGlyphType);
    void AddCharacter(int32_t aCodepoint, int32_t aGlyphIndex);
    void AddCharacters(const TIntegerList& aCodepoints, int32_t aGlyphIndex);
    void AddColorLayer(int32_t aBaseGlyphIndex, int32_t aGlyphIndex, int32_t aPaletteIndex);
    void AddDefaultPalette();
    void AddListener(std::shared_ptr<IFontContainerEventListener> aListener) {
        fEvents.AddListener(std::move(aListener));
    }
    void RemoveListener(const std::shared_ptr<IFontContainerEventListener>& aListener) {
        fEvents.RemoveListener(aListener);
    }

    // Accessors.
    int32_t ColorPaletteIndex();
    void SetColorPaletteIndex(int32_t aValue);
    int32_t ColorPaletteEntryIndex();
    void SetColorPaletteEntryIndex(int32_t aValue);
    bool ValidGlyphId(int64_t aGlyphIndex) const { return aGlyphIndex >= 0 && aGlyphIndex < Count(); }
    bool ValidPaletteId(int64_t aPaletteIndex) const;
    // The default master's coordinates; the axes' defaults while there is no default master.
    TVarCoordinates DefaultCoordinates() const;
    TVarInstance& GetDefaultVarInstance();
    void ForceDefaultInstance();
    std::string GetDisplayName();
    std::string DisplayName() { return GetDisplayName(); }
    void DoProgress(int aPercentage);
    void BeginFastGlyphNameSearch();
    void EndFastGlyphNameSearch();

    // Change notifications: recorded now, dispatched when the outermost update closes.
    void FontOptionsChanged() { fHaveOptionsChanged = true; }
    void FontSettingsChanged() { fHaveSettingsChanged = true; }
    void EncodingChanged() { fHaveEncodingChanged = true; }
    void AnchorsChanged() { fHaveOpenTypeFeaturesChanged = true; }
    // The layout model changed: recorded, and the variations' caches are dropped as for an axis change.
    void OpenTypeFeaturesChanged();
    void MastersChanged();
    void ValidationChanged() { fHaveValidationChanged = true; }
    void ForceSyncSelection() { fHaveGlyphSelectionChanged = true; }
    void AxesChanged();
    void MastersLocationChanged();
    void InvalidateVariations();
    // aMaster's metrics and every glyph's layer for it recomputed from the other masters.
    void Reinterpolate(TFontMaster* aMaster);
    // Every master layer's outline counts as changed, so that slanted measures are taken again.
    void ItalicAngleChanged();
    void DispatchChanges(TGlyphListEx* aDeletedGlyphs);

    // Insertion, deletion and order.
    void Init(bool aIsSymbol, int32_t aFontEmbedding);
    TGlyphContainer& AddCharacterEx(int32_t aCodepoint);
    TGlyphContainer& InsertGlyph(int aGlyphIndex, TGlyphType aGlyphType);
    void SetGlyphCount(int aCount);
    void SetDirtyGlyphIndexes();
    void ProcessDeletes(TGlyphListEx& aDeletedList);
    void MoveGlyphsMarkedForDeletion();
    // Raises EFontContainerException outside an update bracket.
    void RemoveCharacter(TCharacterContainer& aCharacterContainer);
    void RemoveDeletedGlyphsFromColor();
    void PrepareForGlyphDeletion();
    void RemoveAllGlyphOutlines();
    // Marks for deletion every glyph that has no layer for aLayer and that no kept glyph uses as
    // a composite member there; the deletions happen when the outermost update closes.
    void RemoveGlyphsWithoutLayer(const TBaseLayer* aLayer);
    void ResetGlyphStates();
    void InitGlyphReordering();
    void SaveGlyphOrderToStream(foundation::TStream& aStream) const;
    // Raises FontException when the stream ends before every glyph has its value.
    void RestoreGlyphOrderFromStream(foundation::TStream& aStream);

    // Whole-font glyph operations.
    void DeleteByGlyph(TGlyphContainer& aGlyph);
    void DeleteCharactersByCodepoint(const TIntegerList& aCodepoints);
    void DeleteMarkedGlyphs();
    void DeletePalette(int aIndex);
    void DeletePaletteColor(int aIndex);
    bool ColorInUse(int32_t aColorIndex, TGlyphListEx& aGlyphList);
    void ClearFlags(TGlyphContainerFlags aFlags);
    void UpdateGlyphMemberFlags();
    void UpdateUsageFlags();
    void ClearReferences();
    void ClearValidationIssues();
    // Every glyph's layers drop their cached validation results: the checks run again when read.
    void InvalidateValidationIssues();
    void UpdateUseMyMetrics();
    void DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex);
    void ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine);
    void AdjustKerningPairs(int32_t, double, double) {}
    void InitOTTypeCalc();
    // Per-glyph passes, in glyph order.
    void ClearAnchorSelections();
    void CalcCombinedStates();
    void DeleteOpenContours();
    void ForceQuadraticBezierCurves();
    void ConvertVariableComposites();
    void FixLSB();
    void UndoReversedStrokes();
    void PerformSingleStroke();
    void PerformDoubleStroke();
    void ProcessContourAction(TContourAction aContourAction);
    void ProcessComponentAction(TComponentAction aComponentAction);

    // Lookups.
    bool GlyphByCodepoint(int64_t aCodePoint, TGlyphContainer*& aGlyph);
    int32_t GlyphIndexByCodepoint(int64_t aCodepoint);
    TCharacterContainer* CharacterByCodepoint(int64_t aCodepoint);
    bool GlyphByName(std::string_view aName, TGlyphContainer*& aGlyph);
    bool GlyphByNameEx(std::string_view aName, const TGlyphContainer* aCurrentGlyph,
                       TGlyphContainer*& aGlyph);
    int32_t GlyphIndexByName(std::string_view aName);
    bool GlyphFromDefinition(std::string_view aText, TGlyphContainer*& aGlyph);
    // The first entry at or above aCodepoint (aFirst) or at or below it; -1 when none.
    int FindCharacterIndex(int64_t aCodepoint, bool aFirst);
    TCharRangeInfo GetCharacterRangeEx(int64_t aCodepointStart, int64_t aCodepointEnd,
                                       TCharacterRange* aCharacterRange);
    int32_t GetCharacterRange(int64_t aCodepointStart, int64_t aCodepointEnd,
                              TCharacterRange* aCharacterRange) {
        return GetCharacterRangeEx(aCodepointStart, aCodepointEnd, aCharacterRange).CountDefined;
    }
    void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                              int32_t& aLastCharIndexIndex) const;
    TGlyphNameExtendedInfo GetGlyphNameInfo(std::string_view aName);
    void ForceValidPostScriptNames(bool aAsCFF);
    std::string CalcFileName();
    bool IsVariable() const { return fVariationAxes.Used() > 0; }
    int32_t PaletteColorsCount() const { return fPalettes.Count() ? fPalettes.Items(0).Count() : 0; }
    int32_t GetBestColorIndex(int32_t aGlyphIndex);
    bool HasDependancy(int32_t aGlyphIndex) const;
    // The font's metrics give the caret offset and italic angle; a used "slnt" axis gives the
    // angle at aSlntValue when one is given. Limited to -60..60 degrees.
    TSlantData SlantData(const double* aSlntValue = nullptr) const;
    // SlantData()'s angle without a "slnt" value: asked for every box measured.
    double ItalicAngle() const { return std::clamp(fDefaultMetricsEx.fItalicAngle, -60.0, 60.0); }
    int32_t GetSafeLineHeight(const TVariationMetrics& aActiveMetrics) const;
    TGlyphMetrics GetMetricsByGlyphName(const TGlyphContainer& aGlyph);
    TGlyphMetrics GetMetricsByGlyphNameEx(const TGlyphContainer& aGlyph);
    // The key of the recommended glyph order: script, category, base letter, value and suffix.
    std::u16string RecommendedOrderKey(TGlyphContainer& aGlyph);

    // Axes, masters and instances.
    TVariationAxis& AddVariationAxis(int aIndex, bool aIsGlobal);
    void DeleteVariationAxis(int aIndex);
    TFontMaster& AddFontMaster(int aIndex);
    void DeleteMaster(int aIndex);
    TVarInstance& AddVarInstance();
    void DeleteInstance(int aIndex) { fVarInstances.DeleteInstance(aIndex); }
    void ForceDefault(TFontMaster& aMaster);
    void ForceSingleInstance();
    // The code points follow the substitutions of the GSUB feature variation that holds at
    // aLayer, as a static font made for that location needs them.
    void ApplyVariations(const TBaseLayer& aLayer);
    void UpdateAxesValues();
    void ProcessFontMasters();
    void RemoveVar();
    // aSource's default master becomes a master of this font at aCoordinates.
    void ImportMaster(TFontContainer& aSource, const TVarCoordinates& aCoordinates);
    // Copies each source glyph's layer of aSrcMaster into the matching glyph's layer of aDstMaster,
    // never over a layer that already has an outline.
    void ImportMasterData(TFontMaster& aDstMaster, TFontContainer& aSrcContainer, TFontMaster* aSrcMaster);
    // A master's name; for another layer the named instance at its location, or the axes' text.
    std::string GetLayerName(const TBaseLayer& aLayer);

    // Metric auto-calculation.
    void AutoCalcAdditionalMetrics();
    int32_t CalcCapHeightAverage(const TBaseLayer& aLayer);
    int32_t CalcxHeightAverage(const TBaseLayer& aLayer);
    int32_t SuggestedAdditionalMetricsCapHeight(const TBaseLayer& aLayer);
    int32_t SuggestedAdditionalMetricsxHeight(const TBaseLayer& aLayer);
    void CalcCaretOffset(TFontMaster& aMaster, TGlyphContainer& aGlyph);
    TCalculatedProperties CalcCalculatedProperties(const TBaseLayer& aLayer);
    int32_t CalculateAvgCharWidth();
    TBoundingBoxInfo CalculateFontBoundingBox(const TBaseLayer& aLayer);
    // Latin characters (20..127, 160..255) only, every glyph but .notdef for a symbol font.
    TDoubleRect CalculateMetricsBoundingBox(const TBaseLayer& aLayer);
    TDoubleRect CalculateMetricsBoundingBoxAll(const TBaseLayer& aLayer);
    // The box of the glyph's outline at aLayer (Top is the lower y); false when it draws nothing.
    bool LayerOutlineBox(TGlyphContainer& aGlyph, const TBaseLayer& aLayer, TDoubleRect& aBox);

    // Unicode ranges and character classes.
    int32_t CharacterRangeCount(int64_t aCodepointStart, int64_t aCodepointEnd);
    // At least one per cent of the range's code points are mapped (control characters never count).
    bool SupportsCharacterRange(int64_t aCodepointStart, int64_t aCodepointEnd);
    TUnicodeRanges CalculatedUnicodeRanges();
    // The Unicode-range and code-page words of the global metrics from the character map.
    void AutoCalcCharRanges();
    void ConvertToSymbolEx();
    void ConvertToUnicodeEx();
    void ApplySymbolClassification();
    void ApplyUnicodeClassification();

    // Glyph naming.
    std::string GenerateGlyphNameBasic(int aIndex);
    void AutoNameGlyphs();
    void ForceBasicUniqueGlyphNames();
    std::string ForceUniqueGlyphName(TGlyphContainer& aGlyph, const std::string& aName);
    void ClearGlyphNames();
    // "code;name" lines (four lower-case hexadecimal digits at least) of the characters whose glyph
    // names say more than their uni names.
    void StoreCodepointGlyphNamePairs(const std::string& aFilename);
    // Creates (aNew) or rebuilds the composite glyph at aIndex from "name=component+component".
    void DoAddGlyphByDefinition(const std::string& aDefinition, int aIndex, bool aNew);
    // Counts the definitions of aStrings (names, "name=component+component" and, with aRanges,
    // ranges) whose glyph the font lacks (aKeepMissing) or has; a malformed range rewrites
    // aStrings as the compact text of the definitions read before it.
    int CheckGlyphDefinitions(std::vector<std::string>& aStrings, bool aKeepMissing, bool aRanges);

    // The data that depends on the axes, for undoing an axis change: the masters' locations, the
    // instances' coordinates, the STAT axis values and the feature variations' conditions on
    // axes marked for deletion. A stream cut short or damaged raises and changes nothing.
    void SaveToUndoStreamAxis(foundation::TStream& aStream);
    void LoadFromUndoStreamAxis(foundation::TStream& aStream);

    // Glyph order: negative when a goes first; 0 only for two distinct glyphs of the alphanumeric
    // order (or a glyph with itself).
    int CompareGlyphs(TGlyphSortBy aSortBy, TGlyphContainer& a, TGlyphContainer& b);
    void PrepareRecommendedSortNames();
    void PrepareRecommendedColorLayerSortNames();
    void SortGlyphs(TGlyphSortBy aSortBy);

    // Font naming.
    TSingleNameList* NameListByID(int aNameID);
    void ForceNamingRecord(int32_t aLanguageID, int aNameID, const std::string& aContent);
    void AssignNameValuesByID(TSingleNameList& aSingleNameList, int aNameID);
    static bool ExcludeSubfamily(const std::string& aSubfamily, bool aAsVariable);
    void FixFontNames();
    void AutoCalcNaming(bool aAsVariable, bool aFamilyNames, bool aExtendedNames);
    // aSingleName's text with its placeholders ("<Family>", "<Year>", ...) filled, ignoring case.
    std::string GetSingleNameOutput(TVarInstance& aVarInstance, const TSingleName& aSingleName, uint16_t aNameID);

    // Palettes and whole-font passes.
    void InitPalette();
    TFontPalette& InsertPalette(int aIndex);
    // Every palette gets the colour at aIndex; colour layers keep their colours.
    void InsertPaletteColor(int aIndex, TAlphaColor aColor);
    void InitOutlineDrawOptions(TOutlineDrawOptions& aOutlineDrawOptions, int aCurrentPPI,
                                TGlyphDrawMode aGlyphDrawMode, TGlyphOutlineMode aGlyphOutlineMode,
                                bool aFilledOutline, bool aInEditor);
    void SetFontTestName(const std::string& aFontName);
    void InitCompositeConnections();
    // Its recursion check alone, for a font whose only composite layers are the default masters
    // of aConnected, connected already, and whose glyph indexes are their positions.
    void InitCompositeConnections(const TMainComposites& aConnected);
    // Every name of ids 0 to 25 takes its text for the default instance, placeholders filled.
    void ReplaceNameVariables();
    void MoveCompositeMembers(const TGlyphContainer& aMember, double aDiffX);
    // Between these, MoveCompositeMembers finds the composites that place a glyph through an
    // index made once instead of walking the font, so that setting every glyph's side bearing
    // costs no more than the font's members. No composite may change its members meanwhile. The
    // index is made at the first move: most fonts' bearings move no glyph.
    void BeginCompositeMoves() {
        fCompositeMoves.reset();
        fCompositeMovesBatched = true;
    }
    void EndCompositeMoves() {
        fCompositeMoves.reset();
        fCompositeMovesBatched = false;
    }
    void ProcessAutoAttach();
    void SetUseMetricsExpressions();
    // A read-only import's first pass of linked metrics evaluates the default layers only where
    // every glyph that links waits for its master layers; their masters are linked at the first
    // question that reaches one of them, all together in the order the pass met the glyphs, as
    // they would have been linked then.
    void SetDeferMasterLinks(bool aValue) { fDeferMasterLinks = aValue; }
    void LinkWaitingMasterLayers();
    // The glyphs are about to go: their links are no longer owed.
    void ForgetWaitingMasterLinks();

    // ---- Project and undo streams (fontcontainerstreams.cpp, fontcontainermastersundo.cpp).
    // Readers of outside bytes: a stream that is cut short, claims more than it holds or names
    // what the font does not have raises FontException, and the font is as it was before.
    // The whole font: an 80-byte header of section offsets, then the sections.
    void SaveToProjectStreamEx(foundation::TStream& aStream);
    void LoadFromProjectStreamEx(foundation::TStream& aStream);
    // The glyph records with their end offsets, each padded to a multiple of 4.
    void SaveGlyphOutlinesToProjectStream(foundation::TStream& aStream);
    void LoadGlyphOutlinesFromStreamInk14(foundation::TStream& aStream);
    // The glyph sections of the older project form (read only), into glyphs that exist already:
    // the outlines (a big-endian version and end offsets, then the records) and the properties
    // (a presence flag, a version, then one record per glyph for aGlyphCount glyphs). A load that
    // raises leaves the glyphs as they were.
    void LoadGlyphOutlinesFromStreamInk13(foundation::TStream& aStream, bool aUpdate);
    void LoadGlyphPropsFromStreamInk13(foundation::TStream& aStream, int aGlyphCount);
    // The naming block of older projects into the font's names and the default instance's (made
    // when missing), then FixFontNames.
    void LoadFontNamesFromStream(foundation::TStream& aStream);
    // The palettes in their own form; loading makes palette 0 and its colour closest to opaque
    // blue current. The glyphs' colour layers and SVG documents, for the first aGlyphCount glyphs.
    void SavePalettesToStream(foundation::TStream& aStream) const;
    void LoadPalettesFromStream(foundation::TStream& aStream);
    void SaveGlyphColorToStream(foundation::TStream& aStream) const;
    void LoadGlyphColorFromStream(foundation::TStream& aStream, int aGlyphCount);
    void SaveGlyphColorSVGToStream(foundation::TStream& aStream) const;
    void LoadGlyphColorSVGFromStream(foundation::TStream& aStream, int aGlyphCount);
    // Big-endian code point and glyph index pairs; the undo form keeps the entries of glyphs
    // whose data is stored for undo.
    void SaveCharactersToStream(foundation::TStream& aStream) const;
    void LoadChararactersFromStream(foundation::TStream& aStream);
    void SaveCharactersMarkedForDeletion(foundation::TStream& aStream) const;
    void LoadChararactersUndo(foundation::TStream& aStream);
    // One UTF-16 name per glyph, in glyph order.
    void SaveGlyphNamesToStream(foundation::TStream& aStream) const;
    void LoadGlyphNamesFromStream(foundation::TStream& aStream);
    // Variation sequences; entries naming a glyph the font lacks are skipped.
    void SaveUVSMarkedForDeletion(foundation::TStream& aStream) const;
    void LoadUVSFromStream(foundation::TStream& aStream);
    void LoadUVSUndo(foundation::TStream& aStream);
    // The layout model's undo records of glyph deletions.
    void SaveOTLFMarkedForDeletion(foundation::TStream& aStream);
    void LoadKerningPairsUndo(foundation::TStream& aStream);
    // Every glyph's layers of masters marked for deletion, then the layout model's share; a
    // load puts the layers back where they were.
    void SaveToUndoStreamMasters(foundation::TStream& aStream);
    void LoadFromUndoStreamMasters(foundation::TStream& aStream);

private:
    // The glyph block of a project of the older form: glyph count, names, outlines, properties.
    void LoadGlyphsFromProjectStreamInk13(foundation::TStream& aStream);
    // What one walk over the glyphs' states tells the close of an update.
    struct TUpdateStates {
        bool DeletePending = false;
        bool New = false;
        // An outline, property or anchor change.
        bool Edited = false;
        bool Changed = false;
        // A glyph that is not new or has an outline change: a composite may show a member's change.
        bool MemberChanges = false;
    };
    TUpdateStates CollectUpdateStates() const;
    void DispatchChanges(TGlyphListEx* aDeletedGlyphs, const TUpdateStates& aCollected);
    // One pass of auto-attachment and linked metrics: what the walk over the glyphs found.
    struct TLinkPass {
        bool Defer = false;
        int GlyphCount = 0;
        std::vector<TGlyphContainer*> AutoAttached;
        // The glyphs whose links are left to evaluate.
        std::vector<TGlyphContainer*> Linking;
    };
    void BeginLinkPass(TLinkPass& aPass);
    void PrepareLinkPass(TGlyphContainer& aGlyph, TLinkPass& aPass);
    void RunLinkPass(TLinkPass& aPass);
    // With aLinkPass, the walk that resets the usage flags also prepares that link pass.
    void UpdateUsageFlags(TLinkPass* aLinkPass);
    // Marks the members CollectMemberGlyphs gathered and the glyphs of variation sequences;
    // aClear first drops the marks the last update left.
    void FlagMemberGlyphs(const std::vector<int32_t>& aCompositeMembers,
                          const std::vector<TGlyphContainer*>& aColorMembers, bool aClear);
    // Empties every part the project stream holds, for a load from scratch.
    void ResetForProjectStream();
    // Puts back the font a project stream load found, after the load failed.
    void RestoreFromSnapshot(foundation::TMemoryStream& aSnapshot);
    int32_t MeanOutlineTop(const TBaseLayer& aLayer, char32_t aFirst, char32_t aLast, std::u32string_view aSkip);
    // The top of aCodepoint's outline at aLayer; that fraction of the em when the font has no such
    // glyph or its top is 0.
    int32_t OutlineTopOr(const TBaseLayer& aLayer, char32_t aCodepoint, double aEmFraction);
    void RaiseOutsideUpdate(const char* aOperation) const;
    // Glyphs, character map, raw tables, gasp ranges, variation sequences and layout model.
    void AssignGlyphData(const TFontContainer& aSource);
    // The master named like aSource's current layer, or an interpolated layer at its location.
    void AssignCurrentLayer(const TFontContainer& aSource);

    bool fIsUpdating = false;
    // The default masters' members by the glyph they place, while composite moves are batched.
    std::unique_ptr<std::unordered_map<int32_t, std::vector<std::pair<TOutlineComposite*, int>>>>
        fCompositeMoves;
    bool fCompositeMovesBatched = false;
    void BuildCompositeMoves();
    bool fDeferMasterLinks = false;
    bool fLinkPassRunning = false;
    bool fLinkingWaiting = false;
    // The glyphs whose master layers wait for their links, in the order the pass linked their
    // default layers.
    std::vector<TGlyphContainer*> fMasterLinksWaiting;
    uint32_t fFontId;
    bool fDirtyGlyphIndexes = false;
    bool fHaveOptionsChanged = false;
    bool fHaveSettingsChanged = false;
    bool fHaveGlyphIndexesChanged = false;
    bool fHaveEncodingChanged = false;
    bool fHaveOpenTypeFeaturesChanged = false;
    bool fHaveMastersChanged = false;
    bool fHaveAxesChanged = false;
    bool fHaveGlyphSelectionChanged = false;
    bool fHaveValidationChanged = false;
    uint32_t fUpdateCount = 0;
    uint32_t fFastGlyphNameSearchCount = 0;
    std::unique_ptr<TGlyphListEx> fDeletedGlyphList;
    TPalettesList fPalettes;
    int32_t fColorPaletteIndex = 0;
    int32_t fColorPaletteEntryIndex = 0;
    std::unique_ptr<TCharacterList> fDeletedCharacters;
    TCharacterList fCharacters;
    TGlobalMetrics fGlobalMetrics;
    // The metrics of a font without default master.
    TVariationMetrics fDefaultMetrics;
    TMetricsExtended fDefaultMetricsEx;
    TUniVarSequences fUniVarSequences;
    TGaspRanges fGaspRanges;
    TUnknownTables fUnknownTables;
    THintingTables fHintingTables;
    TTagSettings fTags;
    TBaseLayerInstance fLayerInstance;
    TVariationAxes fVariationAxes;
    TFontMasters fFontMasters;
    TVarInstances fVarInstances;
    TStyleAttributes fStyleAttributes;
    TItemVariationStore fItemVariationStore;
    TFontContainerEventManager fEvents;
    bool fIsSymbol = false;
    // Sorted name and glyph pairs while a fast name search is open.
    std::vector<std::pair<std::string, TGlyphContainer*>> fGlyphNameSearcher;
    bool fIncludesVertical = false;
    // The form version of the project stream being read: the glyph records read by it.
    int32_t fProjectVersion = cProjectStreamVersion;

protected:
    std::unique_ptr<TOpenTypeFeatureSet, void (*)(TOpenTypeFeatureSet*)> fFeatureSet;
};

} // namespace fontengine
