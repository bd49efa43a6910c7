#include "fontengine/geometry/selectionlists.h"
#include "fontengine/model/base/streamhelpers.h"

#include <gtest/gtest.h>

using namespace fontengine;

TEST(SelectionLists, AddingTogglingAndChangeEvents) {
    TContourSelection s;
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    s.AddSelection(3);
    s.AddSelection(3);
    EXPECT_EQ(s.Count(), 1);
    s.ToggleSelection(3);
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(changes, 2);
    s.AddSelection(1);
    s.AddFirstSelection(7);
    EXPECT_EQ(s[0].ContourIndex, 7);
}

TEST(SelectionLists, PointsMoveUpWhenAPointIsInserted) {
    TPointSelection p;
    p.AddSelection(2, 4);
    p.AddSelection(2, 5);
    p.AddSelection(3, 7);
    p.PointInserted(2, 5);
    EXPECT_EQ(p.Items(), (std::vector<TPointSelectionItem>{{2, 4}, {2, 6}, {3, 7}}));
    TPointSelection q;
    q.AddSelection(4, 0);
    q.AddSelection(1, 2);
    q.AddSelection(4, 3);
    TContourSelection c;
    c.FromPoints(q);
    EXPECT_EQ(c.Items(), (std::vector<TContourSelectionItem>{{4}, {1}}));
    EXPECT_EQ(p.FindFirst(q), -1);
}

TEST(SelectionLists, AnchorSelectionsCompareInAnyOrder) {
    TAnchorSelection a, b;
    a.AddSelection(2, true, 0);
    a.AddSelection(-1, false, 1);
    b.AddSelection(-1, false, 1);
    b.AddSelection(2, true, 0);
    EXPECT_TRUE(a.EqualAnchorSelection(b));
    EXPECT_EQ(a[0].AnchorClassIndex, -1);
}

TEST(SelectionLists, StreamsRoundTripAndResistHugeCounts) {
    TPointSelection p;
    p.fPointSelectionMode = TPointSelectionMode::psmRotateAndSkew;
    p.AddSelection(1, 2);
    p.AddSelection(0, 9);
    TMemoryStream s;
    p.SaveToStream(s);
    EXPECT_EQ(s.Size(), 1 + 4 + 2 * 8);
    TPointSelection back;
    s.SetPosition(0);
    back.LoadFromStream(s);
    EXPECT_EQ(back.Items(), p.Items());
    EXPECT_EQ(back.fPointSelectionMode, TPointSelectionMode::psmRotateAndSkew);
    TAnchorSelection a, a2;
    a.AddSelection(5, true, 2);
    a2.Assign(a);
    EXPECT_EQ(a2.Items(), a.Items());
    TMemoryStream hostile;
    WriteInteger(hostile, 0x7fffffff);
    WriteInteger(hostile, 1);
    hostile.SetPosition(0);
    TGlyphSelection g;
    g.LoadFromStream(hostile);
    EXPECT_EQ(g.Count(), 1);
}
