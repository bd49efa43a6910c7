// The outline of a glyph layer: the polymorphic base of the simple, composite and empty kinds.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/outlines/interpolationissues.h"

#include <functional>

namespace fontengine {

// Whether contours of the glyph overlap; hoUnknown until a record is read or a check runs.
enum class THasOverlap : uint8_t { hoUnknown, hoYes, hoNo };

// What an outline is in the middle of: osRecursiveCheck marks a composite walking its members.
enum TOutlineState : uint8_t { osRecursiveCheck = 1 };
using TOutlineStates = uint8_t; // a set of TOutlineState bits

class TBaseGlyphLayer;
class TCanvasBitmap;
class TContour;
class TContourSelection;
class TCoordinateList;
class TFontMasterReferenceList;
class TGlyphSelection;
class TPointSelection;
class TOutlineBase;
class TTrueTypePoint;
struct TCoordinatePoint;
struct TOutlinePositionScaleTransformData;
} // namespace fontengine
namespace foundation {
class TStream;
}
namespace fontengine {

// The outline that stands for a glyph index while composites are decomposed; nullptr for an
// index the font does not have.
using TGlyphOutlineSource = std::function<const TOutlineBase*(int32_t aGlyphIndex)>;

// Outlines larger than these are not validated. Process-wide; nothing in the program changes
// them from their start value 0.
struct TValidationLimits {
    static inline int MaxPoints = 0;
    static inline int MaxContours = 0;
    static inline int MaxComponents = 0;
};

class TOutlineBase : public TBlockAllocated {
public:
    explicit TOutlineBase(TBaseGlyphLayer* aParent = nullptr) : fParent(aParent) {}
    TOutlineBase(const TOutlineBase&) = delete;
    TOutlineBase& operator=(const TOutlineBase&) = delete;
    virtual ~TOutlineBase() = default;
    virtual TGlyphType GlyphType() const = 0;
    // The outline draws something.
    virtual bool GetHasOutlines() const { return false; }
    // The outline places that glyph as a composite member.
    virtual bool UsesGlyph(int32_t /*aGlyphIndex*/) const { return false; }
    // Draws the outline on an off-screen bitmap; composites find their members through aSource.
    virtual void DrawOnBitmap(TCanvasBitmap& /*aBitmap*/, const TOutlineDrawOptions& /*aOptions*/,
                              const TOutlinePositionScaleTransformData& /*aTransform*/,
                              const TGlyphOutlineSource& /*aSource*/) const {}

    // Counts: own points and contours; those after resolving the members (composites); the
    // members and their nesting depth; the instruction bytes (with the members').
    virtual int NumberOfPoints() const { return 0; }
    virtual int NumberOfContours() const { return 0; }
    virtual int NumberOfCompositePoints() const { return 0; }
    virtual int NumberOfCompositeContours() const { return 0; }
    virtual int NumberOfComponentsElements() const { return 0; }
    virtual int NumberOfComponentDepth() const { return 0; }
    virtual int SizeOfInstructions() const { return 0; }
    // Collects the points where the outline crosses aContour.
    virtual bool IntersectsWithContour(const TContour& /*aContour*/, TCoordinateList* /*aPoints*/) const {
        return false;
    }

    // ---- Validation and compatibility ----
    // Each check adds what it finds to the lists it is given, never clearing them, and answers
    // whether it found anything. Kinds without contours or members find nothing.
    virtual bool CheckIntersectingContours(TContourSelection* /*aSelfIntersecting*/,
                                           TContourSelection* /*aIntersecting*/,
                                           TCoordinateList* /*aPoints*/) {
        return false;
    }
    // aPoints may be null.
    virtual bool CheckIntersectingCompositeGlyphComponents(TGlyphSelection& /*aComponents*/,
                                                           TCoordinateList* /*aPoints*/) {
        return false;
    }
    virtual bool CheckDuplicateKnots(TPointSelection& /*aKnots*/) { return false; }
    virtual bool NeedsAddOnCurveExtremes(TGlyphSelection& /*aGlyphs*/, TCoordinateList* /*aPoints*/,
                                         bool /*aLocal*/) {
        return false;
    }
    virtual bool CheckRedundantPoints(TPointSelection* /*aRedundant*/, TPointSelection* /*aSuspicious*/,
                                      bool /*aAllowOnCurveDiagonals*/, bool /*aAllowOffCurveDiagonals*/,
                                      double /*aMaxOnCurveDistance*/, double /*aMaxOffCurveDistance*/) {
        return false;
    }
    virtual bool NeedsRemoveContoursWithOneAndTwoPoints(TContourSelection& /*aContours*/) { return false; }
    virtual bool CheckContourDirection(TContourSelection& /*aWrongDirection*/,
                                       TContourSelection* /*aOverlapping*/) {
        return false;
    }
    virtual bool CheckDuplicateCompositeGlyphs(TGlyphSelection& /*aDuplicates*/) { return false; }
    virtual bool CheckEmptyComposites(TGlyphSelection& /*aEmpty*/) { return false; }
    virtual bool CheckDuplicateContours(TContourSelection& /*aDuplicates*/) { return false; }
    virtual bool HasAlmostSmoothConnections(TPointSelection& /*aPoints*/) { return false; }
    // Same kind and structure as aOutline, so that one can be interpolated towards the other.
    virtual bool CompatibleBasic(const TOutlineBase& /*aOutline*/) const { return false; }
    // The problems found against aOutline; aExtended also looks for start points, directions,
    // swaps, node types and member transforms. Empty means compatible.
    virtual TInterpolationIssues Compatible(const TOutlineBase& /*aOutline*/, bool /*aExtended*/) const {
        return {lciOutlines};
    }

    // The point with this running index over all contours in order; null out of range and for the
    // kinds without contours of their own.
    virtual const TTrueTypePoint* GetPoint(int /*aIndex*/) const { return nullptr; }
    // The outline carries TrueType instructions; removing them is a change.
    virtual bool HasHintingData() const { return false; }
    virtual void RemoveHintingData() {}
    // Simplifies the curves within aTolerance font units; the kinds without contours do nothing.
    virtual void OptimizeContours(double /*aTolerance*/) {}
    // The ink box of the outline skewed horizontally by aAngleX (the skew record's angle); all
    // zero when nothing is drawn.
    virtual TDoubleRect VisualBoundingBoxSkewed(double /*aAngleX*/) const { return {}; }

    // The layer the outline belongs to (also for temporary outlines a layer makes); may be null.
    TBaseGlyphLayer* Parent() const { return fParent; }
    void SetParent(TBaseGlyphLayer* aParent) { fParent = aParent; }
    // Set while a layer holds the outline: Changed then tells the parent layer. A new outline, or
    // one handed out of its layer, tells nobody.
    bool Wired() const { return fWired; }
    void SetWired(bool aValue) { fWired = aValue; }
    // Every change ends here: the boxes become outdated and the layer hears of it.
    void Changed();

    THasOverlap HasOverlap() const { return fHasOverlap; }
    void SetHasOverlap(THasOverlap aValue) { fHasOverlap = aValue; }

    // The box of all points, on and off the curve (the box a glyf record states).
    TDoubleRect BoundingBox() const { return UpdateBoundingBoxes(), fBoundingBoxPoint; }
    // The extent of the drawn outline: curve extremes, not control points.
    TDoubleRect BoundingBoxInk() const { return UpdateBoundingBoxes(), fBoundingBoxInk; }
    // The box of the on-curve points.
    TDoubleRect BoundingBoxOn() const { return UpdateBoundingBoxes(), fBoundingBoxOn; }
    // The ink box with the layer's italic slant undone.
    TDoubleRect BoundingBoxRevSlanted() const { return UpdateBoundingBoxes(), fBoundingBoxRevSlanted; }
    // The point box as stored, without bringing it up to date.
    const TDoubleRect& BoundingBoxPoint() const { return fBoundingBoxPoint; }
    // The ink and on-curve boxes as stored: for a reader that has just brought the boxes up to date.
    const TDoubleRect& BoundingBoxInkStored() const { return fBoundingBoxInk; }
    const TDoubleRect& BoundingBoxOnStored() const { return fBoundingBoxOn; }
    bool BoundingBoxesOutdated() const { return fBoundingBoxesOutdated; }
    // A box stated by a WOFF2 glyf stream: the point box alone, taken as current.
    void WOFF2ForceBoundingBox(int aXMin, int aYMin, int aXMax, int aYMax);

    // Moves the contours of a simple outline, or the members of a composite, by the offset.
    void MoveOutline(double aDiffX, double aDiffY);

    // Validation runs only on outlines within the process-wide limits.
    bool AllowValidation() const;

    // Line probes: the crossing of the outline with a horizontal (aYPos) or vertical (aXPos)
    // line; false when the line meets nothing.
    bool HasPointOnOutlineMostLeft(double aYPos, TCoordinatePoint& aPoint) const;
    bool HasPointOnOutlineMostRight(double aYPos, TCoordinatePoint& aPoint) const;
    // The middle of the leftmost stem: between the two leftmost crossings.
    bool HasPointOnCenterLeftStem(double aYPos, TCoordinatePoint& aPoint) const;
    bool HasPointOnOutlineMostTop(double aXPos, TCoordinatePoint& aPoint) const;
    // The second crossing in vertical order, or the only one.
    bool HasPointOnOutlineVertTopBot(double aXPos, TCoordinatePoint& aPoint) const;

    // ---- Stream forms (outlinestreams.cpp). Readers of outside bytes: a cut or hostile stream
    // raises FontException. The kinds without data of their own (empty, CFF) read and write no
    // bytes: the layer's kind byte is all they take.
    // The lossless form of undo records and copies.
    virtual void PreciseSaveToStream(foundation::TStream& /*aStream*/) const {}
    virtual void PreciseLoadFromStream(foundation::TStream& /*aStream*/, int /*aVersion*/) {}
    // The editor's project form.
    virtual void SaveToProjectStream(foundation::TStream& /*aStream*/) const {}
    virtual void LoadFromProjectStream(foundation::TStream& /*aStream*/, uint32_t /*aVersion*/) {}
    // The copy-and-paste form between fonts; coordinates read are scaled by aScale.
    virtual void SaveToUniversalStream(foundation::TStream& /*aStream*/) const {}
    virtual void LoadFromUniversalStream(foundation::TStream& /*aStream*/, double /*aScale*/) {}
    // The outline's instructions as a sized block (a big-endian byte count, then the bytes). The
    // kinds without instructions write an empty block and take none from a block they read.
    virtual void SaveHintingDataToStream(foundation::TStream& aStream) const;
    virtual void LoadHintingDataFromStream(foundation::TStream& aStream);
    // This outline becomes a copy of aSource through the precise form; another kind raises.
    void CopyFromEx(const TOutlineBase& aSource);

    // Dependencies on other glyphs (the members of a composite): one of them is being changed,
    // has changed (the boxes are then outdated too), or has an outline change; and whether a
    // member's glyph asks for the outline to be simplified, with that glyph's masters added to
    // aMasters. Outlines that place no other glyph answer false.
    virtual bool HasChangingDependancy() const { return false; }
    virtual bool HasChangedDependancy() { return false; }
    virtual bool HasMemberChanges() const { return false; }
    virtual bool NeedsSimplification(TFontMasterReferenceList& /*aMasters*/, bool /*aAllMembers*/) const {
        return false;
    }

protected:
    // The four boxes, the overlap answer and the outdated flag (130 bytes, native order).
    void SaveBoundingBoxesToStream(foundation::TStream& aStream) const;
    void LoadBoundingBoxesFromStream(foundation::TStream& aStream);
    // Fills the four boxes; the base kind has none.
    virtual void CalculateBoundingBoxes() const {
        fBoundingBoxPoint = fBoundingBoxInk = fBoundingBoxOn = fBoundingBoxRevSlanted = {};
    }
    // The layer holding the outline hears of a change; the boxes stay as they are.
    void TellLayer();
    // The italic angle (degrees) of the parent layer's location; 0 without a font.
    double ParentItalicAngle() const;
    // Marks the boxes outdated without telling the layer: for accessors that hand out the
    // contours or members to be edited in place.
    void MarkOutdated() const {
        fBoundingBoxesOutdated = true;
        ++sOutlineEdits;
    }
    // The boxes are measured on other glyphs' outlines too (composites): they are outdated once
    // any outline has changed since they were measured.
    virtual bool BoxesFollowOtherOutlines() const { return false; }

    // The fields every pass over a font's outlines reads lie together after the vtable.
    TBaseGlyphLayer* fParent;
    THasOverlap fHasOverlap = THasOverlap::hoUnknown;
    mutable TOutlineStates fState = 0;
    mutable bool fBoundingBoxesOutdated = false;
    bool fWired = false;
    mutable TDoubleRect fBoundingBoxPoint;
    mutable TDoubleRect fBoundingBoxInk;
    mutable TDoubleRect fBoundingBoxOn;
    mutable TDoubleRect fBoundingBoxRevSlanted;
    // The edit count and the italic angle the boxes were measured at.
    mutable uint64_t fBoxesEdit = 0;
    mutable double fBoxesAngle = 0;
    // Every change to any outline counts here. One thread edits a font's outlines.
    static inline uint64_t sOutlineEdits = 0;

private:
    // Recomputes outdated boxes, unless the outline has no layer or its glyph is still loading.
    void UpdateBoundingBoxes() const;
    enum class TProbe { MostLeft, MostRight, CenterLeft, MostTop, VertTopBot };
    bool Probe(TProbe aProbe, double aPos, TCoordinatePoint& aPoint) const;
};

} // namespace fontengine
