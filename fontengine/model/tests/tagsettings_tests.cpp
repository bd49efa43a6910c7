/*
 * Checks the tag definitions and the tag objects that use them. The first two tests look up, add
 * and stream definitions in TTagSettings. The last one drives a TTagObject through index, colour
 * and assignment while a listener counts its reports.
 */
#include "testutil.h"

#include "fontengine/base/tagsettings.h"

#include <gtest/gtest.h>

using namespace fontengine;

TEST(TagSettings, DefaultsAndForcedColours) {
    TTagSettings tags;
    EXPECT_EQ(tags.Count(), 5);
    EXPECT_EQ(tags.TagColor(0), 0xFFFF6666u);
    // Five defaults occupy 0 to 4, so index 5 lies just past the end and yields 0.
    EXPECT_EQ(tags.TagColor(5), 0u);
    EXPECT_EQ(tags.ForceColor(0xFF99FF9A), 2);
    EXPECT_EQ(tags.Count(), 5);
    // An unknown colour is appended, hence index 5; the known one above returned its place and
    // left the count alone.
    EXPECT_EQ(tags.ForceColor(0xFF123456), 5);
    EXPECT_EQ(tags.Get(5).fTagDescription, "Tag 5");
    EXPECT_EQ(tags.Get(3).DefaultIndex(), 3);
    EXPECT_EQ(tags.Get(5).DefaultIndex(), -1);
}

TEST(TagSettings, StreamsAndRefusesOtherVersions) {
    TTagSettings tags;
    TMemoryStream s;
    tags.SaveToStream(s);
    s.SetPosition(0);
    TTagSettings back;
    // The sixth definition must vanish on loading, which shows that loading replaces the list.
    back.ForceColor(0xFF000001);
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count(), 5);
    EXPECT_EQ(back.Get(4).fTagDescription, "Workspace");
    TMemoryStream other(testutil::Bytes({2, 0, 0, 0, 1, 0, 0, 0}));
    back.LoadFromStream(other);
    EXPECT_EQ(back.Count(), 0);
    // Only the four version bytes are consumed; the count after them stays unread.
    EXPECT_EQ(other.Position(), 4);
}

TEST(TagObject, IndexColourAndChanges) {
    TTagSettings tags;
    TTagObject tag(&tags);
    struct TCounter : ITagListener {
        int Changes = 0;
        void TagChanged(TTagObject&) override { ++Changes; }
    } counter;
    tag.SetListener(&counter);
    int& changes = counter.Changes;
    tag.SetTagIndex(3);
    EXPECT_EQ(tag.TagColor(), 0xFFCD99FFu);
    EXPECT_EQ(changes, 2) << "the type and the data each report";
    tag.SetTagIndex(-1);
    EXPECT_EQ(tag.TagType(), ttNone);
    EXPECT_EQ(tag.TagIndex(), -1);
    EXPECT_FALSE(tag.Available());
    tag.SetTagColor(0);
    EXPECT_EQ(tag.TagType(), ttCustom);
    EXPECT_FALSE(tag.Available());
    TTagObject same(&tags);
    same.SetTagColor(0);
    changes = 0;
    tag.Assign(same);
    EXPECT_EQ(changes, 0);
    tag.SetTagIndex(9);
    EXPECT_EQ(tag.TagColor(), 0u) << "an index beyond the definitions has no colour";
}
