// GPOS anchors, their per-component lists, stream forms and the anchor classes.
#include "layouttestutil.h"

#include "fontengine/layout/model/anchors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace fontengine;
using namespace layouttest;

namespace {

// Valid anchors at (i, i), NULL where the pattern says 'n'.
void Fill(TOTGPOSAnchorList& aList, const std::string& aPattern) {
    // The slot is forced first, so a NULL entry still takes up its place in the list.
    for (size_t i = 0; i < aPattern.size(); ++i) {
        aList.ForceAnchor(int(i))->SetCoords(int16_t(i), int16_t(i));
        if (aPattern[i] == 'n') aList.DeleteAnchor(int(i));
    }
}

} // namespace

TEST(Anchors, MovesRoundHalfUpAndStayInRange) {
    struct TCase {
        int16_t X, Y;
        double DX, DY;
        int16_t ExpectedX, ExpectedY;
    };
    // Halves go towards plus infinity: 9.5 gives 10, -4.5 gives -4 and 2.5 gives 3. In the last
    // row 37000 and -37000 are held at the ends of the 16-bit range instead of wrapping.
    const TCase cases[] = {{10, 10, 0.5, -0.5, 11, 10},
                           {10, 10, -0.5, 0.4, 10, 10},
                           {-3, 0, -1.5, 2.5, -4, 3},
                           {32000, -32000, 5000, -5000, 32767, -32768}};
    for (const TCase& c : cases) {
        TOTGPOSAnchor anchor;
        anchor.SetCoords(c.X, c.Y);
        anchor.Move(c.DX, c.DY);
        EXPECT_EQ(anchor.XCoord(), c.ExpectedX) << c.X << "+" << c.DX;
        EXPECT_EQ(anchor.YCoord(), c.ExpectedY) << c.Y << "+" << c.DY;
    }
    TOTGPOSAnchor locked;
    locked.Lock(true);
    // A locked anchor ignores the move and stays at (0, 0).
    locked.Move(TPoint{5, 5});
    EXPECT_TRUE(locked.SameCoord(0, 0));
}

TEST(Anchors, MatchingAndFlags) {
    TOTGPOSAnchor a, b;
    a.SetIsNULL(true);
    b.SetIsNULL(true);
    // Two NULL anchors match each other.
    EXPECT_TRUE(a.Matches(b));
    b.SetIsNULL(false);
    EXPECT_FALSE(a.Matches(b)); // same coordinates, one NULL
    EXPECT_FALSE(b.Matches(a));
    // The anchor is NULL, so it shares no position, not even the (0, 0) it still stores.
    EXPECT_FALSE(a.SameCoord(0, 0));
    b.SetCoords(3, -4);
    // Diff subtracts its argument, here a fresh anchor at (0, 0).
    EXPECT_EQ(b.Diff(TOTGPOSAnchor()), (TPoint{3, -4}));
    TOTGPOSAnchor flags;
    flags.Lock(true);
    flags.AutoAttached();
    flags.Ref();
    // The lock goes and afWasInherited is the one flag left, while the count raised by Ref
    // survives.
    flags.ClearInternalFlags();
    EXPECT_EQ(flags.Flags(), AnchorFlagBit(afWasInherited));
    EXPECT_EQ(flags.RefCount(), 1);
    TOTGPOSAnchor copy;
    copy.Assign(b);
    EXPECT_TRUE(copy.Matches(b));
    EXPECT_EQ(copy.Flags(), 0);
}

TEST(AnchorLists, SlotsAndCompaction) {
    TOTGPOSAnchorList list;
    // A made-up non-null pointer shows that ValidAnchor resets its out argument when the slot is
    // missing. It is never dereferenced.
    TOTGPOSAnchor* anchor = reinterpret_cast<TOTGPOSAnchor*>(1);
    EXPECT_FALSE(list.ValidAnchor(0, anchor));
    EXPECT_EQ(anchor, nullptr);
    // Forcing slot 3 also fills slots 0 to 2 with valid anchors.
    list.ForceAnchor(3);
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(list.ValidAnchor(i)) << i;
    list.DeleteAnchor(2);
    EXPECT_FALSE(list.ValidAnchor(2, anchor));
    EXPECT_EQ(anchor, list[2]); // the NULL anchor is handed out

    struct TCase {
        const char* Pattern;
        int Expected;
    };
    // Compact cuts NULL anchors from the end only: "vnvnn" keeps its inner NULL and ends with
    // three slots, so component indices do not shift.
    for (const TCase& c : {TCase{"vnvnn", 3}, TCase{"nnn", 0}, TCase{"vv", 2}, TCase{"", 0}}) {
        TOTGPOSAnchorList l;
        Fill(l, c.Pattern);
        l.Compact();
        EXPECT_EQ(l.Count(), c.Expected) << c.Pattern;
    }
    TOTGPOSAnchorList inherited;
    Fill(inherited, "vv");
    // The order matters: AutoAttached marks the anchor, ClearInternalFlags turns that into
    // afWasInherited, and RemoveInheritedAnchors then makes slot 1 NULL.
    inherited[1]->AutoAttached();
    inherited.ClearInternalFlags();
    inherited.RemoveInheritedAnchors();
    EXPECT_TRUE(inherited.ValidAnchor(0));
    EXPECT_FALSE(inherited.ValidAnchor(1));
    inherited.ReferenceAnchor(0);
    // Slot 1 is NULL by now, so the reference is not counted.
    inherited.ReferenceAnchor(1);
    EXPECT_EQ(inherited[0]->RefCount(), 1);
    EXPECT_EQ(inherited[1]->RefCount(), 0);
}

// Pointers to anchors are kept across growth and moves of a list, so each anchor must keep its
// address for as long as it exists.
TEST(AnchorLists, AnchorsStayWhereTheyAreWhenTheirListGrowsOrMoves) {
    TOTGPOSAnchorList list;
    TOTGPOSAnchor* first = list.ForceAnchor(0);
    first->SetCoords(1, 2);
    // Past the one anchor a list holds in place.
    TOTGPOSAnchor* third = list.ForceAnchor(2);
    third->SetCoords(3, 4);
    EXPECT_EQ(list[0], first);
    EXPECT_TRUE(list[0]->SameCoord(1, 2));
    EXPECT_EQ(list.Count(), 3);

    // Lists held in a growing vector move with every growth.
    std::vector<std::pair<int, TOTGPOSAnchorList>> lists;
    std::vector<std::vector<TOTGPOSAnchor*>> made;
    for (int i = 0; i < 40; ++i) {
        TOTGPOSAnchorList& added = lists.emplace_back(i, TOTGPOSAnchorList()).second;
        // Lengths cycle through 1, 2 and 3, so the moves cover single-anchor lists and longer
        // ones.
        Fill(added, std::string(size_t(1 + i % 3), 'v'));
        // The addresses are noted right after the list is made, before later growth of the vector
        // can move it.
        made.emplace_back();
        for (int k = 0; k < added.Count(); ++k)
            made.back().push_back(added[k]);
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        ASSERT_EQ(lists[i].second.Count(), int(made[i].size())) << i;
        for (int k = 0; k < lists[i].second.Count(); ++k) {
            EXPECT_EQ(lists[i].second[k], made[i][size_t(k)]) << i << "/" << k;
            EXPECT_TRUE(lists[i].second[k]->SameCoord(int16_t(k), int16_t(k)));
        }
    }
    // Dropping every other list closes the vector up over them.
    std::erase_if(lists, [](const auto& aList) { return aList.first % 2 == 0; });
    // List 0 is gone and list 1 has moved to the front, still with the anchor noted for it.
    EXPECT_EQ(lists[0].second[0], made[1][0]);

    TOTGPOSAnchorList single;
    single.ForceAnchor(0)->SetCoords(8, 9);
    TOTGPOSAnchor* kept = single[0];
    TOTGPOSAnchorList moved(std::move(single));
    EXPECT_EQ(moved[0], kept);
    // The list moved from must report itself empty.
    EXPECT_EQ(single.Count(), 0);
    // Move assignment onto a list that already holds an anchor: its content gives way to the three
    // anchors taken over.
    moved = std::move(list);
    ASSERT_EQ(moved.Count(), 3);
    EXPECT_EQ(moved[2], third);
    // A list emptied to nothing takes anchors again.
    Fill(moved, "n");
    // Fill left slot 0 NULL; with the other two NULL as well, Compact can cut the list down to
    // nothing.
    moved.DeleteAnchor(1);
    moved.DeleteAnchor(2);
    moved.Compact();
    EXPECT_EQ(moved.Count(), 0);
    EXPECT_FALSE(moved.ValidAnchor(0));
    moved.ForceAnchor(1)->SetCoords(5, 5);
    EXPECT_EQ(moved.Count(), 2);
    EXPECT_TRUE(moved.ValidAnchor(1));
}

TEST(AnchorLists, StreamForms) {
    // Format 2 consumes its contour point, format 3 only the first six bytes.
    foundation::TMemoryStream tables(Bytes({0, 2, 0, 5, 0xFF, 0xFE, 0, 9, 0, 3, 0, 1, 0, 2, 0, 0}));
    TOTGPOSAnchor a;
    // The words are big-endian: format 2, then 5, then FF FE for -2, then the contour point, which
    // ends at byte 8. The second anchor takes six more bytes and stops at 14 of 16.
    a.LoadFromStreamInternal(tables);
    EXPECT_TRUE(a.SameCoord(5, -2));
    EXPECT_EQ(tables.Position(), 8);
    a.LoadFromStreamInternal(tables);
    EXPECT_EQ(tables.Position(), 14);

    TOTGPOSAnchorList list;
    Fill(list, "vnv");
    list[2]->SetCoords(-7, 300);
    foundation::TMemoryStream project;
    list.SaveToStream(project);
    // Four bytes of count and seven per anchor; the NULL one takes a full record too, so positions
    // survive the round trip.
    EXPECT_EQ(project.Size(), 4 + 3 * 7);
    EXPECT_EQ(project.AsBytes().substr(4, 7), Bytes({0, 0, 1, 0, 0, 0, 0}));
    TOTGPOSAnchorList back;
    project.SetPosition(0);
    back.LoadFromStream(project);
    EXPECT_TRUE(back.Matches(list));
    foundation::TMemoryStream ink;
    list.SaveToStreamInk14(ink);
    // The Ink14 form spends nine bytes on an anchor instead of seven.
    EXPECT_EQ(ink.Size(), 4 + 3 * 9);
    TOTGPOSAnchorList inkBack;
    ink.SetPosition(0);
    inkBack.LoadFromStreamInk14(ink);
    EXPECT_TRUE(inkBack.Matches(list));
    // A count the stream cannot hold is refused.
    foundation::TMemoryStream huge(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0}));
    // One byte follows the four count bytes, less than a single seven-byte record.
    EXPECT_THROW(back.LoadFromStream(huge), foundation::EReadError);
}

TEST(AnchorClasses, NamesAndKinds) {
    TAnchorClass a, b;
    EXPECT_EQ(a.Name().substr(0, 7), "Anchor_");
    // The seven characters of the prefix and eight more, which differ between the two classes.
    EXPECT_EQ(a.Name().size(), 15u);
    EXPECT_NE(a.Name(), b.Name());
    EXPECT_EQ(a.TypeName(true), "Mark");
    // True selects the mark side, called Entry for a cursive class; false selects the base side,
    // called Exit.
    EXPECT_EQ(a.TypeName(false), "Base");
    TAnchorClassCursive cursive;
    EXPECT_TRUE(cursive.IsCursive());
    EXPECT_EQ(cursive.Id(), -1);
    EXPECT_EQ(cursive.Name(), "Cursive");
    EXPECT_EQ(cursive.TypeName(false), "Exit");
    EXPECT_EQ(cursive.TypeName(true), "Entry");
}
