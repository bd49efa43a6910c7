// The order a pair adjustment subtable sorts its pairs into: by first, then second glyph, stable,
// every repeat of a glyph pair after its first marked -1; input already in order keeps its order
// and its marks.
#include "fontengine/shaping/pair.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/fontmasters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace fontengine;

namespace {

TEST(PairOrder, SortsByGlyphsStablyAndMarksRepeats) {
    PrepareLayoutImport();
    struct TCase {
        const char* Name;
        std::vector<std::pair<int, int>> Pairs;
        // Each pair's place in the list as added, in sorted order, and whether it is a repeat.
        std::vector<int> Order;
        std::vector<bool> Repeat;
    };
    const std::vector<TCase> cases = {
        {"unsorted",
         {{3, 1}, {1, 2}, {3, 1}, {2, 5}, {1, 1}},
         {4, 1, 3, 0, 2},
         {false, false, false, false, true}},
        {"sorted",
         {{1, 1}, {1, 1}, {1, 3}, {2, 0}, {2, 0}},
         {0, 1, 2, 3, 4},
         {false, true, false, false, true}},
        {"second glyph decides", {{2, 4}, {2, 3}, {2, 4}}, {1, 0, 2}, {false, false, true}},
        {"empty", {}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFontContainer font;
        font.FontMasters().AddDefault();
        for (int i = 0; i < 6; ++i)
            font.AddGlyph(TGlyphType::gtSimple);
        TOpenTypeFeatureSet& set = *font.FeatureSet();
        TGPOSPairLookupSub sub(&set, nullptr);
        std::vector<TGPOSPair*> added;
        for (const auto& [first, second] : c.Pairs)
            added.push_back(sub.AddPair(set.GlyphClasses().ForceByGlyphId(first),
                                        set.GlyphClasses().ForceByGlyphId(second)));
        sub.Items().RebuildIds();
        sub.Items().SortByGlyphIndex();
        ASSERT_EQ(sub.Items().Count(), int(c.Order.size()));
        for (int i = 0; i < sub.Items().Count(); ++i) {
            EXPECT_EQ(sub.Items()[i], added[size_t(c.Order[size_t(i)])]) << i;
            EXPECT_EQ(sub.Items()[i]->ItemIndex() == -1, c.Repeat[size_t(i)]) << i;
            if (!c.Repeat[size_t(i)]) {
                EXPECT_EQ(sub.Items()[i]->ItemIndex(), c.Order[size_t(i)]) << i;
            }
        }
    }
}

} // namespace
