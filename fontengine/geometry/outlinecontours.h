// The ordered, owning list of contours of one simple outline, with everything that needs all of
// its contours at once: union boxes, hit tests, validation checks, nesting and the direction rule,
// ordering for SVG, hollowing.
#pragma once

#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/geometry/selectionlists.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

enum TPointAction : uint8_t {
    paKeepG1 = 0,
    paKeepC1 = 1,
    paKeepOnInLine = 2,
    paMoveForceG1 = 3,
    paMoveForceC1 = 4,
    paSetForceG1 = 5,
    paForceAlign = 6,
    paSetForceHarmonize = 7,
    paSetForceRound = 8,
    paSet = 9,
    paSetPosX = 10,
    paSetPosY = 11,
    paSetOnCurve = 12,
    paSetOffCurve = 13,
};

// A set of TPointAction, one bit per member.
struct TPointActions {
    uint16_t Bits = 0;
    TPointActions() = default;
    TPointActions(std::initializer_list<TPointAction> aActions) {
        for (TPointAction a : aActions)
            Bits = uint16_t(Bits | (1u << a));
    }
    bool Contains(TPointAction aAction) const { return Bits & (1u << aAction); }
};

enum TContourMatch : uint8_t { cmInside = 0, cmThroughDir = 1, cmThroughMaybe = 2, cmThroughFine = 3 };

// One relation between two contours; in a cmInside pair fContour1 lies inside fContour2.
struct TContourPair {
    TContour* fContour1 = nullptr;
    TContour* fContour2 = nullptr;
    TContourMatch fContourMatch = cmInside;
    bool fMarkedForRemoval = false;
    void MarkForRemoval() { fMarkedForRemoval = true; }
};

class TContourPairs {
public:
    void AddPair(TContour* aContour1, TContour* aContour2, TContourMatch aMatch) {
        fItems.push_back({aContour1, aContour2, aMatch, false});
    }
    int Count() const { return int(fItems.size()); }
    const TContourPair& operator[](int aIndex) const { return fItems.at(size_t(aIndex)); }
    int CountAsContour1(const TContour* aContour) const;
    bool SecondContains(const TContour* aContour) const;
    void MarkForRemovalFirstContains(const TContour* aContour);
    void RemoveMarked();
    void FixCertains();

private:
    std::vector<TContourPair> fItems;
};

// The owning list behind an outline's contours. The first few contour pointers live inside the
// list itself, so a walk over a small outline's contours waits on memory once less. Iterators are
// pointers and, as with a vector, change when the list grows, inserts or erases.
class TOutlineContourList {
public:
    using value_type = std::unique_ptr<TContour>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    TOutlineContourList() { std::uninitialized_value_construct_n(fInline, kInline); }
    // Only the contours held are visited: an empty list is freed without a walk over its slots.
    ~TOutlineContourList() {
        if (fData == fInline)
            std::destroy_n(fInline, fSize);
        else
            delete[] fData;
    }
    TOutlineContourList(const TOutlineContourList&) = delete;
    TOutlineContourList& operator=(const TOutlineContourList&) = delete;

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    iterator begin() { return fData; }
    iterator end() { return fData + fSize; }
    const_iterator begin() const { return fData; }
    const_iterator end() const { return fData + fSize; }
    value_type& operator[](size_t aIndex) { return fData[aIndex]; }
    const value_type& operator[](size_t aIndex) const { return fData[aIndex]; }

    void reserve(size_t aCapacity);
    void push_back(value_type aValue) {
        if (fSize == fCapacity) reserve(fCapacity * 2);
        fData[fSize++] = std::move(aValue);
    }
    iterator insert(const_iterator aPosition, value_type aValue);
    iterator erase(const_iterator aPosition);
    template <class F> void erase_if(F&& aPredicate) {
        const iterator kept = std::remove_if(begin(), end(), aPredicate);
        for (iterator i = kept; i != end(); ++i)
            i->reset();
        fSize = uint32_t(kept - begin());
    }
    void clear() {
        for (iterator i = begin(); i != end(); ++i)
            i->reset();
        fSize = 0;
    }
    // Takes the contours of aList in its order, after dropping its own.
    void assign(std::vector<value_type>&& aList);

private:
    static constexpr uint32_t kInline = 8;
    // The slots from fSize to fCapacity hold null. Storage of its own (new[]) once fData is not
    // fInline; the inline slots then stay null.
    value_type* fData = fInline;
    uint32_t fSize = 0;
    uint32_t fCapacity = kInline;
    union {
        value_type fInline[kInline];
    };
};

class TOutlineContours;

// Told of every change of the contour lists it listens to (an outline, of its own contours).
class IContoursListener {
public:
    virtual void ContoursChanged(TOutlineContours& aSender) = 0;

protected:
    ~IContoursListener() = default;
};

class TOutlineContours {
public:
    TOutlineContours() = default;
    TOutlineContours(const TOutlineContours&) = delete;
    TOutlineContours& operator=(const TOutlineContours&) = delete;

    // Not owned; null: nobody hears the changes.
    IContoursListener* Listener() const { return fListener; }
    void SetListener(IContoursListener* aListener) { fListener = aListener; }

    int Count() const { return int(fContours.size()); }
    TContour& Get(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
        return *fContours[size_t(aIndex)];
    }
    TContour& operator[](int aIndex) const { return Get(aIndex); }

    void Add(std::unique_ptr<TContour> aValue);
    void Insert(int aIndex, std::unique_ptr<TContour> aValue);
    void AddDuplicateFrom(const TContour& aSource);
    void Delete(int aIndex);
    void Clear();
    void DeleteOpenContours();
    void ChangeContourOrder(int aFromIndex, int aToIndex);
    void SwapContours(int aIndex1, int aIndex2);
    void Assign(const TOutlineContours& aSource);
    void AddContours(const TOutlineContours& aSource);
    bool ValidIndex(int aContourIndex) const { return aContourIndex >= 0 && aContourIndex < Count(); }
    bool ValidIndex(int aContourIndex, int aPointIndex) const {
        return ValidIndex(aContourIndex) && aPointIndex >= 0 && aPointIndex < Get(aContourIndex).Count();
    }
    bool ValidIndex(const TPointSelectionItem& aItem) const {
        return ValidIndex(aItem.ContourIndex, aItem.PointIndex);
    }
    TTrueTypePoint* GetTrueTypePoint(const TPointSelectionItem& aItem) const;
    void UpdateContourIndexes();

    // Forwarded to every contour.
    void InitFlags();
    void ExtendCorners();
    void ChangeThickness(int aSizeX, int aSizeY);
    void ChangeDirections();
    void Move(double aOffsetX, double aOffsetY);
    void Transform(double aOffsetX, double aOffsetY, double aXScale, double aYScale, double aScale01,
                   double aScale10, bool aIs2By2);
    void TransMatrix(const TCM& aMatrix);
    void RemoveCloseOnOffOn();
    void StartWithON();
    void OptimizeAllContours();
    void OptimizeContour(int aIndex);
    void PerformSingleStroke();
    void PerformDoubleStroke();
    void UndoReversedStrokes();

    bool AllBezierCurves(TBezierCurve aValue) const;
    void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance);

    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);
    void SaveContourIndexesToStream(foundation::TStream& aStream) const;
    void RestoreContourIndexesFromStream(foundation::TStream& aStream);

    TDoubleRect CalculateGlyfBoundingBox(int aContourIndex) const {
        return Get(aContourIndex).CalculateFullBoundingBox();
    }
    TDoubleRect CalculateVisualBoundingBox(int aContourIndex) const {
        return Get(aContourIndex).CalculateVisualBoundingBox();
    }
    TDoubleRect VisualBoundingBoxSkewed(int aIndex, const TSkewRecord& aSkewRecord) const {
        return Get(aIndex).VisualBoundingBoxSkewed(aSkewRecord);
    }
    TDoubleRect CalculateContourGlyfBoundings() const;
    TDoubleRect CalculateContourOnBoundings() const;
    TDoubleRect CalculateContourVisualBoundings() const;
    TDoubleRect CalculateContourRevSlantedBoundings(double aAngle) const;

    bool ContoursAtPos(const TCoordinatePoint& aPos, TContourSelection& aContourSelection) const;
    bool ContoursInContour(const TContour& aContour, TContourSelection& aContourSelection) const;
    bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) const;
    bool PointOnOutline(const TCoordinatePoint& aPos, double aMargin) const;
    double CalculateMinDistanceBetweenContours(int aIndex) const;
    bool SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                  TPointSelection& aPointSelection);
    bool PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                            double aMargin);

    bool CheckIntersectingContours(TContourSelection* aSelfIntersectingContours,
                                   TContourSelection* aIntersectingContours,
                                   TCoordinateList* aIntersectingPoints) const;
    bool CheckDuplicateContours(TContourSelection& aDuplicateContours) const;
    bool RemoveDuplicateContours();
    bool NeedsRemoveContoursWithOneAndTwoPoints(TContourSelection& aContours) const;
    bool RemoveContoursWithOneAndTwoPoints();
    bool CheckRedundantPoints(TPointSelection* aRedundantPoints, TPointSelection* aSuspiciousPoints,
                              bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                              double aMaximumRedundantOnCurvePointDistance,
                              double aMaximumRedundantOffCurvePointDistance) const;
    bool RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                               double aMaximumRedundantOnCurvePointDistance,
                               double aMaximumRedundantOffCurvePointDistance);
    // TContour::RemoveExactlyRedundantPoints on every contour.
    bool RemoveExactlyRedundantPoints();
    bool CheckDuplicateKnots(TPointSelection& aDuplicateKnots) const;
    bool HasAlmostSmoothConnections(TPointSelection& aAlmostSmoothConnections) const;
    bool FixDuplicateKnots();
    bool CheckContourDirection(TContourSelection& aWrongDirection, TContourSelection* aOverlapping);
    bool FixContourDirection();
    bool CorrectContourDirections(int aStartIndex);
    bool RemoveWrongDirection();
    bool AddPointsAtIntersections() { return false; }

    std::string ToPath(bool aSingleLine, const std::string& aFill) const;
    std::string GlyphDataToText() const;
    void OrderBySVG();
    void MakeHollow(int aSizeX, int aSizeY);
    // Moves the selected points (all when none is selected) and keeps the connections around
    // them as the actions ask; the positions before the move go to aUndoStream when given.
    void MovePoints(const TPointSelection& aPointSelection, double aOffsetX, double aOffsetY,
                    TPointActions aActions, foundation::TStream* aUndoStream);

private:
    void Changed() {
        if (fListener) fListener->ContoursChanged(*this);
    }
    int IndexOf(const TContour* aContour) const;
    void BuildNestingPairs(TContourPairs& aPairs, TContourSelection* aOverlapping) const;
    void DeleteSelected(TContourSelection& aSelection);

    IContoursListener* fListener = nullptr;
    TOutlineContourList fContours;
};

} // namespace fontengine
