// A composite outline: other glyphs placed as members, and the glyph's own instructions.
#pragma once

#include "fontengine/base/lazymemorystream.h"
#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/outlines/compositemembers.h"
#include "fontengine/outlines/outlinebase.h"

#include "foundation/stream.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace fontengine {

class IGlyphLayerHost;
class TOutlineSimple;

class TOutlineComposite : public TOutlineBase {
public:
    // Deeper members contribute no contours: a long chain of composites in a font must not
    // exhaust the stack.
    static constexpr int cMaxComponentDepth = 64;
    // Placements of members in one decomposition; beyond it members contribute nothing, so
    // members that fan out level after level cannot multiply the work without end.
    static constexpr int cMaxMemberPlacements = 1 << 16;

    explicit TOutlineComposite(TBaseGlyphLayer* aParent = nullptr) : TOutlineBase(aParent) {}
    TGlyphType GlyphType() const override { return TGlyphType::gtComposite; }
    // Some member resolves to contours. Without the member glyphs at hand (no layer in a font)
    // a composite with members counts as drawing something.
    bool GetHasOutlines() const override;
    bool BoxesFollowOtherOutlines() const override { return true; }
    // A member places that glyph, directly or through nested composites of the font.
    bool UsesGlyph(int32_t aGlyphIndex) const override;
    int NumberOfCompositePoints() const override { return Counts().Points; }
    int NumberOfCompositeContours() const override { return Counts().Contours; }
    int NumberOfComponentsElements() const override { return fMembers.Count(); }
    int NumberOfComponentDepth() const override { return Counts().Depth; }
    int SizeOfInstructions() const override { return Counts().Instructions; }
    bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aPoints) const override;
    // The members' outlines at this outline's location: its layer's font; nothing without one.
    TGlyphOutlineSource MemberSource() const;
    // A new simple outline of the placed members for the same layer, or an empty one when they
    // give no contours.
    std::unique_ptr<TOutlineBase> Decompose() const;
    // Draws the members placed as one glyph.
    void DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const TGlyphOutlineSource& aSource) const override;
    // Members handed out may be edited in place: the boxes count as outdated.
    TCompositeGlyph& Members() { return MarkOutdated(), fMembers; }
    const TCompositeGlyph& Members() const { return fMembers; }
    // The non-const form makes the stream, to be written.
    foundation::TMemoryStream& InstructionStream() { return fInstructionStream.Stream(); }
    const foundation::TMemoryStream& InstructionStream() const { return fInstructionStream.View(); }

    // Reads one glyf composite-glyph record (StartPos and EndPos as for simple outlines).
    void LoadFromStream(foundation::TStream& aStream, int64_t aStartPos, int64_t aEndPos);
    // Writes the record. Unless aInternal, the first member's overlap bit is set from the
    // outline's overlap state first and the other members' bits are cleared.
    void SaveToStreamTTF(foundation::TStream& aStream, bool aIncludeHinting, bool aInternal);
    // The component records of a WOFF2 transformed glyf stream: no header, no instruction bytes
    // (those go to their own stream), the last record telling whether there are any.
    void SaveToStreamWoff(foundation::TStream& aStream) const;

    // Appends the members' contours, each placed by its transform, nested composites level by
    // level, then transformed as a whole. A glyph met again on its own path contributes nothing.
    void ConvertToSimple(TOutlineContours& aTarget, double aOffsetX, double aOffsetY, double aXScale,
                         double aYScale, double aScale01, double aScale10, bool aIs2By2,
                         const TGlyphOutlineSource& aSource) const;
    // The same; with both selections given, the contours each member selected in aGlyphSelection
    // gives are added to aContourSelection by their index in aTarget.
    void ConvertToSimple(TOutlineContours& aTarget, double aOffsetX, double aOffsetY, double aXScale,
                         double aYScale, double aScale01, double aScale10, bool aIs2By2,
                         const TGlyphOutlineSource& aSource, const TGlyphSelection* aGlyphSelection,
                         TContourSelection* aContourSelection) const;
    // Places member aIndex alone with its own transform.
    void ConvertMemberToSimple(TOutlineContours& aTarget, int aIndex,
                               const TGlyphOutlineSource& aSource) const;
    // Members placed by point matching get the offsets that bring their point Match2 onto point
    // Match1 of the glyph built so far.
    void FixAllNotAreXYValues(const TGlyphOutlineSource& aSource);

    // ---- Editing, measuring and hit tests (outlineediting.cpp; AddGlyphMember in glyphlayers.cpp) ----
    bool HasHintingData() const override { return SizeOfOwnInstructions() > 0; }
    void RemoveHintingData() override;
    int64_t HintingDataCopyFrom(foundation::TStream& aSource, int64_t aCount);
    // A new member placing aGlyph at the origin; refused (false) for the outline's own glyph and
    // for a glyph whose outline at this location places the outline's own glyph.
    bool AddGlyphMember(IGlyphLayerHost* aGlyph);
    // The members placing aGlyph, or all members, move by the offset.
    void MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY);
    void MoveGlyphs(double aDiffX, double aDiffY);
    // Every member's offset becomes its image under aMatrix; the scales stay. The layer is not
    // told: the caller transforms the rest of the layer with it.
    void TransMatrix(const TCM& aMatrix);
    // A copy of aSource's members, connected to the same glyphs, and of its instructions.
    void AssignWithConnections(const TOutlineComposite& aSource);
    // The members the duplicate and the empty-member checks find are deleted; true when any was.
    bool RemoveDuplicateComponents();
    bool RemoveEmptyComponents();
    // The ink box of member aIndex placed alone, upright or skewed by aAngleX (the skew
    // record's angle).
    TDoubleRect GlyphVisualBoundingBox(int aIndex) const;
    TDoubleRect VisualBoundingBoxSkewedMember(int aMemberIndex, double aAngleX) const;
    TDoubleRect VisualBoundingBoxSkewed(double aAngleX) const override;
    // Hit tests by member: each adds the members it finds to aGlyphs. GlyphAtPos takes a screen
    // position (font units are (aPos - aOrigin) / aScale, y upwards) and answers whether aGlyphs
    // holds any member then; GlyphsInRectangle selects the members whose contours all lie in the
    // rectangle (one that places nothing too); GlyphsInContour those wholly inside aContour.
    bool GlyphAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos, TGlyphSelection& aGlyphs) const;
    bool GlyphsInRectangle(const TDoubleRect& aRect, TGlyphSelection& aGlyphs) const;
    bool GlyphsInContour(const TContour& aContour, TGlyphSelection& aGlyphs) const;

    // ---- Stream forms (outlinestreams.cpp). Members carry glyph indexes, except in the
    // universal form, which names the glyphs so that a copy can move between fonts.
    void PreciseSaveToStream(foundation::TStream& aStream) const override;
    void PreciseLoadFromStream(foundation::TStream& aStream, int aVersion) override;
    void SaveToProjectStream(foundation::TStream& aStream) const override;
    void SaveHintingDataToStream(foundation::TStream& aStream) const override;
    void LoadHintingDataFromStream(foundation::TStream& aStream) override;
    void LoadFromProjectStream(foundation::TStream& aStream, uint32_t aVersion) override;
    void SaveToUniversalStream(foundation::TStream& aStream) const override;
    // Members naming a glyph the layer's font lacks, or one that uses this glyph, are skipped
    // and the layer is tagged red.
    void LoadFromUniversalStream(foundation::TStream& aStream, double aScale) override;
    // ---- Validation and compatibility (outlinechecks.cpp) ----
    // Members whose placed contours overlap another member's (duplicates excepted); settles the
    // overlap state.
    bool CheckIntersectingCompositeGlyphComponents(TGlyphSelection& aComponents,
                                                   TCoordinateList* aPoints) override;
    // The later of two members that place one glyph in exactly the same way.
    bool CheckDuplicateCompositeGlyphs(TGlyphSelection& aDuplicates) override;
    // Members whose glyph has no outline.
    bool CheckEmptyComposites(TGlyphSelection& aEmpty) override;
    bool CompatibleBasic(const TOutlineBase& aOutline) const override;
    TInterpolationIssues Compatible(const TOutlineBase& aOutline, bool aExtended) const override;
    // ---- Dependencies on the member glyphs (glyphlayerset.cpp). Members nested deeper than
    // cMaxComponentDepth are not asked: they draw nothing either.
    bool HasChangingDependancy() const override;
    bool HasChangedDependancy() override;
    bool HasMemberChanges() const override;
    // The first member whose glyph waits for deletion (any member with aAllMembers): its
    // glyph's masters join aMasters.
    bool NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const override;

protected:
    // The boxes of the decomposition.
    void CalculateBoundingBoxes() const override;

private:
    struct TCountResult {
        int Points = 0, Contours = 0, Instructions = 0, Depth = 1;
    };
    // Counts over the members' main outlines (the default masters of the font's glyphs).
    TCountResult Counts() const;
    struct TWalk;
    void CountInto(TCountResult& aResult, const TGlyphOutlineSource& aSource, TWalk& aWalk) const;
    bool HasContoursInto(const TGlyphOutlineSource& aSource, TWalk& aWalk) const;
    // Hands each member outline the walk reaches to aNested (composites) or aSimple; either ends
    // the walk by giving false.
    template <class TNested, class TSimple>
    void WalkMembers(const TGlyphOutlineSource& aSource, TWalk& aWalk, TNested aNested,
                     TSimple aSimple) const;
    void Place(TOutlineContours& aTarget, int aIndex, const TGlyphOutlineSource& aSource, TWalk& aWalk) const;
    void PlaceAll(TOutlineContours& aTarget, const TGlyphOutlineSource& aSource, TWalk& aWalk) const;
    // Member aIndex, or all members, placed at this outline's location into aTarget.
    void PlaceMemberAlone(TOutlineSimple& aTarget, int aIndex) const;
    int64_t SizeOfOwnInstructions() const {
        return fInstructionStream.Size();
    }
    void PlaceAllAlone(TOutlineSimple& aTarget) const;
    // The record from its contour count on, through a stream or from bytes in memory.
    template <class TReader> void LoadRecord(TReader& aReader, int64_t aEndPos);

    // A decomposition walks through this outline (osRecursiveCheck of the outline's states).
    bool InWalk() const { return fState & osRecursiveCheck; }
    void SetInWalk(bool aValue) const {
        fState =
            aValue ? TOutlineStates(fState | osRecursiveCheck) : TOutlineStates(fState & ~osRecursiveCheck);
    }

    TCompositeGlyph fMembers;
    TLazyMemoryStream fInstructionStream;
    // GetHasOutlines' last answer (bit 0) and the outline edit count it holds for (the rest, plus
    // one; 0: none), one word so that readers on other threads see the two together.
    mutable std::atomic<uint64_t> fHasOutlinesKept{0};
};

} // namespace fontengine
