// A simple outline: the contours of one glyph (quadratic from glyf, cubic from CFF charstrings)
// and the glyph's TrueType instructions, kept unchanged.
#pragma once

#include "fontengine/base/lazymemorystream.h"
#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/outlines/outlinebase.h"

#include "foundation/stream.h"

#include <atomic>
#include <memory>
#include <string>

namespace fontengine {

// A change a deferred outline applies to its contours right after decoding them (a master's
// deltas over the default outline's points).
class TDeferredContourChange {
public:
    virtual ~TDeferredContourChange() = default;
    virtual void Apply(TOutlineContours& aContours) const = 0;
};

class TOutlineSimple : public TOutlineBase, private IContoursListener {
public:
    explicit TOutlineSimple(TBaseGlyphLayer* aParent = nullptr);
    ~TOutlineSimple() override;
    TGlyphType GlyphType() const override { return TGlyphType::gtSimple; }
    bool GetHasOutlines() const override { return ContourCount() > 0; }
    int NumberOfPoints() const override;
    int NumberOfContours() const override { return ContourCount(); }
    // The size alone, without a copy of the bytes (reading the size changes nothing).
    int SizeOfInstructions() const override {
        if (fInstructionsPending.load(std::memory_order_acquire)) return PendingInstructionLength();
        return int(fInstructionStream.Size());
    }
    bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aPoints) const override {
        return Decoded().IntersectsWithContour(aContour, aPoints);
    }
    void DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const TGlyphOutlineSource& aSource) const override;
    void AddContour(std::unique_ptr<TContour> aContour) { Decoded().Add(std::move(aContour)); }
    int ContourCount() const;
    // A contour handed out may be edited in place: the boxes count as outdated.
    TContour& Contour(int aIndex) { return MarkOutdated(), Decoded().Get(aIndex); }
    const TContour& Contour(int aIndex) const { return Decoded().Get(aIndex); }
    TOutlineContours& Contours() { return MarkOutdated(), Decoded(); }
    const TOutlineContours& Contours() const { return Decoded(); }
    // The non-const form makes the stream, to be written.
    foundation::TMemoryStream& InstructionStream() { return EnsureInstructions(), fInstructionStream.Stream(); }
    const foundation::TMemoryStream& InstructionStream() const {
        return EnsureInstructions(), fInstructionStream.View();
    }

    // Reads one glyf simple-glyph record. A StartPos of 0 or more is sought first; an EndPos of 0
    // or more is the offset the record must not pass (past it the outline keeps no contours).
    void LoadFromStream(foundation::TStream& aStream, int64_t aStartPos, int64_t aEndPos);
    // The same record, checked and measured now (the same warnings, instructions, counts and
    // exceptions) but its points decoded at the first read of the contours. The stored point box
    // is the one the points give, as a measured outline holds it. aBytes holds the record from
    // aStartPos; the outline keeps a share of them until then.
    void LoadFromBytesDeferred(const std::shared_ptr<const std::string>& aBytes, int64_t aStartPos,
                               int64_t aEndPos);
    // When aSource's record is still to be decoded: this outline takes a share of the record (its
    // counts, instructions and overlap state), to be decoded and then changed by aChange at its
    // first read, and true. Otherwise false, and nothing changes.
    bool DeferCopyOf(const TOutlineSimple& aSource, std::shared_ptr<const TDeferredContourChange> aChange);
    // The record's points are still to be decoded.
    bool DecodePending() const { return fPending.load(std::memory_order_acquire); }
    // The box of the points as they stand, read from the record while they are still to be
    // decoded.
    TDoubleRect PointBoxWithoutDecoding() const;
    // Writes the record at the current position; cubic contours cannot be written.
    void SaveToStreamTTF(foundation::TStream& aStream, bool aIncludeHinting);
    // The point box of the contours as they stand, whatever the cache holds.
    TDoubleRect PointBoxNow() const;
    // Appends a transformed copy of the contours: x' = sx*x + s10*y + dx, y' = s01*x + sy*y + dy.
    void ConvertToSimple(TOutlineContours& aTarget, double aOffsetX, double aOffsetY, double aXScale,
                         double aYScale, double aScale01, double aScale10, bool aIs2By2) const;

    // ---- Editing (outlineediting.cpp) ----
    const TTrueTypePoint* GetPoint(int aIndex) const override;
    // A new quadratic contour holding one point; its index.
    int AddNewContour(int aX, int aY, bool aOnCurve);
    // Appends a point to contour aContourIndex; nothing for an index outside the list.
    void AddNextPoint(int aContourIndex, int aX, int aY, bool aOnCurve);
    bool HasHintingData() const override { return SizeOfInstructions() > 0; }
    void RemoveHintingData() override;
    // Appends aCount bytes of aSource to the instructions; the bytes copied.
    int64_t HintingDataCopyFrom(foundation::TStream& aSource, int64_t aCount);
    // A uniform scale about the origin.
    void RescaleGlyph(double aScale);
    // Scales every contour about aControlPoint.
    void DoTransformScale(double aScaleX, double aScaleY, const TCoordinatePoint& aControlPoint);
    // Scales each contour about the corner aCornerKind of its own ink box.
    void DoTransformScalePerContour(double aScaleX, double aScaleY, TCornerKind aCornerKind);
    void OptimizeContours(double aTolerance) override;
    bool RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                               double aMaxOnCurveDistance, double aMaxOffCurveDistance);
    // Inserts on-curve points at the curve extremes (aLocal: each curve's own, else those on the
    // outline's ink box).
    bool AddOnCurveExtremes(bool aLocal);
    // The merged ink box of aCount contours from aIndex (0, 0: all); contours of one or two
    // points do not count. False for a range outside the list or without a contour that counts.
    bool VisualBoundingBoxRange(TDoubleRect& aBoundingBox, int aIndex, int aCount) const;
    // The same contours skewed by aAngleX (the skew record's angle) about the centre of their
    // upright box.
    bool VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int aIndex, int aCount,
                                      double aAngleX) const;
    TDoubleRect VisualBoundingBoxSkewed(double aAngleX) const override;
    TDoubleRect ContourVisualBoundingBox(int aContourIndex) const;
    // Hit tests: each adds what it finds to the selection and answers whether it found anything.
    // ContourAtPos takes a screen position: font units are (aPos - aOrigin) / aScale, y upwards.
    bool ContourAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos,
                      TContourSelection& aContours) const;
    bool ContourAtPosEx(const TCoordinatePoint& aPos, TContourSelection& aContours) const;
    bool PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aPoints) const;
    bool PointsInContour(const TContour& aContour, TPointSelection& aPoints) const;
    // The contours whose ink box lies inside the rectangle.
    bool ContoursInRectangleEx(const TDoubleRect& aRect, TContourSelection& aContours) const;
    // Every contour lies inside aContour (false without contours).
    bool GlyphInContour(const TContour& aContour) const;
    // Appends the logo mark: a frame open on the right and four bars, designed on 2048 units and
    // scaled to aUnitsPerEm.
    void AddOrvendalLogo(int aUnitsPerEm);

    // ---- Stream forms (outlinestreams.cpp). Precise: version 7 and later carry the box block,
    // 6 and earlier are read only.
    void PreciseSaveToStream(foundation::TStream& aStream) const override;
    void PreciseLoadFromStream(foundation::TStream& aStream, int aVersion) override;
    void SaveToProjectStream(foundation::TStream& aStream) const override;
    void SaveHintingDataToStream(foundation::TStream& aStream) const override;
    void LoadHintingDataFromStream(foundation::TStream& aStream) override;
    void LoadFromProjectStream(foundation::TStream& aStream, uint32_t aVersion) override;
    // The project form; reading scales about the origin unless aScale is 1.
    void SaveToUniversalStream(foundation::TStream& aStream) const override;
    void LoadFromUniversalStream(foundation::TStream& aStream, double aScale) override;
    // Appends the missing-glyph frame (left bearing 256, all on-curve): an outer contour and an
    // inner one the other way round. Tells nobody; the caller marks the change.
    void AddMissingGlyphOutlines(int aWidth, int aHeight, int aThickness);

    // ---- Validation and compatibility (outlinechecks.cpp) ----
    // The contour list's checks; the crossing check also settles the overlap state.
    bool CheckIntersectingContours(TContourSelection* aSelfIntersecting, TContourSelection* aIntersecting,
                                   TCoordinateList* aPoints) override;
    bool CheckDuplicateKnots(TPointSelection& aKnots) override;
    // Curve extremes not marked by an on-curve point, found on a copy; aGlyphs stays untouched.
    bool NeedsAddOnCurveExtremes(TGlyphSelection& aGlyphs, TCoordinateList* aPoints, bool aLocal) override;
    bool CheckRedundantPoints(TPointSelection* aRedundant, TPointSelection* aSuspicious,
                              bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                              double aMaxOnCurveDistance, double aMaxOffCurveDistance) override;
    bool NeedsRemoveContoursWithOneAndTwoPoints(TContourSelection& aContours) override;
    bool CheckContourDirection(TContourSelection& aWrongDirection, TContourSelection* aOverlapping) override;
    bool CheckDuplicateContours(TContourSelection& aDuplicates) override;
    bool HasAlmostSmoothConnections(TPointSelection& aPoints) override;
    bool CompatibleBasic(const TOutlineBase& aOutline) const override;
    // Extended, the contours keep their recommended start point, direction change and swap.
    TInterpolationIssues Compatible(const TOutlineBase& aOutline, bool aExtended) const override;

protected:
    // Point, ink and on-curve boxes of the contours; the reverse-slanted box undoes the font's
    // italic angle.
    void CalculateBoundingBoxes() const override;

private:
    struct TPendingRecord;
    // Every change of the contours is a change of the outline.
    void ContoursChanged(TOutlineContours&) override { Changed(); }
    // The contours, decoded first if the record is still pending: every reader goes through here.
    TOutlineContours& Decoded() { return EnsureDecoded(), fContours; }
    const TOutlineContours& Decoded() const { return EnsureDecoded(), fContours; }
    void EnsureDecoded() const {
        if (fPending.load(std::memory_order_acquire)) DecodeRecord();
    }
    void DecodeRecord() const;
    // The instructions of a pending record are copied from its bytes at their first read, or
    // when the points are decoded.
    void EnsureInstructions() const {
        if (fInstructionsPending.load(std::memory_order_acquire)) LoadPendingInstructions();
    }
    void LoadPendingInstructions() const;
    // Under the decoding lock.
    void CopyPendingInstructions() const;
    int PendingInstructionLength() const;
    // Forgets a pending record without decoding it; its instructions stay.
    void DropRecord();

    // What the counts and the destructor read first lies together.
    mutable std::atomic<bool> fPending = false;
    mutable std::atomic<bool> fInstructionsPending = false;
    mutable std::unique_ptr<TPendingRecord> fRecord;
    mutable TOutlineContours fContours;
    mutable TLazyMemoryStream fInstructionStream;
};

} // namespace fontengine
