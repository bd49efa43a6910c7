/*
 * Tests the selection lists: adding, toggling, comparing, streaming and following inserted points.
 * Adding refuses an item that is already there, and OnChange is counted to show that only real
 * changes are reported. The longest test applies the same pseudo-random edits to a list and to a
 * simple walking model and compares them after each step, because long lists answer from counts
 * and not from a search.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/selectionlists.h"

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
    // Adding 3 and toggling it away are two changes; adding it a second time is none.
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
    // Point 5 of contour 2 becomes 6; point 4 lies before the new one, and contour 3 is not
    // touched.
    p.PointInserted(2, 5);
    EXPECT_EQ(p.Items(), (std::vector<TPointSelectionItem>{{2, 4}, {2, 6}, {3, 7}}));
    TPointSelection q;
    q.AddSelection(4, 0);
    q.AddSelection(1, 2);
    q.AddSelection(4, 3);
    TContourSelection c;
    c.FromPoints(q);
    // Contour 4 has two selected points but is listed once, at its first place, and the result is
    // not sorted.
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
    // -1 was added second yet stands first, so places in this list do not follow the order of
    // adding.
    EXPECT_EQ(a[0].AnchorClassIndex, -1);
}

TEST(SelectionLists, StreamsRoundTripAndResistHugeCounts) {
    TPointSelection p;
    p.fPointSelectionMode = TPointSelectionMode::psmRotateAndSkew;
    p.AddSelection(1, 2);
    p.AddSelection(0, 9);
    TMemoryStream s;
    p.SaveToStream(s);
    // A mode byte, a 4-byte count and two 4-byte integers for each point: 21 bytes.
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
    // The count promises far more than the single item that follows, so loading must stop at the
    // end of the data.
    WriteInteger(hostile, 0x7fffffff);
    WriteInteger(hostile, 1);
    hostile.SetPosition(0);
    TGlyphSelection g;
    g.LoadFromStream(hostile);
    EXPECT_EQ(g.Count(), 1);
}

// A list that only walks, as the lists did before they kept counts: every answer and the order of
// the items must stay the same past the size at which the counts take over.
namespace {
struct TWalkedPoints {
    std::vector<TPointSelectionItem> Items;
    int Changes = 0;
    bool Exists(const TPointSelectionItem& a) const {
        return std::find(Items.begin(), Items.end(), a) != Items.end();
    }
    void Add(const TPointSelectionItem& a) {
        // The comma keeps both steps under the if, so a refused duplicate counts no change.
        if (!Exists(a)) Items.push_back(a), ++Changes;
    }
    void Remove(const TPointSelectionItem& a) {
        const auto at = std::find(Items.begin(), Items.end(), a);
        if (at != Items.end()) Items.erase(at), ++Changes;
    }
    void Toggle(const TPointSelectionItem& a) {
        if (Exists(a))
            Remove(a);
        else
            Items.push_back(a), ++Changes;
    }
};
} // namespace

TEST(SelectionLists, CountedListsAnswerAsTheWalkDoes) {
    TPointSelection list;
    TWalkedPoints walked;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // A fixed seed makes a failure repeat at the same step. next drops the low 8 bits, which
    // repeat quickly in a generator of this kind.
    uint32_t seed = 12345;
    const auto next = [&](uint32_t aRange) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % aRange);
    };
    for (int step = 0; step < 20000; ++step) {
        // 3 contours of 120 points give 360 possible items, few enough for edits to hit existing
        // ones often.
        const TPointSelectionItem item{next(3), next(120)};
        switch (next(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            list.AddSelection(item.ContourIndex, item.PointIndex);
            walked.Add(item);
            break;
        case 4:
        case 5:
            list.RemoveSelection(item.ContourIndex, item.PointIndex);
            walked.Remove(item);
            break;
        case 6:
        case 7:
            list.ToggleSelection(item.ContourIndex, item.PointIndex);
            walked.Toggle(item);
            break;
        case 8:
            // Points move up in place: the counts must follow them.
            list.PointInserted(item.ContourIndex, item.PointIndex);
            // No change is counted here or for the sort below, as neither calls OnChange.
            for (auto& w : walked.Items)
                if (w.ContourIndex == item.ContourIndex && w.PointIndex >= item.PointIndex) ++w.PointIndex;
            break;
        default:
            if (next(40) == 0) {
                // Clear calls OnChange once for each item it removes.
                walked.Changes += int(walked.Items.size());
                walked.Items.clear();
                list.Clear();
            } else if (next(4) == 0) {
                list.SortByIndex();
                std::sort(walked.Items.begin(), walked.Items.end());
            }
        }
        ASSERT_EQ(list.Items(), walked.Items) << "step " << step;
        for (int probe = 0; probe < 4; ++probe) {
            // Probes go past 119, since insertions can push indexes beyond the range used for
            // adding.
            const TPointSelectionItem p{next(3), next(130)};
            const auto at = std::find(walked.Items.begin(), walked.Items.end(), p);
            ASSERT_EQ(list.IndexOf(p), at == walked.Items.end() ? -1 : int(at - walked.Items.begin()));
            ASSERT_EQ(list.PointSelectionExists(p.ContourIndex, p.PointIndex), walked.Exists(p));
        }
    }
    EXPECT_EQ(changes, walked.Changes);
    EXPECT_GT(list.Count(), 32); // the run ends with the counts in use
}

TEST(SelectionLists, AnItemReadTwiceStaysUntilBothAreRemoved) {
    TMemoryStream s;
    WriteByte(s, 0);
    WriteInteger(s, 40);
    for (int i = 0; i < 40; ++i) {
        WriteInteger(s, 0);
        // The last item repeats (0, 5), so it stands at 5 and at 39: loading keeps a duplicate
        // that AddSelection would refuse.
        WriteInteger(s, i == 39 ? 5 : i);
    }
    s.SetPosition(0);
    TPointSelection p;
    p.LoadFromStream(s);
    ASSERT_EQ(p.Count(), 40);
    p.RemoveSelection(0, 5);
    EXPECT_TRUE(p.PointSelectionExists(0, 5));
    // The first copy went, which moved the other from 39 to 38.
    EXPECT_EQ(p.IndexOf({0, 5}), 38);
    p.RemoveSelection(0, 5);
    EXPECT_FALSE(p.PointSelectionExists(0, 5));
    TContourSelection c;
    for (int i = 0; i < 100; ++i)
        c.AddFirstSelection(i % 50);
    EXPECT_EQ(c.Count(), 50);
    // New items go to the front, so 49 ends there; the second round adds nothing.
    EXPECT_EQ(c[0].ContourIndex, 49);
}
