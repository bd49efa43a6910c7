// Objects of one import share blocks; each is still owned and deleted on its own. A block must
// live exactly as long as its last object, whatever order and thread they are deleted in, and a
// font made in a scope must stay sound through later edits.
#include "fontengine/base/blockallocated.h"
#include "fontengine/model/fontcontainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace fontengine;

namespace {

struct TItem : TBlockAllocated {
    explicit TItem(int aValue) : Value(aValue) { std::fill(std::begin(Padding), std::end(Padding), aValue); }
    int Value;
    int Padding[61];
};

bool Intact(const TItem& aItem) {
    return std::all_of(std::begin(aItem.Padding), std::end(aItem.Padding),
                       [&](int aValue) { return aValue == aItem.Value; });
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBlocks = false;
#else
constexpr bool kBlocks = true;
#endif
#else
constexpr bool kBlocks = true;
#endif

} // namespace

TEST(BlockAllocated, ABlockLivesUntilItsLastObjectIsDeletedInAnyOrderOnAnyThread) {
    const long before = TBlockAllocationScope::LiveBlocks();
    std::vector<std::unique_ptr<TItem>> items;
    {
        const TBlockAllocationScope scope;
        // Enough to fill several blocks, with one deleted while the scope still takes from it.
        for (int i = 0; i < 2000; ++i)
            items.push_back(std::make_unique<TItem>(i));
        items[5].reset();
        items.push_back(std::make_unique<TItem>(2000));
        if (kBlocks) {
            EXPECT_GT(TBlockAllocationScope::LiveBlocks() - before, 1);
        }
    }
    // Outside the scope: the heap, as before.
    auto heap = std::make_unique<TItem>(-1);
    std::mt19937 random(7);
    std::shuffle(items.begin(), items.end(), random);
    const size_t half = items.size() / 2;
    std::thread other([&] {
        for (size_t i = 0; i < half; ++i) {
            if (items[i]) {
                EXPECT_TRUE(Intact(*items[i]));
            }
            items[i].reset();
        }
    });
    for (size_t i = half; i < items.size(); ++i) {
        if (items[i]) {
            EXPECT_TRUE(Intact(*items[i]));
        }
        items[i].reset();
    }
    other.join();
    EXPECT_TRUE(Intact(*heap));
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks(), before);
}

TEST(BlockAllocated, ScopesNestAndAnEmptyScopeKeepsNothing) {
    const long before = TBlockAllocationScope::LiveBlocks();
    std::unique_ptr<TItem> outer, inner, after;
    {
        const TBlockAllocationScope a;
        outer = std::make_unique<TItem>(1);
        {
            const TBlockAllocationScope b;
            inner = std::make_unique<TItem>(2);
        }
        after = std::make_unique<TItem>(3);
        { const TBlockAllocationScope unused; }
    }
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks() - before, kBlocks ? 2 : 0);
    inner.reset();
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks() - before, kBlocks ? 1 : 0);
    outer.reset();
    after.reset();
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks(), before);
}

// A font's glyphs, layers and outlines made in a scope, then edited and freed outside it: glyphs
// deleted, added, layers replaced, an outline handed from one layer to another.
TEST(BlockAllocated, AFontMadeInAScopeIsEditedAndFreedSoundly) {
    const long before = TBlockAllocationScope::LiveBlocks();
    {
        auto font = std::make_unique<TFontContainer>();
        {
            const TBlockAllocationScope scope;
            font->BeginUpdate();
            font->SetGlyphCount(300);
            for (int g = 0; g < font->Count(); ++g)
                font->Glyph(g).Layers().AddMaster(nullptr).CreateOutlineSimple();
            font->EndUpdate();
        }
        font->BeginUpdate();
        font->Delete(10);
        font->Delete(0);
        font->AddGlyph(TGlyphType::gtSimple);
        TGlyphLayerMaster& from = *font->Glyph(5).Layers().DefaultMaster();
        TGlyphLayerMaster& to = *font->Glyph(6).Layers().DefaultMaster();
        to.SwapWithMask();
        from.CopyFrom(to);
        font->Glyph(7).Layers().Clear();
        font->Glyph(7).Layers().AddMaster(nullptr).CreateOutlineComposite();
        font->EndUpdate();
        EXPECT_EQ(font->Count(), 299);
        EXPECT_TRUE(font->Glyph(6).Layers().DefaultMaster()->OutlineIsEmpty());
        EXPECT_TRUE(font->Glyph(7).Layers().DefaultMaster()->OutlineIsComposite());
        if (kBlocks) {
            EXPECT_GT(TBlockAllocationScope::LiveBlocks(), before);
        }
    }
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks(), before);
}
