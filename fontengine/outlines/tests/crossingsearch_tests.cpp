// The indexed crossing searches against the pairwise walks they replace, over every glyph of
// DejaVu Sans and over random and hostile contours: found flags, crossing data, the reported
// points in their order, touching points, split pieces and the budget they take.
#include "fontengine/geometry/contourcrossings.h"
#include "fontengine/geometry/intersecting.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/outlines/tests/importfile.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

using namespace fontengine;

namespace {

std::string Points(const TCoordinateList& aList) {
    std::ostringstream out;
    out.precision(17);
    for (const TCoordinatePoint& p : aList.Items())
        out << " " << p.X << "," << p.Y;
    return out.str();
}

std::string Data(const TIntersectionData& d) {
    std::ostringstream out;
    out.precision(17);
    out << d.Found;
    if (d.Found)
        out << " " << d.CrossPoint.X << "," << d.CrossPoint.Y << " " << d.Segment1.FirstIndex << "-"
            << d.Segment1.LastIndex << " " << d.Segment2.FirstIndex << "-" << d.Segment2.LastIndex << " "
            << d.CrossT1 << " " << d.CrossT2;
    return out.str();
}

std::string Pieces(const TContourList& aList) {
    std::ostringstream out;
    for (int i = 0; i < aList.Count(); ++i) {
        out << " |";
        for (int p = 0; p < aList[i].Count(); ++p)
            out << " " << aList[i].Get(p).Coordinate.X << "," << aList[i].Get(p).Coordinate.Y
                << (aList[i].Get(p).OnCurve ? "" : "o");
    }
    return out.str();
}

// A contour's direction against the one the pairwise split gives with the budget the direction
// test had when it charged every pair the walk passes.
void CompareDirection(const TContour& c, const std::string& aName) {
    TContourList pieces;
    TSearchBudget budget{cDirectionVisitsFloor + cDirectionVisitsPerPoint * c.Count()};
    PairwiseSplitSelfIntersecting(pieces, c, &budget);
    EXPECT_EQ(int(c.ContourDirection()), int(DirectionOfPieces(c, pieces, budget.Spent()))) << aName;
}

// Every search on one contour, both ways; failures name the case.
void CompareSelf(const TContour& c, const std::string& aName, bool aSplits = true) {
    CompareDirection(c, aName);
    for (bool all : {true, false}) {
        TCoordinateList a, b;
        EXPECT_EQ(Data(SearchSelfCrossings(c, &a, all, false)), Data(PairwiseSelfCrossings(c, &b, all)))
            << aName << " all=" << all;
        EXPECT_EQ(Points(a), Points(b)) << aName << " all=" << all;
        TCoordinateList settled;
        EXPECT_EQ(SearchSelfCrossings(c, &settled, all, true).Found,
                  PairwiseSelfCrossings(c, nullptr, all).Found)
            << aName;
        EXPECT_EQ(Points(settled), Points(b)) << aName;
        EXPECT_EQ(SearchSelfCrossings(c, nullptr, all, true).Found,
                  PairwiseSelfCrossings(c, nullptr, all).Found)
            << aName;
    }
    TCoordinateList a, b;
    a.Add({1, 2}); // a list that already holds points, as the checks pass it from contour to contour
    b.Add({1, 2});
    EXPECT_EQ(SearchEqualCoordinates(c, &a), PairwiseEqualCoordinates(c, &b)) << aName;
    EXPECT_EQ(Points(a), Points(b)) << aName;
    if (!aSplits) return;
    // A budget the search outlasts, and one it runs out of part way.
    for (long long budget : {100000000LL, 40LL}) {
        TContourList indexed, pairwise;
        TSearchBudget left1{budget}, left2{budget};
        indexed.SplitSelfIntersectingContour(c, &left1);
        PairwiseSplitSelfIntersecting(pairwise, c, &left2);
        ASSERT_EQ(left1.Spent(), left2.Spent()) << aName << " budget " << budget;
        if (left1.Spent()) continue;
        EXPECT_EQ(left1.Left, left2.Left) << aName;
        EXPECT_EQ(Pieces(indexed), Pieces(pairwise)) << aName;
    }
}

void CompareOverlaps(const TContour& c, const TContour& d, const std::string& aName) {
    for (bool all : {true, false}) {
        TCoordinateList a, b, ta, tb;
        EXPECT_EQ(SearchContourOverlaps(c, d, all, &a, &ta), PairwiseContourOverlaps(c, d, all, &b, &tb))
            << aName;
        EXPECT_EQ(Points(a), Points(b)) << aName;
        EXPECT_EQ(Points(ta), Points(tb)) << aName;
    }
}

std::string Selected(const TContourSelection& aSelection) {
    std::string out;
    for (const TContourSelectionItem& item : aSelection.Items())
        out += " " + std::to_string(item.ContourIndex);
    return out;
}

// The hashed equal-contour search against the pairwise one, and the duplicate check built on it
// against the pairwise check, into a selection that already holds an item.
void CompareEqualContours(const TOutlineContours& aList, const std::string& aName) {
    EXPECT_EQ(FirstEqualContours(aList), PairwiseFirstEqualContours(aList)) << aName;
    TContourSelection hashed, pairwise;
    hashed.AddSelection(1);
    pairwise.AddSelection(1);
    EXPECT_EQ(aList.CheckDuplicateContours(hashed), PairwiseDuplicateContours(aList, pairwise)) << aName;
    EXPECT_EQ(Selected(hashed), Selected(pairwise)) << aName;
}

std::unique_ptr<TContour> RandomContour(std::mt19937& aRandom, TBezierCurve aCurve, int aCount, int aRange) {
    auto c = std::make_unique<TContour>(aCurve);
    std::uniform_int_distribution<int> coordinate(0, aRange), flag(0, 2);
    for (int i = 0; i < aCount; ++i)
        c->AddNewPoint(coordinate(aRandom), coordinate(aRandom), flag(aRandom) != 0);
    return c;
}

} // namespace

TEST(CrossingSearch, IndexedSearchesMatchThePairwiseWalksOnDejaVuSans) {
    PrepareLayoutImport();
    TFontContainer font;
    ASSERT_TRUE(importfile::ImportFontFile(font, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fgnAlways));
    int contours = 0;
    for (int g = 0; g < font.Count(); ++g) {
        TGlyphLayerMaster* layer = font.Glyph(g).Layers().DefaultMaster();
        if (!layer || !layer->Outline() || layer->Outline()->GlyphType() != TGlyphType::gtSimple) continue;
        const TOutlineContours& list = static_cast<const TOutlineSimple*>(layer->Outline())->Contours();
        CompareEqualContours(list, font.Glyph(g).Name());
        for (int i = 0; i < list.Count(); ++i) {
            const std::string name = font.Glyph(g).Name() + " contour " + std::to_string(i);
            CompareSelf(list.Get(i), name);
            for (int j = 0; j < list.Count(); ++j)
                if (j != i) CompareOverlaps(list.Get(i), list.Get(j), name + " with " + std::to_string(j));
            ++contours;
        }
    }
    EXPECT_GT(contours, 5000);
}

TEST(CrossingSearch, IndexedSearchesMatchThePairwiseWalksOnRandomAndHostileContours) {
    std::mt19937 random(47);
    for (TBezierCurve curve : {bcQuadraticTTF, bcCubicCFF})
        for (int range : {3, 40, 1000}) // a few positions give coincident points and shared lines
            for (int n = 0; n < 60; ++n) {
                const std::string name = "random " + std::to_string(int(curve)) + "/" +
                                         std::to_string(range) + "/" + std::to_string(n);
                auto c = RandomContour(random, curve, 3 + n % 40, range);
                auto d = RandomContour(random, curve, 3 + n % 25, range);
                CompareSelf(*c, name);
                CompareOverlaps(*c, *d, name);
            }
    // A zigzag that crosses itself almost everywhere, a contour of one repeated point, and a comb
    // whose long teeth all overlap along one axis.
    TContour zigzag(bcQuadraticTTF), same(bcQuadraticTTF), comb(bcCubicCFF);
    for (int i = 0; i < 1024; ++i) {
        zigzag.AddNewPoint((i * 7919) % 2000, (i % 2) * 1000 + (i % 3), i % 4 != 1);
        same.AddNewPoint(100, 100, i % 2 == 0);
        comb.AddNewPoint(i * 3, (i / 2) % 2 * 5000, true);
    }
    CompareSelf(zigzag, "zigzag", false);
    CompareSelf(same, "same point");
    CompareSelf(comb, "comb");
    // A zigzag whose split fits either budget, and the bench's, which spends both.
    for (int n : {64, 16384}) {
        TContour large(bcQuadraticTTF);
        for (int i = 0; i < n; ++i)
            large.AddNewPoint((i * 7919) % 2000, (i % 2) * 1000 + (i % 3), i % 4 != 1);
        CompareDirection(large, "zigzag " + std::to_string(n));
    }
    CompareOverlaps(zigzag, comb, "zigzag with comb");
    CompareOverlaps(same, same, "same point with itself");
}

// Copies from another start, the other way round, off by less than half a unit, in the other
// flavour, with a flag changed, with the same points in another order (the same hash, not equal),
// and empty contours; in lists of random order.
TEST(CrossingSearch, HashedEqualContoursMatchThePairwiseWalk) {
    std::mt19937 random(4747);
    auto copy = [](const TContour& c, int aStart, bool aReversed, double aShift, TBezierCurve aCurve) {
        auto out = std::make_unique<TContour>(aCurve);
        const int n = c.Count();
        for (int i = 0; i < n; ++i) {
            const TTrueTypePoint& p = c.Get(((aReversed ? aStart - i : aStart + i) % n + n) % n);
            out->AddNewCoordinatePoint({p.Coordinate.X + aShift, p.Coordinate.Y - aShift}, p.OnCurve);
        }
        return out;
    };
    int duplicates = 0;
    for (int round = 0; round < 40; ++round) {
        TOutlineContours list;
        std::vector<std::unique_ptr<TContour>> made;
        for (int k = 0; k < 6; ++k) {
            auto base = RandomContour(random, k % 2 ? bcCubicCFF : bcQuadraticTTF, 3 + k % 4, 6);
            const int n = base->Count();
            made.push_back(copy(*base, k % n, false, 0, base->BezierCurve()));
            made.push_back(copy(*base, (k + 1) % n, true, 0.3, base->BezierCurve()));
            made.push_back(copy(*base, 0, false, 0.7, base->BezierCurve()));
            made.push_back(copy(*base, 0, false, 0, k % 2 ? bcQuadraticTTF : bcCubicCFF));
            auto flag = std::make_unique<TContour>(base->BezierCurve());
            auto shuffled = std::make_unique<TContour>(base->BezierCurve());
            for (int i = 0; i < n; ++i) {
                const TTrueTypePoint &p = base->Get(i), &q = base->Get(i == 0 ? n - 1 : i == n - 1 ? 0 : i);
                flag->AddNewCoordinatePoint(p.Coordinate, i == 0 ? !p.OnCurve : p.OnCurve);
                shuffled->AddNewCoordinatePoint(q.Coordinate, q.OnCurve);
            }
            made.push_back(std::move(flag));
            made.push_back(std::move(shuffled));
            made.push_back(std::move(base));
        }
        made.push_back(std::make_unique<TContour>(bcQuadraticTTF));
        made.push_back(std::make_unique<TContour>(bcQuadraticTTF));
        std::shuffle(made.begin(), made.end(), random);
        for (auto& c : made)
            list.Add(std::move(c));
        CompareEqualContours(list, "round " + std::to_string(round));
        TContourSelection found;
        list.CheckDuplicateContours(found);
        duplicates += found.Count();
    }
    EXPECT_GT(duplicates, 40 * 6 * 2);
}
